/*
 * Keeps the tray icon's picture and tooltip in step with the application and answers clicks on it.
 * currentStatusInputs gathers the services' state, StatusItemPolicy turns it into a badge and a
 * tooltip, and the host is given both. A timer that re-arms itself looks for changes in between,
 * comparing them with the last observed badge and sync reason. Callbacks that run later hold
 * alive_ weakly and do nothing once it is gone.
 */
#include "app/shell/ShellStatusItem.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "app/shell/statusitem/StatusItemMenuSupport.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

#include <utility>

namespace velmora {

// The callbacks may be empty and are tested before they are called; with a null clock the time
// comes from Date::now. The services are held by reference, so they must outlive this object.
ShellStatusItem::ShellStatusItem(Dependencies dependencies)
    : services_(dependencies.services), host_(dependencies.host), popupHost_(dependencies.popupHost),
      main_(dependencies.main), updateReminder_(dependencies.updateReminder), menuSupport_(dependencies.menuSupport),
      logger_(std::move(dependencies.logger)), clock_(dependencies.clock),
      presentFeedback_(std::move(dependencies.presentFeedback)), shortcutText_(std::move(dependencies.shortcutText)),
      showPopup_(std::move(dependencies.showPopup)), hidePopup_(std::move(dependencies.hidePopup)),
      newSnippet_(std::move(dependencies.newSnippet)),
      awaitsFirstLaunchTermsAcceptance_(std::move(dependencies.awaitsFirstLaunchTermsAcceptance)),
      quit_(std::move(dependencies.quit)), isTornDown_(std::move(dependencies.isTornDown)) {}

// Cancels the delayed tasks that may still be waiting. A posted click or an event from the host is
// not cancelled here and relies on its own alive_ check.
ShellStatusItem::~ShellStatusItem() {
    stopStatusItemWatchdog();
    if (statusItemFlashWorkItem_) statusItemFlashWorkItem_->cancel();
}

void ShellStatusItem::setupFallbackMenuBar() {
    logger_.info("Setting up the tray icon...");
    std::weak_ptr<bool> alive = alive_;
    StatusItemHost::StatusItemEvents events;
    events.clicked = [this, alive](StatusItemHost::StatusClick click) {
        if (alive.lock()) statusItemClicked(click);
    };
    events.menuRequested = [this, alive]() -> StatusMenu {
        if (!alive.lock()) return {};
        return statusMenuRequested();
    };
    statusItemCreated_ = host_.setupStatusItem(std::move(events));
    logger_.info("Status item created: {}", {pub(statusItemCreated_ ? 1 : 0)});
    if (statusItemCreated_) {
        host_.setStatusImage(currentStatusBadge());
        refreshStatusItemPauseAppearance();
        logger_.info("Tray icon configured with image: {}", {pub(1)});
    } else {
        // No tray on this desktop: there is no item at all (the host has said so), rather than an
        // item that failed to get its button, so this is told to the user, not logged as an error.
        refreshStatusItemPauseAppearance();
        // Without a shortcut to name, the notice gives the command that opens the history.
        const auto shortcut = shortcutText(GlobalHotkeys::showClipboard);
        host_.showNotice(
            "Velmora has no tray icon here",
            "This desktop shows no system tray, so Velmora's menu has nowhere to appear. Velmora keeps "
            "saving your copies: open the clipboard history with " +
                (shortcut.empty() ? std::string("the command velmora --show") : shortcut) +
                ". The icon and its menu appear as soon as a tray is available.");
    }
}

// Badge and tooltip are worked out from one such set, so both describe the same moment. The
// history notice and the pending version stay unset when there is nothing to tell.
StatusInputs ShellStatusItem::currentStatusInputs() {
    StatusInputs inputs;
    inputs.bootDegraded = services_.diagnosticsServices().bootReportHasFaults();
    inputs.keyUnavailable = services_.vaultKeyServices().isActiveKeyUnavailable();
    inputs.capturePaused = services_.captureServices().isCapturePaused();
    inputs.savingOn = AppLifecyclePolicy::shouldAutoStartMonitoring(services_.settings());
    inputs.captureHealth = services_.captureServices().captureHealth();
    inputs.unseenCopyFailure = services_.historyServices().unseenCopyFailure();
    if (const auto notice = services_.historyServices().historyStoreNotice()) {
        inputs.historyStoreNotice = notice->toolTip;
    }
    inputs.sync = services_.syncServices().syncStatus();
    if (const auto& pending = updateReminder_.pending()) inputs.pendingUpdateVersion = pending->version;
    inputs.accessibilityGranted = host_.isAccessibilityTrusted();
    return inputs;
}

void ShellStatusItem::refreshStatusItemPauseAppearance() {
    const auto inputs = currentStatusInputs();
    const auto badge = StatusItemPolicy::badge(inputs);
    // Measurements count changes, not refreshes: stalled, stalled, healthy, stalled records two
    // stalls. On the first call there is no earlier badge, so a fault present from the start is
    // counted too.
    if (!lastObservedBadge_ || *lastObservedBadge_ != badge) {
        if (badge == StatusBadge::stalled)
            services_.diagnosticsServices().recordMeasurement(TelemetryMeasurement::captureStall());
        if (badge == StatusBadge::keyUnavailable)
            services_.diagnosticsServices().recordMeasurement(TelemetryMeasurement::keyLoadFailure());
    }
    lastObservedBadge_ = badge;
    lastObservedSyncReason_ = inputs.sync.attentionReason;
    // The host keeps both for an icon it creates later (a tray that appears).
    if (!statusItemFlashWorkItem_) host_.setStatusImage(badge);
    host_.setStatusToolTip(StatusItemPolicy::toolTip(badge, inputs));
}

// The timer fires once and is armed again after each tick, until isTornDown_ answers true.
// Stopping first means a second call replaces the waiting timer and never runs two side by side.
void ShellStatusItem::startStatusItemWatchdog() {
    stopStatusItemWatchdog();
    std::weak_ptr<bool> alive = alive_;
    statusItemWatchdog_ = main_.postAfter(watchdogInterval, [this, alive] {
        if (!alive.lock()) return;
        // The task is already running, so its handle is dropped; otherwise the restart below would
        // cancel a task that has fired.
        statusItemWatchdog_.reset();
        statusItemWatchdogTick();
        if (!isTornDown_ || !isTornDown_()) startStatusItemWatchdog();
    });
}

void ShellStatusItem::stopStatusItemWatchdog() {
    if (statusItemWatchdog_) statusItemWatchdog_->cancel();
    statusItemWatchdog_.reset();
}

void ShellStatusItem::statusItemWatchdogTick() {
    // A tray that restarted (or appeared after launch) holds no icon of ours.
    bool revived = false;
    if (!host_.hasStatusItem() && host_.reviveStatusItem()) {
        logger_.notice("The desktop's tray came back without Velmora's icon — icon re-created");
        statusItemCreated_ = true;
        revived = true;
    }
    const auto inputs = currentStatusInputs();
    const auto badge = StatusItemPolicy::badge(inputs);
    // A revived icon is refreshed even if nothing else changed. The sync reason is compared
    // besides the badge, so a new reason under the same badge still renews the tooltip.
    if (revived || !lastObservedBadge_ || *lastObservedBadge_ != badge ||
        lastObservedSyncReason_ != inputs.sync.attentionReason) {
        refreshStatusItemPauseAppearance();
    }
}

void ShellStatusItem::statusItemClicked(StatusItemHost::StatusClick click) {
    if (click != StatusItemHost::StatusClick::primary) return;
    if (popupHost_.isPopupVisible()) {
        hidePopup(ShellHost::HideRoute::restorePrevious);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Posted, so the host's click callback returns before the popup is shown. Which presenter to
    // use is decided when the task runs, and popupPresenter goes before showPopup_.
    main_.post([this, alive] {
        if (!alive.lock()) return;
        if (menuSupport_.popupPresenter) {
            menuSupport_.popupPresenter();
        } else if (showPopup_) {
            showPopup_();
        }
    });
}

// The order matters: the menu is built from the state before the acknowledgements, and the refresh
// comes last so that the icon and tooltip reflect what they changed.
StatusMenu ShellStatusItem::statusMenuRequested() {
    if (popupHost_.isPopupVisible()) hidePopup(ShellHost::HideRoute::restorePrevious);
    auto menu = makeStatusItemContextMenu();
    services_.historyServices().acknowledgeCopyFailure();
    services_.historyServices().acknowledgeHistoryStoreNotice();
    refreshStatusItemPauseAppearance();
    return menu;
}

void ShellStatusItem::flashStatusItem(bool success) {
    // A flash asked for while another is running is dropped, not queued.
    if (!host_.hasStatusItem() || statusItemFlashWorkItem_) return;
    showStatusItemFlash(success ? StatusFlash::pasteSucceeded : StatusFlash::pasteFailed,
                        host_.prefersReducedMotion() ? flashDurationReducedMotion : flashDuration);
}

// While statusItemFlashWorkItem_ is set, a refresh leaves the picture alone. At the end the badge
// is worked out afresh, so a change during the flash is not lost.
void ShellStatusItem::showStatusItemFlash(StatusFlash flash, std::chrono::milliseconds duration) {
    host_.setStatusFlashImage(flash);
    std::weak_ptr<bool> alive = alive_;
    statusItemFlashWorkItem_ = main_.postAfter(duration, [this, alive] {
        if (!alive.lock()) return;
        statusItemFlashWorkItem_.reset();
        if (host_.hasStatusItem()) host_.setStatusImage(currentStatusBadge());
    });
}

// Gives an empty string both without a provider and without a shortcut; callers put in their own
// words, such as "None" in the paste stack's menu.
std::string ShellStatusItem::shortcutText(const std::string& name) const {
    if (!shortcutText_) return std::string();
    return shortcutText_(name).value_or(std::string());
}

void ShellStatusItem::hidePopup(PopupPanelHost::HideRoute route) {
    if (hidePopup_) hidePopup_(route);
}

// Without a callback nothing is awaited, so capture is not held back.
bool ShellStatusItem::awaitsFirstLaunchTermsAcceptance() const {
    return awaitsFirstLaunchTermsAcceptance_ && awaitsFirstLaunchTermsAcceptance_();
}

Date ShellStatusItem::wallNow() const { return clock_ ? Date::fromTimePoint(clock_->wallNow()) : Date::now(); }

} // namespace velmora
