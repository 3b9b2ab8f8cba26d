#pragma once

#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The clipboard as one capture pass reads it: the types its owner offers are asked once, off
// the main executor, as the pass starts (an X program answers its TARGETS when it gets to it,
// seconds later when it is busy, and the main thread waits on no other program), and answered
// from that answer for the rest of the pass; everything else is the clipboard's own. Reading
// only: it writes nothing. Main executor only, but for askTypesOn.
class CapturePassPasteboard final : public Pasteboard {
public:
    explicit CapturePassPasteboard(const Pasteboard& clipboard) : clipboard_(clipboard) {}

    // The clipboard's types, asked on `concurrent`; the awaiter goes on where it awaited.
    static Task<std::vector<std::string>> askTypesOn(Executor& concurrent, const Pasteboard& clipboard);
    // The pass's answer, until releaseTypes with the hold it answered; without one the clipboard
    // is asked. A pass that ends after a newer one began leaves the newer one's answer held.
    std::uint64_t holdTypes(std::vector<std::string> types) {
        heldTypes_ = std::move(types);
        return ++holds_;
    }
    void releaseTypes(std::uint64_t hold) {
        if (hold == holds_) heldTypes_.reset();
    }

    std::int64_t changeCount() const override { return clipboard_.changeCount(); }
    std::vector<std::string> types() const override { return heldTypes_ ? *heldTypes_ : clipboard_.types(); }
    std::optional<Bytes> data(std::string_view type) const override { return clipboard_.data(type); }
    // A pass never writes: both refuse, leaving the clipboard as it is.
    std::int64_t clearContents() override;
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override;
    bool contentIsFromThisProgram() const override { return clipboard_.contentIsFromThisProgram(); }
    std::optional<std::string> unavailableReason() const override { return clipboard_.unavailableReason(); }
    bool isConcealed() const override { return clipboard_.isConcealed(); }

private:
    const Pasteboard& clipboard_;
    std::optional<std::vector<std::string>> heldTypes_;
    std::uint64_t holds_ = 0;
};

} // namespace velmora
