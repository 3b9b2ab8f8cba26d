/*
 * Offers the newest retained crash report to the user at most once and starts sending it if they
 * agree. A stored date, the watermark, separates crashes already offered from new ones:
 * offerIfNeeded compares the newest report with it, moves it forward, and only then runs the alert
 * through ask. On "Send" a coroutine is spawned that works on its own copy of the report. The
 * baseline has to be stored beforehand, because without a watermark nothing is offered.
 */
#include "app/diagnostics/CrashReportPrompt.hpp"

#include "app/diagnostics/CrashReportSending.hpp"
#include "app/diagnostics/PendingCrashReportSend.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {
namespace {

std::string promptNumberText(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "none";
}

// The top of the send the user approved: a failure is logged and the report stays pending.
Task<void> sendApprovedCrashReport(RetainedCrashReport report, UserDefaults& defaults,
                                   CrashReportOneOffSender& sender) {
    // The try covers both the call and the await, so a failure in either ends here. That matters
    // because offerIfNeeded discards the handle of this task and would not see an exception. The
    // report is held by value, but defaults and sender are references and must outlive the send.
    try {
        auto sending = PendingCrashReportSend::send(std::move(report), defaults,
                                                    [&sender](const RetainedCrashReport& approved) {
                                                        return sender.sendOneOff(approved);
                                                    });
        co_await std::move(sending);
    } catch (...) {
        Logger("CrashReporting").error("Sending a crash report the user chose to send failed ({}); it stays pending.",
                                       {pub(currentExceptionTypeName())});
    }
}

} // namespace

void CrashReportPromptPolicy::establishBaselineIfAbsent(UserDefaults& defaults, Date now) {
    // Reports received up to this moment then count as offered, so a first run does not ask about
    // older crashes. A later call leaves the stored value alone and cannot hide a newer crash.
    if (!defaults.objectForKey(watermarkKey)) defaults.set(watermarkKey, now);
}

void CrashReportPromptPolicy::advanceWatermark(UserDefaults& defaults, Date date) {
    const auto stored = defaults.dateForKey(watermarkKey);
    // Written as "not later" so that an equal date is left alone too. If the clock was set back,
    // the stored date stays and crashes already offered do not come up again.
    if (stored && !(date > *stored)) return;
    defaults.set(watermarkKey, date);
}

std::string CrashReportPromptPolicy::details(const RetainedCrashReport& report) {
    static const DateFormatter dateFormatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    std::string text = "This report would send:\n• When the report arrived on this computer: ";
    text += dateFormatter.format(report.receivedAt);
    text += "\n• The Velmora version that quit: " + report.applicationVersion;
    text += "\n• Exception type: " + promptNumberText(report.exceptionType) +
            ", exception code: " + promptNumberText(report.exceptionCode) +
            ", signal: " + promptNumberText(report.signal);
    // The size is that of the text appended at the end, measured after any shortening.
    text += "\n• The call stack below (" +
            ByteCountFormatter::formatFileSize(static_cast<std::int64_t>(report.callStack.size()));
    if (report.isCallStackTruncated) text += ", shortened to fit";
    text += "), as a file and as the report's own stack trace: the names of Velmora's and the system's code "
            "libraries, their build IDs, and positions within them\n• This copy of Velmora's version and build, "
            "your system version, and your computer's processor type\n• An ID for this report and the crash reporter's "
            "own version\n• Your IP address and the country, region and city it belongs to, which our relay adds as "
            "it passes the report on\n\nIt never includes anything you copied, your file names, or an identifier "
            "that follows you.\n\nCall stack:\n";
    text += report.callStack;
    return text;
}

CrashReportAlert CrashReportPrompt::alert(const RetainedCrashReport& report, bool detailsShown) {
    CrashReportAlert alert;
    alert.message = "Velmora quit unexpectedly. Send the crash report?";
    alert.informativeText =
        "The report shows where in Velmora's code the problem happened, and carries your IP address and the "
        "country, region and city it belongs to. It never includes anything you copied. You can also choose to "
        "send crash reports automatically in Settings › Privacy.";
    // The order is a contract with ask, which reads the first answer as "Send" and the second as
    // "Don't send". Moving a button means changing both.
    alert.buttons = {"Send", "Don't send"};
    if (detailsShown) {
        alert.details = CrashReportPromptPolicy::details(report);
    } else {
        alert.buttons.push_back("Show details");
    }
    return alert;
}

CrashReportPrompt::Choice CrashReportPrompt::ask(const RetainedCrashReport& report,
                                                 const CrashReportAlertRunner& runAlert) {
    bool detailsShown = false;
    // The break below leaves only the switch, so any other answer shows the alert again, now with
    // the details and without the third button. Closing that one in some other way brings it back,
    // since only the first two answers end the loop.
    for (;;) {
        switch (runAlert(alert(report, detailsShown))) {
        case CrashReportAlertAnswer::first:
            return Choice::send;
        case CrashReportAlertAnswer::second:
            return Choice::dontSend;
        case CrashReportAlertAnswer::other:
            detailsShown = true;
            break;
        }
    }
}

bool CrashReportPrompt::offerIfNeeded(const std::vector<RetainedCrashReport>& reports, UserDefaults& defaults,
                                      Date now, CrashReportOneOffSender& sender,
                                      const CrashReportAlertRunner& runAlert, Executor& main) {
    const bool consent = defaults.boolForKey(TelemetryConsentKeys::crashConsent);
    const auto watermark = defaults.dateForKey(CrashReportPromptPolicy::watermarkKey);
    const auto destination = sender.destination();
    // These exits come before the watermark moves, so a crash passed over for want of a
    // destination, for example, can still be offered at a later launch.
    if (!destination || !watermark || consent || reports.empty()) return false;
    // The list need not be sorted. Between reports with the same date the earlier entry is kept.
    const RetainedCrashReport* newest = &reports.front();
    for (const auto& report : reports) {
        if (report.receivedAt > newest->receivedAt) newest = &report;
    }
    if (!(newest->receivedAt > *watermark)) return false;
    // Moved before the alert opens, so a crash is not offered twice even if the program ends while
    // the question is up. The date is now, not that of the report: with a watermark of 10:00,
    // reports from 10:05 and 10:20 and a launch at 11:00, the 10:20 report is offered and the
    // 10:05 one counts as offered too.
    CrashReportPromptPolicy::advanceWatermark(defaults, now);
    if (!runAlert) {
        Logger("CrashReporting").error("No alert to ask about a crash report with; the crash counts as offered.");
        return false;
    }
    if (ask(*newest, runAlert) == Choice::send) {
        // The report is copied into the coroutine, which can still be running after the caller's
        // vector is gone.
        auto sending = sendApprovedCrashReport(*newest, defaults, sender);
        (void)spawn(main, std::move(sending));
    }
    return true;
}

} // namespace velmora
