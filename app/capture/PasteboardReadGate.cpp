/*
 * Decides whether a capture pass goes on to read the clipboard's content, and hands that work to
 * the extractor if so. Each pass takes the access snapshot, turns it into a route, then stops or
 * extracts. An empty result alone does not say why: `withheld` marks a privacy-marked copy, and
 * the log tells of denied access or nothing extractable.
 */
#include "app/capture/PasteboardReadGate.hpp"

namespace velmora {

// The extractor, pasteboard and client are held, not owned, so they must outlive the gate.
// `pasteboard` serves only the detection decision; extraction goes through the extractor's own.
PasteboardReadGate::PasteboardReadGate(PasteboardExtractor& extractor, const Pasteboard& pasteboard,
                                       DetectedPatternsCaptureSetting setting, PasteboardDetectionClient* detectionClient)
    : extractor_(extractor), pasteboard_(pasteboard), setting_(setting), detectionClient_(detectionClient) {}

PasteboardAccessBehaviorSnapshot PasteboardReadGate::refreshPasteboardAccessBehavior() {
    // The clipboards of this desktop have no per-application access setting.
    const auto snapshot = PasteboardAccessBehaviorSnapshot::unsupported;
    if (snapshot == accessBehavior_) return snapshot;
    accessBehavior_ = snapshot;
    return snapshot;
}

std::optional<ClipboardData> PasteboardReadGate::validateAndExtractClipboardData(
    std::optional<CopySourceCandidates>& sourceCandidates, std::optional<CaptureDropPolicy::Withholding>& withheld,
    CaptureScreening& screening, const std::function<bool(const CopySourceCandidates&)>& skipsSource) {
    using Route = PasteboardDetectionDecision::Route;
    const auto snapshot = refreshPasteboardAccessBehavior();
    const auto decision = PasteboardDetection::evaluate(setting_.isEnabled(), detectionClient_ != nullptr, detectionClient_,
                                                        pasteboard_, snapshot);
    switch (decision.route) {
    // Leaves `withheld` unset, so the caller sees only an empty result.
    case Route::accessDenied:
        logger_.error("Capture skipped: pasteboard AccessBehavior is alwaysDeny (CLIP-143)");
        return std::nullopt;
    case Route::privacyMarked:
        logger_.info("Skipping clipboard content marked concealed/transient by source app");
        withheld = CaptureDropPolicy::Withholding::markedBySourceApp;
        return std::nullopt;
    case Route::detected:
        logger_.info("Pasteboard detection path: AccessBehavior={} patterns={}",
                     {pub(std::string(rawValue(decision.accessBehavior))), pub(PasteboardDetection::joinedPatterns(decision.patterns))});
        break;
    case Route::notEvaluated:
        break;
    }
    auto data = extractor_.extractClipboardData(sourceCandidates, withheld, screening);
    if (!data) {
        // A skipped source or a withheld copy is an expected outcome, so it returns without the
        // error below. `skipsSource` may be empty and is tested first, since calling an empty
        // std::function throws.
        if ((sourceCandidates && skipsSource && skipsSource(*sourceCandidates)) || withheld) return std::nullopt;
        logger_.error("Capture dropped: no extractable clipboard data (unsupported types or empty pasteboard)");
        return std::nullopt;
    }
    logger_.debug("Extracted clipboard data with {} content types", {pub(data->contentTypes.size())});
    return data;
}

} // namespace velmora
