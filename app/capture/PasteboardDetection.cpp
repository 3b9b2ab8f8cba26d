/*
 * Converts the detection enums to and from their stored names and decides which route a copy takes
 * before extraction. The evaluation goes from cheap to costly: the switches, then the access
 * setting, then the privacy marks, and only then calls to the client, so a refused copy is not
 * examined by it.
 */
#include "app/capture/PasteboardDetection.hpp"

#include "app/capture/RawValueTable.hpp"
#include "app/security/privacy/PasteboardPrivacy.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Indexed by the enum's numeric value, so the order must follow PasteboardAccessBehaviorSnapshot:
// alwaysAllow is 3 and gives "alwaysAllow". Inserting a value in the enum means inserting its name
// at the same place.
constexpr std::array<std::string_view, 5> accessRawValues{"unsupported", "default", "ask", "alwaysAllow", "alwaysDeny"};
// Same rule for PasteboardDetectedPattern: links is 3 and gives "links".
constexpr std::array<std::string_view, 11> patternRawValues{
    "number", "probableWebURL", "probableWebSearch", "links", "phoneNumbers", "emailAddresses",
    "postalAddresses", "calendarEvents", "shipmentTrackingNumbers", "flightNumbers", "moneyAmounts",
};

const Logger& pasteboardDetectionLogger() {
    static const Logger instance("PasteboardDetection");
    return instance;
}

} // namespace

std::string_view rawValue(PasteboardAccessBehaviorSnapshot snapshot) {
    return accessRawValues[static_cast<std::size_t>(snapshot)];
}

std::optional<PasteboardAccessBehaviorSnapshot> pasteboardAccessBehaviorSnapshot(std::string_view raw) {
    return enumFromRawValues<PasteboardAccessBehaviorSnapshot>(accessRawValues, raw);
}

std::string_view rawValue(PasteboardDetectedPattern pattern) {
    return patternRawValues[static_cast<std::size_t>(pattern)];
}

std::optional<PasteboardDetectedPattern> pasteboardDetectedPattern(std::string_view raw) {
    return enumFromRawValues<PasteboardDetectedPattern>(patternRawValues, raw);
}

std::optional<PasteboardAccessPolicy::EmptyState> PasteboardAccessPolicy::emptyState(
    PasteboardAccessBehaviorSnapshot snapshot) {
    if (snapshot != PasteboardAccessBehaviorSnapshot::alwaysDeny) return std::nullopt;
    return EmptyState{"hand.raised.fill", "popup.empty.pasteboard_denied.title",
                      "popup.empty.pasteboard_denied.message", "popup.empty.pasteboard_denied.action",
                      "x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard"};
}

std::string PasteboardDetection::joinedPatterns(const std::set<PasteboardDetectedPattern>& patterns) {
    std::vector<std::string_view> names;
    for (auto pattern : patterns) names.push_back(rawValue(pattern));
    // The set iterates in enum order, so the names are sorted as text: number and links give
    // "links,number".
    std::sort(names.begin(), names.end());
    std::string joined;
    for (auto name : names) joined += (joined.empty() ? "" : ",") + std::string(name);
    return joined;
}

PasteboardDetectionDecision PasteboardDetection::evaluate(bool flagEnabled, bool osSupportsDetection,
                                                          PasteboardDetectionClient* client, const Pasteboard& pasteboard,
                                                          std::optional<PasteboardAccessBehaviorSnapshot> accessBehavior) {
    using Route = PasteboardDetectionDecision::Route;
    if (!flagEnabled || !osSupportsDetection || !client) return {};
    // An access setting that was not read counts as unsupported, which does not stop the
    // evaluation.
    const auto snapshot = accessBehavior.value_or(PasteboardAccessBehaviorSnapshot::unsupported);
    if (snapshot == PasteboardAccessBehaviorSnapshot::alwaysDeny) return {Route::accessDenied, snapshot, {}};
    if (PasteboardPrivacy::decision(pasteboard) != PasteboardPrivacy::CaptureDecision::capture) {
        return {Route::privacyMarked, snapshot, {}};
    }

    std::set<PasteboardDetectedPattern> patterns;
    // Each client call has its own try block, so one failure does not cancel the next call. If
    // this one fails the set stays empty, the values are not asked for, and the route is still
    // detected.
    try {
        patterns = client->detectedPatterns(pasteboard);
    } catch (const std::exception& error) {
        pasteboardDetectionLogger().error("detectedPatterns failed: {}", {pub(error.what())});
    }
    try {
        client->detectedMetadata(pasteboard);
    } catch (const std::exception& error) {
        pasteboardDetectionLogger().error("detectedMetadata failed: {}", {pub(error.what())});
    }
    // Values are requested only when access is alwaysAllow; with ask or the default behavior the
    // decision carries the patterns alone.
    if (!patterns.empty() && snapshot == PasteboardAccessBehaviorSnapshot::alwaysAllow) {
        try {
            client->detectValues(pasteboard, patterns);
        } catch (const std::exception& error) {
            pasteboardDetectionLogger().error("detectedValues failed: {}", {pub(error.what())});
        }
    }
    return {Route::detected, snapshot, std::move(patterns)};
}

} // namespace velmora
