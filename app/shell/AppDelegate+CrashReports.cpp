/*
 * Offers a retained crash report some time after launch. A delayed post on the main executor
 * starts a coroutine that retries a pending send, hands over what consent already covers, and then
 * offers the crash alert; only when no alert was shown does it come to the usage-data question.
 */
#include "app/shell/AppDelegate.hpp"

#include "app/diagnostics/CrashReportPrompt.hpp"
#include "app/diagnostics/CrashReportSending.hpp"
#include "app/diagnostics/PendingCrashReportSend.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/selftest/SelfTestHarness.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <cstdlib>
#include <string_view>

namespace velmora {

void AppDelegate::scheduleRetainedCrashReportOffer() {
    // A self-test run, however it was asked for, is never held up by an alert.
    if (SelfTestHarness::isRequested(ProcessInfo::environment(), arguments_)) return;
    std::weak_ptr<bool> alive = alive_;
    main_.postAfter(retainedCrashReportOfferDelay, [this, alive] {
        // Tested when the delay ends. With the first-run window open the offer is dropped, not put
        // off.
        if (!alive.lock() || host_.hasOnboardingWindow()) return;
        auto offer = offerRetainedCrashReport(alive);
        (void)spawn(main_, std::move(offer));
    });
}

// The flag is taken by value, so the coroutine frame keeps its own copy across the co_await.
Task<void> AppDelegate::offerRetainedCrashReport(std::weak_ptr<bool> alive) {
    // The services and their settings outlive the delegate; the delegate itself may go while
    // the retried send is out.
    ShellServices* services = &services_;
    try {
        auto retry = PendingCrashReportSend::retryIfPending(
            [services] { return services->diagnosticsServices().retainedCrashReports(); }, services->settings(),
            [services](const RetainedCrashReport& report) {
                return services->diagnosticsServices().crashReportSender().sendOneOff(report);
            });
        co_await std::move(retry);
        // Until this check passes, no member may be touched after the wait.
        if (!alive.lock()) co_return;
        const auto reports = services_.diagnosticsServices().retainedCrashReports();
        // With crash-report consent on, the crash this launch took in goes without asking.
        if (const auto sent = services_.diagnosticsServices().sendCrashesReceivedThisLaunch(reports); sent > 0) {
            Logger("App").info("Handed {} crash report(s) from the last run to the crash reporter.", {pub(sent)});
        }
        // A local copy keeps the callable alive should the delegate go while its alert is up.
        const CrashReportAlertRunner runAlert = runCrashReportAlert_;
        const bool alertShown =
            CrashReportPrompt::offerIfNeeded(reports, services_.settings(), wallNow(),
                                             services_.diagnosticsServices().crashReportSender(), runAlert, main_);
        // At most one of the two questions is put per run of this coroutine.
        if (alertShown || !alive.lock()) co_return;
        const bool hasCollector = hasUsageDataCollector_ && hasUsageDataCollector_();
        const UsageConsentAlertRunner runConsentAlert = runUsageConsentAlert_;
        UsageConsentPrompt::askAtLaunch(services_.settings(), hasCollector, runConsentAlert);
    } catch (...) {
        // Ends the failure here and logs only the exception's type, not its text.
        Logger("App").error("Could not offer the retained crash report ({}); no crash alert is shown this launch.",
                            {pub(currentExceptionTypeName())});
    }
}

} // namespace velmora
