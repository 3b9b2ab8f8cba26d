#pragma once

#include "app/diagnostics/RetainedCrashReport.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CrashReportOneOffSender;
class Executor;
class UserDefaults;

// The moment up to which retained crashes count as offered, and the details text of the prompt.
namespace CrashReportPromptPolicy {
inline constexpr const char* watermarkKey = "velmora.telemetry.crashPromptedAt.v1";
// The crash-report answer, spelled once in TelemetryConsentKeys.
inline constexpr const char* crashConsentKey = TelemetryConsentKeys::crashConsent;

// Stores `now` when the key holds nothing at all; otherwise leaves it, whatever it holds.
void establishBaselineIfAbsent(UserDefaults& defaults, Date now);
// Moves the watermark forward to `date`; an earlier or equal date leaves a stored date.
void advanceWatermark(UserDefaults& defaults, Date date);
// What the report would send, followed by its call stack.
std::string details(const RetainedCrashReport& report);
} // namespace CrashReportPromptPolicy

// The alert that asks about one crash, as the desktop shows it.
struct CrashReportAlert {
    std::string message;
    std::string informativeText;
    // "Send" (Return does not press it) and "Don't send" (Escape), then "Show details"
    // while the details are hidden.
    std::vector<std::string> buttons;
    // Shown below the text, scrollable and selectable, once the user asked for it.
    std::optional<std::string> details;
};

// Which button ended the alert: the first, the second, or anything else (the third, or
// the alert closed some other way).
enum class CrashReportAlertAnswer { first, second, other };
using CrashReportAlertRunner = std::function<CrashReportAlertAnswer(const CrashReportAlert&)>;

// Asks once per crash, at launch, whether to send the newest retained crash report.
namespace CrashReportPrompt {
enum class Choice { send, dontSend };

CrashReportAlert alert(const RetainedCrashReport& report, bool detailsShown);
// Shows the alert until the user chooses "Send" or "Don't send".
Choice ask(const RetainedCrashReport& report, const CrashReportAlertRunner& runAlert);

// True when the alert was shown. Offers nothing without a crash-report destination, with
// crash-report consent on, without a watermark or without reports; otherwise offers the
// newest report when it is later than the watermark, moving the watermark to `now` first.
// A "Send" starts the pending send on `main` (not awaited here).
bool offerIfNeeded(const std::vector<RetainedCrashReport>& reports, UserDefaults& defaults, Date now,
                   CrashReportOneOffSender& sender, const CrashReportAlertRunner& runAlert, Executor& main);
} // namespace CrashReportPrompt

} // namespace velmora
