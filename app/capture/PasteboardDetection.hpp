#pragma once

#include "platform/foundation/UserDefaults.hpp"
#include "platform/pasteboard/Pasteboard.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The system's per-application pasteboard access setting as capture last saw
// it. This desktop has no such setting: its pasteboards report `unsupported`.
enum class PasteboardAccessBehaviorSnapshot { unsupported, defaultBehavior, ask, alwaysAllow, alwaysDeny };

std::string_view rawValue(PasteboardAccessBehaviorSnapshot snapshot);
// Exactly the five raw values ("unsupported", "default", "ask", "alwaysAllow", "alwaysDeny").
std::optional<PasteboardAccessBehaviorSnapshot> pasteboardAccessBehaviorSnapshot(std::string_view raw);

// The notice the popup shows while reads are denied.
struct PasteboardAccessPolicy {
    struct EmptyState {
        std::string systemImage;
        std::string titleKey;
        std::string messageKey;
        std::string actionTitleKey;
        std::string settingsURLString;
        bool operator==(const EmptyState&) const = default;
    };
    static std::optional<EmptyState> emptyState(PasteboardAccessBehaviorSnapshot snapshot);
};

enum class PasteboardDetectedPattern {
    number, probableWebURL, probableWebSearch, links, phoneNumbers, emailAddresses, postalAddresses,
    calendarEvents, shipmentTrackingNumbers, flightNumbers, moneyAmounts,
};
std::string_view rawValue(PasteboardDetectedPattern pattern);
std::optional<PasteboardDetectedPattern> pasteboardDetectedPattern(std::string_view raw);

// The switch of the detection path ("velmora.pasteboard.useDetectedPatterns").
struct DetectedPatternsCaptureSetting {
    static constexpr const char* key = "velmora.pasteboard.useDetectedPatterns";
    const UserDefaults* defaults = nullptr;
    bool isEnabled() const { return defaults && defaults->boolForKey(key); }
};

// The reads the detection path needs of a system that can tell which kinds of
// data a pasteboard holds without handing over the contents. Each may throw.
class PasteboardDetectionClient {
public:
    virtual ~PasteboardDetectionClient() = default;
    virtual std::set<PasteboardDetectedPattern> detectedPatterns(const Pasteboard& pasteboard) = 0;
    virtual void detectedMetadata(const Pasteboard& pasteboard) = 0;
    virtual void detectValues(const Pasteboard& pasteboard, const std::set<PasteboardDetectedPattern>& patterns) = 0;
};

struct PasteboardDetectionDecision {
    enum class Route { notEvaluated, accessDenied, privacyMarked, detected };
    Route route = Route::notEvaluated;
    PasteboardAccessBehaviorSnapshot accessBehavior = PasteboardAccessBehaviorSnapshot::unsupported;
    std::set<PasteboardDetectedPattern> patterns;
    bool operator==(const PasteboardDetectionDecision&) const = default;
};

struct PasteboardDetection {
    // Runs before every extraction. With the switch off or no system support
    // nothing is read. Never throws: failed reads are logged and skipped.
    static PasteboardDetectionDecision evaluate(bool flagEnabled, bool osSupportsDetection,
                                                PasteboardDetectionClient* client, const Pasteboard& pasteboard,
                                                std::optional<PasteboardAccessBehaviorSnapshot> accessBehavior);
    // The patterns' raw values sorted and joined with "," for the log.
    static std::string joinedPatterns(const std::set<PasteboardDetectedPattern>& patterns);
};

} // namespace velmora
