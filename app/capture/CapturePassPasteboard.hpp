#pragma once

#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What one capture pass read of the clipboard, off the main executor: the types its owner offers,
// what can only be told by asking the owner (whether its copy is concealed, whether it is this
// program's), and the bytes of every type the extraction of that copy reads, as the owner sent
// them (none: it could not be read).
struct CapturePassReading {
    std::vector<std::string> types;
    bool concealed = false;
    bool fromThisProgram = false;
    std::map<std::string, std::optional<Bytes>, std::less<>> flavors;
    // No types, since the owner said nothing in time (it stood still answering another reader, or
    // hangs): a copy that was not read, not an empty clipboard.
    bool typesUnanswered = false;
};

// The clipboard as one capture pass reads it: its owner is another program, which answers when it
// gets to it (seconds later when it is busy, never when it hangs), and the main thread waits on no
// other program. So the pass reads everything it needs of the copy at once, off the main executor
// (readOn), and the extraction on the main executor reads from that reading, held for the rest of
// the pass; without one held the clipboard is asked. Reading only: it writes nothing. Main
// executor only, but for readOn.
class CapturePassPasteboard final : public Pasteboard {
public:
    // What an extraction reads of the clipboard, worked out as it reads (PasteboardExtractor).
    using ReadPlan = std::function<CapturePassReading(const Pasteboard& clipboard)>;

    explicit CapturePassPasteboard(const Pasteboard& clipboard) : clipboard_(clipboard) {}

    // The clipboard read by `plan` on `concurrent`; the awaiter goes on where it awaited.
    static Task<CapturePassReading> readOn(Executor& concurrent, const Pasteboard& clipboard, ReadPlan plan);
    // The pass's reading, until release with the hold it answered. A pass that ends after a newer
    // one began leaves the newer one's reading held.
    std::uint64_t hold(CapturePassReading reading) {
        held_ = std::move(reading);
        return ++holds_;
    }
    void release(std::uint64_t hold) {
        if (hold == holds_) held_.reset();
    }

    std::int64_t changeCount() const override { return clipboard_.changeCount(); }
    std::vector<std::string> types() const override { return held_ ? held_->types : clipboard_.types(); }
    // Whether the reading held found no types because the owner did not answer in time.
    bool typesWentUnanswered() const { return held_ && held_->typesUnanswered; }
    // While a reading is held, a type it did not read is not asked of the owner: it reads as absent.
    // A type's bytes are handed to the read that asks for them, not copied (a picture is not held
    // twice); the extraction reads each type once.
    std::optional<Bytes> data(std::string_view type) const override;
    // A pass never writes: both refuse, leaving the clipboard as it is.
    std::int64_t clearContents() override;
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override;
    bool contentIsFromThisProgram() const override {
        return held_ ? held_->fromThisProgram : clipboard_.contentIsFromThisProgram();
    }
    std::optional<std::string> unavailableReason() const override { return clipboard_.unavailableReason(); }
    bool isConcealed() const override { return held_ ? held_->concealed : clipboard_.isConcealed(); }
    void stopReading() const override { clipboard_.stopReading(); }

private:
    const Pasteboard& clipboard_;
    // Its flavours are handed over as they are read.
    mutable std::optional<CapturePassReading> held_;
    std::uint64_t holds_ = 0;
};

} // namespace velmora
