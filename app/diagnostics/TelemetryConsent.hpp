#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;

// The user's answers about usage data and crash reports, kept in the standard settings. These
// are the only spellings of the keys; every reader and writer goes through them.
namespace TelemetryConsentKeys {
// Truth value: the usage-data answer (true = share); absent until answered.
inline constexpr const char* usageConsent = "velmora.telemetry.usageConsent.v1";
// Integer: the scope the usage answer was given under; an answer without it counts as scope 1.
inline constexpr const char* usageConsentScope = "velmora.telemetry.usageConsentScope.v1";
// Integer: the scope the launch prompt was last shown for; absent until first shown.
inline constexpr const char* usageConsentAskedScope = "velmora.telemetry.usageConsentAskedScope.v1";
// Truth value: the crash-report answer (true = send automatically); absent until answered.
inline constexpr const char* crashConsent = "velmora.telemetry.crashConsent.v1";
} // namespace TelemetryConsentKeys

// A key holds a value when the settings have anything under it, and the value is read with the
// settings' own truth-value or integer conversion, so a stored number or text counts as an answer.
// A value the settings cannot convert (bytes, a date, a list, a dictionary) is not an answer: it
// reads as absent and is logged once, until the key is readable again. With no answer there is no
// consent.

// The usage-data answer and the scope it was given under.
class UsageTelemetryConsent {
public:
    // The description of what is collected that an answer given today refers to.
    static constexpr std::int64_t currentScope = 2;

    explicit UsageTelemetryConsent(const UserDefaults& defaults) : defaults_(&defaults) {}

    // None until the user answered.
    std::optional<bool> recordedAnswer() const;
    // None without an answer; 1 for an answer stored without a scope.
    std::optional<std::int64_t> answeredScope() const;

    // Records an answer the way every writer does: the current scope first, then the answer.
    static void record(UserDefaults& defaults, bool share);

private:
    const UserDefaults* defaults_;
};

// The crash-report answer. Whoever only needs to know whether to send reads the key as a truth
// value directly (absent is no).
class CrashReportConsent {
public:
    explicit CrashReportConsent(const UserDefaults& defaults) : defaults_(&defaults) {}

    // None until the user answered.
    std::optional<bool> recordedAnswer() const;

    // Records an answer; the usage keys are left as they are.
    static void record(UserDefaults& defaults, bool send);

private:
    const UserDefaults* defaults_;
};

// Whether the launch prompt asks for usage consent.
namespace UsageConsentPromptPolicy {
enum class Reason {
    // No answer yet, and the prompt was not yet shown for the current scope.
    firstAsk,
    // The user agreed under an older scope.
    reAsk,
};

// None until the prompt was shown.
std::optional<std::int64_t> askedScope(const UserDefaults& defaults);
// None when there is nothing to ask: a declined answer, an agreement under the current scope, or
// no answer after the prompt was already shown for the current scope.
std::optional<Reason> reasonToAsk(const UserDefaults& defaults);
} // namespace UsageConsentPromptPolicy

// The alert that asks for usage consent, as the desktop shows it.
struct UsageConsentAlert {
    std::string message;
    std::string informativeText;
    // "Share" (which Return does not press), then "Not now" (Escape).
    std::vector<std::string> buttons;
    bool operator==(const UsageConsentAlert&) const = default;
};

// Which way the alert ended: with its first button, or any other way.
enum class UsageConsentAlertAnswer { first, other };
// Brings the application to the front, runs the alert modally and says how it ended.
using UsageConsentAlertRunner = std::function<UsageConsentAlertAnswer(const UsageConsentAlert&)>;

namespace UsageConsentPrompt {
UsageConsentAlert makeAlert(UsageConsentPromptPolicy::Reason reason);

// The launch prompt: with a reason to ask, marks the prompt as shown for the current scope, runs
// the alert and records the answer ("Share" agrees, anything else declines). A build with no
// usage-data collector asks nothing, and neither does one without an alert to run; either is
// logged, and nothing is recorded. True when the alert was shown.
bool askAtLaunch(UserDefaults& defaults, bool hasCollector, const UsageConsentAlertRunner& runAlert);
} // namespace UsageConsentPrompt

} // namespace velmora
