#pragma once

#include "app/capture/PasteboardDetection.hpp"
#include "app/capture/PasteboardExtractor.hpp"

namespace velmora {

// The step of a capture pass that reads the clipboard: the access setting and
// the detection path first, then extraction, and a log of why nothing came
// out when nothing did. This desktop has neither an access setting nor a
// detection service, so the snapshot is `unsupported` and detection is not
// evaluated unless a client is given.
class PasteboardReadGate {
public:
    PasteboardReadGate(PasteboardExtractor& extractor, const Pasteboard& pasteboard, DetectedPatternsCaptureSetting setting,
                       PasteboardDetectionClient* detectionClient = nullptr);

    PasteboardAccessBehaviorSnapshot refreshPasteboardAccessBehavior();
    PasteboardAccessBehaviorSnapshot pasteboardAccessBehavior() const { return accessBehavior_; }

    std::optional<ClipboardData> validateAndExtractClipboardData(std::optional<CopySourceCandidates>& sourceCandidates,
                                                                 std::optional<CaptureDropPolicy::Withholding>& withheld,
                                                                 CaptureScreening& screening,
                                                                 const std::function<bool(const CopySourceCandidates&)>& skipsSource);

private:
    PasteboardExtractor& extractor_;
    const Pasteboard& pasteboard_;
    DetectedPatternsCaptureSetting setting_;
    PasteboardDetectionClient* detectionClient_;
    PasteboardAccessBehaviorSnapshot accessBehavior_ = PasteboardAccessBehaviorSnapshot::unsupported;
    Logger logger_{"ClipboardManager"};
};

} // namespace velmora
