#include "platform/pasteboard/UnavailablePasteboard.hpp"

#include <utility>

namespace velmora {

UnavailablePasteboard::UnavailablePasteboard(std::string reason) : reason_(std::move(reason)) {}

std::int64_t UnavailablePasteboard::clearContents() { throw PasteboardUnavailableError(reason_); }

std::int64_t UnavailablePasteboard::write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options) {
    // An empty type is the caller's mistake whatever the clipboard: reported as on any other.
    (void)flavorsToStore(flavors, options);
    throw PasteboardUnavailableError(reason_);
}

} // namespace velmora
