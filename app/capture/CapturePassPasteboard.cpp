#include "app/capture/CapturePassPasteboard.hpp"

#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<std::vector<std::string>> CapturePassPasteboard::askTypesOn(Executor& concurrent, const Pasteboard& clipboard) {
    co_await resumeOn(concurrent);
    co_return clipboard.types();
}

std::int64_t CapturePassPasteboard::clearContents() {
    throw PasteboardUnavailableError("a capture pass reads the clipboard and never writes to it");
}

std::int64_t CapturePassPasteboard::write(const std::vector<PasteboardFlavor>&, PasteboardWriteOptions) {
    throw PasteboardUnavailableError("a capture pass reads the clipboard and never writes to it");
}

} // namespace velmora
