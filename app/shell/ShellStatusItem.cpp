#include "app/shell/ShellStatusItem.hpp"

#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellPopup.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

ShellStatusItem::ShellStatusItem(AppDelegate& app) : app_(app) {}

ShellStatusItem::~ShellStatusItem() {
    stopStatusItemWatchdog();
    if (statusItemFlashWorkItem_) statusItemFlashWorkItem_->cancel();
}

void ShellStatusItem::setupFallbackMenuBar() {
    app_.logger_.info("Setting up the tray icon...");
    std::weak_ptr<bool> alive = app_.alive_;
    StatusItemHost::StatusItemEvents events;
    events.clicked = [this, alive](StatusItemHost::StatusClick click) {
        if (alive.lock()) statusItemClicked(click);
    };
    events.menuRequested = [this, alive]() -> StatusMenu {
        if (!alive.lock()) return {};
        return statusMenuRequested();
    };
    statusItemCreated_ = app_.host_.setupStatusItem(std::move(events));
    app_.logger_.info("Status item created: {}", {pub(statusItemCreated_ ? 1 : 0)});
    if (statusItemCreated_) {
        app_.host_.setStatusImage(currentStatusBadge());
        refreshStatusItemPauseAppearance();
        app_.logger_.info("Tray icon configured with image: {}", {pub(1)});
    } else {
        // No tray on this desktop: there is no item at all (the host has said so), rather than an
        // item that failed to get its button, so this is told to the user, not logged as an error.
        refreshStatusItemPauseAppearance();
        const auto shortcut = app_.keyboardShortcuts_
                                  ? app_.keyboardShortcuts_->displayText(GlobalHotkeys::showClipboard)
                                  : std::string();
        app_.host_.showNotice(
            "Velmora has no tray icon here",
            "This desktop shows no system tray, so Velmora's menu has nowhere to appear. Velmora keeps "
            "saving your copies: open the clipboard history with " +
                (shortcut.empty() ? std::string("the command velmora --show") : shortcut) +
                ". The icon and its menu appear as soon as a tray is available.");
    }
    app_.popup().createPersistentPopup();
    app_.logger_.info("Tray icon setup completed");
}

StatusInputs ShellStatusItem::currentStatusInputs() {
    StatusInputs inputs;
    inputs.bootDegraded = app_.services_.diagnosticsServices().bootReportHasFaults();
    inputs.keyUnavailable = app_.services_.vaultKeyServices().isActiveKeyUnavailable();
    inputs.capturePaused = app_.services_.captureServices().isCapturePaused();
    inputs.savingOn = AppLifecyclePolicy::shouldAutoStartMonitoring(app_.services_.settings());
    inputs.captureHealth = app_.services_.captureServices().captureHealth();
    inputs.unseenCopyFailure = app_.services_.historyServices().unseenCopyFailure();
    if (const auto notice = app_.services_.historyServices().historyStoreNotice()) {
        inputs.historyStoreNotice = notice->toolTip;
    }
    inputs.sync = app_.services_.syncServices().syncStatus();
    if (const auto& pending = app_.updaterReminderDelegate.pending()) inputs.pendingUpdateVersion = pending->version;
    inputs.accessibilityGranted = app_.host_.isAccessibilityTrusted();
    return inputs;
}

void ShellStatusItem::refreshStatusItemPauseAppearance() {
    const auto inputs = currentStatusInputs();
    const auto badge = StatusItemPolicy::badge(inputs);
    if (!lastObservedBadge_ || *lastObservedBadge_ != badge) {
        if (badge == StatusBadge::stalled)
            app_.services_.diagnosticsServices().recordMeasurement(TelemetryMeasurement::captureStall());
        if (badge == StatusBadge::keyUnavailable)
            app_.services_.diagnosticsServices().recordMeasurement(TelemetryMeasurement::keyLoadFailure());
    }
    lastObservedBadge_ = badge;
    lastObservedSyncReason_ = inputs.sync.attentionReason;
    // The host keeps both for an icon it creates later (a tray that appears).
    if (!statusItemFlashWorkItem_) app_.host_.setStatusImage(badge);
    app_.host_.setStatusToolTip(StatusItemPolicy::toolTip(badge, inputs));
}

void ShellStatusItem::startStatusItemWatchdog() {
    stopStatusItemWatchdog();
    std::weak_ptr<bool> alive = app_.alive_;
    statusItemWatchdog_ = app_.main_.postAfter(watchdogInterval, [this, alive] {
        if (!alive.lock()) return;
        statusItemWatchdog_.reset();
        statusItemWatchdogTick();
        if (!app_.tornDown_) startStatusItemWatchdog();
    });
}

void ShellStatusItem::stopStatusItemWatchdog() {
    if (statusItemWatchdog_) statusItemWatchdog_->cancel();
    statusItemWatchdog_.reset();
}

void ShellStatusItem::statusItemWatchdogTick() {
    // A tray that restarted (or appeared after launch) holds no icon of ours.
    bool revived = false;
    if (!app_.host_.hasStatusItem() && app_.host_.reviveStatusItem()) {
        app_.logger_.notice("The desktop's tray came back without Velmora's icon — icon re-created");
        statusItemCreated_ = true;
        revived = true;
    }
    const auto inputs = currentStatusInputs();
    const auto badge = StatusItemPolicy::badge(inputs);
    if (revived || !lastObservedBadge_ || *lastObservedBadge_ != badge ||
        lastObservedSyncReason_ != inputs.sync.attentionReason) {
        refreshStatusItemPauseAppearance();
    }
}

void ShellStatusItem::statusItemClicked(StatusItemHost::StatusClick click) {
    if (click != StatusItemHost::StatusClick::primary) return;
    if (app_.popupHost_.isPopupVisible()) {
        app_.popup().hideClipboardPopup(ShellHost::HideRoute::restorePrevious);
        return;
    }
    std::weak_ptr<bool> alive = app_.alive_;
    app_.main_.post([this, alive] {
        if (!alive.lock()) return;
        if (app_.statusItemMenuSupport.popupPresenter) {
            app_.statusItemMenuSupport.popupPresenter();
        } else {
            app_.showClipboardPopup();
        }
    });
}

StatusMenu ShellStatusItem::statusMenuRequested() {
    if (app_.popupHost_.isPopupVisible()) app_.popup().hideClipboardPopup(ShellHost::HideRoute::restorePrevious);
    auto menu = makeStatusItemContextMenu();
    app_.services_.historyServices().acknowledgeCopyFailure();
    app_.services_.historyServices().acknowledgeHistoryStoreNotice();
    refreshStatusItemPauseAppearance();
    return menu;
}

void ShellStatusItem::flashStatusItem(bool success) {
    if (!app_.host_.hasStatusItem() || statusItemFlashWorkItem_) return;
    showStatusItemFlash(success ? StatusFlash::pasteSucceeded : StatusFlash::pasteFailed,
                        app_.host_.prefersReducedMotion() ? flashDurationReducedMotion : flashDuration);
}

void ShellStatusItem::showStatusItemFlash(StatusFlash flash, std::chrono::milliseconds duration) {
    app_.host_.setStatusFlashImage(flash);
    std::weak_ptr<bool> alive = app_.alive_;
    statusItemFlashWorkItem_ = app_.main_.postAfter(duration, [this, alive] {
        if (!alive.lock()) return;
        statusItemFlashWorkItem_.reset();
        if (app_.host_.hasStatusItem()) app_.host_.setStatusImage(currentStatusBadge());
    });
}

} // namespace velmora
