#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace velmora {

class Pasteboard;

// The desktop clipboard the history writes its copy-backs to, and the hook told
// of each of those writes, so that the capture watching the clipboard does not
// take the history's own write back in as a new copy. Whoever builds the capture
// owns the relay and attaches the clipboard with the capture's hook once the
// capture exists; until then a copy-back has no clipboard to go to and does
// nothing. Lives on the main executor, with the manager that writes through it.
class ClipboardWriteRelay {
public:
    using SelfWriteHook = std::function<void(std::int64_t changeCount)>;

    ClipboardWriteRelay() = default;
    // Attached from the start, for a clipboard with no capture in front of it.
    explicit ClipboardWriteRelay(Pasteboard& pasteboard, SelfWriteHook adoptSelfWrite = {})
        : pasteboard_(&pasteboard), adoptSelfWrite_(std::move(adoptSelfWrite)) {}
    ClipboardWriteRelay(const ClipboardWriteRelay&) = delete;
    ClipboardWriteRelay& operator=(const ClipboardWriteRelay&) = delete;

    void attach(Pasteboard& pasteboard, SelfWriteHook adoptSelfWrite) {
        pasteboard_ = &pasteboard;
        adoptSelfWrite_ = std::move(adoptSelfWrite);
    }

    // The clipboard, or none while nothing is attached.
    Pasteboard* pasteboard() const { return pasteboard_; }
    // Tells the capture that `changeCount` is the history's own write.
    void adoptSelfWrite(std::int64_t changeCount) const {
        if (adoptSelfWrite_) adoptSelfWrite_(changeCount);
    }

private:
    Pasteboard* pasteboard_ = nullptr;
    SelfWriteHook adoptSelfWrite_;
};

} // namespace velmora
