/*
 * Serves a capture pass from a reading taken beforehand on another executor, and falls back to the
 * live clipboard when none is held. Writing is refused by throwing.
 */
#include "app/capture/CapturePassPasteboard.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

Task<CapturePassReading> CapturePassPasteboard::readOn(Executor& concurrent, const Pasteboard& clipboard,
                                                       ReadPlan plan) {
    // Must come before the plan runs, or the wait for the clipboard's owner would block the
    // calling thread.
    co_await resumeOn(concurrent);
    co_return plan(clipboard);
}

std::optional<Bytes> CapturePassPasteboard::data(std::string_view type) const {
    if (!held_) return clipboard_.data(type);
    const auto found = held_->flavors.find(type);
    // The entry stays with an empty value, so a second request for the type gives nothing and is
    // not logged as unread below.
    if (found != held_->flavors.end()) return std::exchange(found->second, std::nullopt);
    // Only a type that was offered but not read is an error; one never offered is simply absent.
    if (std::find(held_->types.begin(), held_->types.end(), type) != held_->types.end()) {
        static const Logger logger("ClipboardManager");
        logger.error("The capture pass did not read the clipboard as {} beforehand: left out rather than asked of "
                     "its owner on the main thread",
                     {pub(std::string(type))});
    }
    return std::nullopt;
}

std::int64_t CapturePassPasteboard::clearContents() {
    throw PasteboardUnavailableError("a capture pass reads the clipboard and never writes to it");
}

std::int64_t CapturePassPasteboard::write(const std::vector<PasteboardFlavor>&, PasteboardWriteOptions) {
    throw PasteboardUnavailableError("a capture pass reads the clipboard and never writes to it");
}

} // namespace velmora
