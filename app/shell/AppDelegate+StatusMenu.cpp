/*
 * Builds the tray icon's menu and carries out what its items ask for. The menu is put together
 * from the services' current state, with helpers appending to the same list, so the order of the
 * calls is the order on screen. A chosen item comes back through a weak check on alive_ to one of
 * the action methods below. Those pass capture and key requests to the services, route the saving
 * switch through AppLifecyclePolicy, and show a notice where this build has no window or updater
 * to offer.
 */
#include "app/shell/AppDelegate.hpp"

#include "app/design/AppAppearance.hpp"
#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/MenuBuilder.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

using Item = StatusMenuItem;

} // namespace

// Every action holds the delegate weakly: the menu may outlive a teardown.
#define VELMORA_MENU_ACTION(call)                                                                                     \
    [this, alive = std::weak_ptr<bool>(alive_)] {                                                                      \
        if (alive.lock()) call;                                                                                        \
    }

// The menu is a value that describes the moment of the call: a later change of state shows only in
// a menu built after it.
StatusMenu AppDelegate::makeStatusItemContextMenu() {
    StatusMenu menu;
    menu.appearance = std::string(rawValue(AppAppearanceSetting::stored(services_.settings())));
    auto& items = menu.items;

    if (const auto& pending = updaterReminderDelegate.pending()) {
        auto update = Item::command("Update to " + pending->version + "…", VELMORA_MENU_ACTION(checkForUpdates()));
        update.badgeCount = 1;
        items.push_back(std::move(update));
        // The separator belongs to the branch, so the menu does not start with a stray line when
        // no update is pending.
        items.push_back(Item::separator());
    }
    addCaptureControls(items);
    if (const auto record = services_.historyServices().lastCopyOutcome()) {
        const DateFormatter timeFormatter(DateFormatter::Style::none, DateFormatter::Style::shortStyle);
        // The line is left out both when no copy has been recorded and when lastCopyTitle has no
        // title for the record.
        if (const auto title = CopyConfirmation::lastCopyTitle(*record, timeFormatter)) {
            items.push_back(Item::information(*title));
        }
    }
    // This needs no condition, because addCaptureControls appends at least one item on each of its
    // paths.
    items.push_back(Item::separator());
    // Brings its own separator when it adds something and appends nothing otherwise, so the groups
    // around it stay divided by one line.
    addResumeSyncItem(items);
    // Only the label depends on the draft; both wordings run newSnippet.
    items.push_back(Item::command(statusItemMenuSupport.hasSnippetDraft() ? "Continue Snippet…" : "New Snippet…",
                                  VELMORA_MENU_ACTION(newSnippet())));
    items.push_back(makePasteStackStatusMenuItem());
    items.push_back(Item::separator());
    items.push_back(Item::command("Check for Updates…", VELMORA_MENU_ACTION(checkForUpdates())));
    items.push_back(Item::separator());
    items.push_back(Item::command("Send Feedback…", VELMORA_MENU_ACTION(sendFeedback())));
    items.push_back(Item::separator());
    items.push_back(Item::command("Account & Sync…", VELMORA_MENU_ACTION(openAccountSettings())));
    // No key shown beside Settings… and Quit: a tray menu's items have no keys of their own
    // outside the menu, so a "Ctrl+Q" there would promise what no key does.
    items.push_back(Item::command("Settings…", VELMORA_MENU_ACTION(openSettings())));
    items.push_back(Item::separator());
    items.push_back(Item::command("Quit Velmora", VELMORA_MENU_ACTION(quitApp())));
    return menu;
}

// Appends at most one warning, then the controls for saving. The warning blocks end with a
// separator of their own, so a healthy state leaves no gap above the controls.
void AppDelegate::addCaptureControls(std::vector<StatusMenuItem>& items) {
    // The missing key comes before capture health, which is not even asked for here: while copies
    // cannot be stored, a hint about filters or a restart would mislead.
    if (services_.vaultKeyServices().isActiveKeyUnavailable()) {
        items.push_back(Item::information("⚠︎ Can't access the encryption key — new copies aren't saved",
                                          "If your keyring asks, allow Velmora access to open your clips again"));
        auto retry = Item::command("Try Again", VELMORA_MENU_ACTION(retryEncryptionKeyAction()));
        retry.toolTip = "Ask the keyring for the encryption key again";
        items.push_back(std::move(retry));
        items.push_back(Item::separator());
    } else {
        switch (services_.captureServices().captureHealth()) {
        case CaptureHealthState::stalled:
            items.push_back(Item::information("⚠︎ Velmora isn't watching the clipboard"));
            items.push_back(Item::command("Restart Capture", VELMORA_MENU_ACTION(restartCaptureAction())));
            items.push_back(Item::separator());
            break;
        case CaptureHealthState::dropping:
            items.push_back(Item::information("⚠︎ Recent copies were skipped — check your capture filters"));
            items.push_back(Item::separator());
            break;
        case CaptureHealthState::healthy:
        // A pause gets no warning, since the lines below already show it and offer the way back.
        case CaptureHealthState::paused:
            break;
        }
    }

    // Two separate states count here: the stored setting for saving history, and a pause of the
    // running capture. With the setting off the menu offers to turn saving back on, even if
    // capture does not report itself paused.
    const bool savingOn = AppLifecyclePolicy::shouldAutoStartMonitoring(services_.settings());
    if (!services_.captureServices().isCapturePaused() && savingOn) {
        items.push_back(Item::parent("Don't Save New Copies",
                                     {Item::command("Don't Save Next Copy", VELMORA_MENU_ACTION(ignoreNextCopy())),
                                      Item::command("For 5 Minutes", VELMORA_MENU_ACTION(pauseFor5Minutes())),
                                      Item::command("For 1 Hour", VELMORA_MENU_ACTION(pauseFor1Hour())),
                                      Item::command("Until I Turn Saving Back On", VELMORA_MENU_ACTION(turnSavingOff()))}));
    } else {
        // A resume date is asked for only while the setting is on. With saving off, the end of a
        // timed pause is not passed to the title, since the switch itself still stands in the way.
        const auto resumeDate = savingOn ? services_.captureServices().timedPauseResumeDate() : std::nullopt;
        items.push_back(Item::information(MenuBuilder::pausedStatusTitle(resumeDate, wallNow())));
        items.push_back(Item::command("Turn Saving Back On", VELMORA_MENU_ACTION(turnSavingBackOn())));
    }
}

void AppDelegate::addResumeSyncItem(std::vector<StatusMenuItem>& items) {
    const auto sync = services_.syncServices().syncStatus();
    // A required upgrade is handled first and returns, so unlocking or signing in is not offered
    // beside it: neither would get sync going before the update.
    if (sync.isClientUpgradeRequired) {
        items.push_back(Item::information("⚠︎ Update Velmora to continue syncing", "Clips on this computer are still saved."));
        // A pending update already has its item at the top of the menu, so a second one is left
        // out here.
        if (!updaterReminderDelegate.pending()) {
            items.push_back(Item::command("Check for Updates…", VELMORA_MENU_ACTION(performSyncUpgradeAction())));
        }
        items.push_back(Item::separator());
        return;
    }
    // Unlock and sign-in differ only in their wording; both lead to the account settings.
    switch (sync.accountAction) {
    case SyncStatusSummary::AccountAction::unlock:
        items.push_back(Item::command("Unlock to Resume Sync…", VELMORA_MENU_ACTION(openAccountSettings())));
        items.push_back(Item::separator());
        break;
    case SyncStatusSummary::AccountAction::signIn:
        items.push_back(Item::command("Sign In to Resume Sync…", VELMORA_MENU_ACTION(openAccountSettings())));
        items.push_back(Item::separator());
        break;
    case SyncStatusSummary::AccountAction::none:
        break;
    }
}

#undef VELMORA_MENU_ACTION

// --- actions ---------------------------------------------------------------------------------

void AppDelegate::checkForUpdates() {
    recordTelemetry("updates_checked");
    // No update framework runs on Linux (no signing key): updates come from the package manager.
    logger_.notice("Updates come from the system's package manager; there is no update check here");
    host_.showNotice("Updates come from your package manager",
                     "This build of Velmora does not update itself: your system's package manager installs new "
                     "versions.");
}

void AppDelegate::retryEncryptionKeyAction() { services_.vaultKeyServices().retryEncryptionKey(); }

void AppDelegate::restartCaptureAction() {
    // While the onboarding window is open and the first-launch terms await an answer, the request
    // is dropped without a notice, so this item cannot start capture ahead of acceptance.
    if (host_.hasOnboardingWindow() && awaitsFirstLaunchTermsAcceptance()) return;
    services_.captureServices().restartCapture();
}

void AppDelegate::ignoreNextCopy() {
    recordTelemetry("skip_next_copy");
    services_.captureServices().ignoreNextCopyOnce();
}

// The length is in seconds: 5 × 60 = 300 here and 60 × 60 = 3600 for the hour. Both are timed
// pauses of capture, whereas turnSavingOff goes through the saving setting.
void AppDelegate::pauseFor5Minutes() { services_.captureServices().pauseCaptureFor(300); }

void AppDelegate::pauseFor1Hour() { services_.captureServices().pauseCaptureFor(3600); }

void AppDelegate::turnSavingOff() { setSavingHistory(false, true); }

void AppDelegate::turnSavingBackOn() {
    // The same test as in restartCaptureAction, turned round: with onboarding open and the terms
    // pending, allowLiveStart is false, while saving is still asked to be on.
    setSavingHistory(true, !(host_.hasOnboardingWindow() && awaitsFirstLaunchTermsAcceptance()));
}

// The policy decides which steps to take and in what order; the delegate only supplies them as
// callbacks. They hold a bare this without the alive_ check, so they must not be kept beyond the
// delegate's life.
void AppDelegate::setSavingHistory(bool enabled, bool allowLiveStart) {
    AppLifecyclePolicy::SavingControls controls;
    controls.startMonitoring = [this] { services_.captureServices().startMonitoring(); };
    controls.stopMonitoring = [this] { services_.captureServices().stopMonitoring(); };
    controls.resumeMonitoring = [this] { services_.captureServices().resumeMonitoring(); };
    controls.postSaveClipboardHistoryChanged = [this] {
        services_.notificationCenter().post(AppNotifications::saveClipboardHistoryChanged);
    };
    controls.recordTelemetry = [this](std::string_view event) { recordTelemetry(event); };
    AppLifecyclePolicy::setSavingHistory(enabled, controls, services_.settings(), allowLiveStart);
}

void AppDelegate::openAccountSettings() {
    // The pane is stored before the window is opened, because openSettings takes no argument that
    // could name it.
    services_.settings().set("selectedSettingsTab", DefaultsValue(std::string("AccountSync")));
    openSettingsWindow(true);
}

// The flag does not choose a pane: it only picks which notice appears when the host cannot open a
// settings window.
void AppDelegate::openSettingsWindow(bool forAccount) {
    // The popup is hidden first on every path, so neither the window nor a notice has to compete
    // with it.
    if (popupHost_.isPopupVisible()) hideClipboardPopup(ShellHost::HideRoute::keepFocus);
    if (host_.openSettings()) return;
    if (forAccount) {
        host_.showNotice("Account & Sync isn't available yet",
                         "This build of Velmora has no account, so there is nothing to sign in to or sync through.");
        return;
    }
    host_.showNotice("Settings aren't available yet",
                     "This build of Velmora has no settings window. Its settings are kept in " +
                         JSONFileDefaultsStore::defaultPath().string() + "; change them while Velmora is not running.");
}

void AppDelegate::sendFeedback() {
    logger_.debug("💬 Send Feedback selected");
    if (popupHost_.isPopupVisible()) hideClipboardPopup(ShellHost::HideRoute::keepFocus);
    // An empty presentFeedback_ means there is no feedback window, and the user gets a notice
    // instead.
    if (presentFeedback_) {
        presentFeedback_();
        return;
    }
    logger_.notice("The feedback window is not available in this build yet");
    host_.showNotice("Send Feedback isn't available yet", "This build of Velmora has no feedback window.");
}

void AppDelegate::quitApp() {
    logger_.debug("👋 Quit selected");
    terminate();
}

void AppDelegate::performSyncUpgradeAction() {
    if (popupHost_.isPopupVisible()) hideClipboardPopup(ShellHost::HideRoute::keepFocus);
    // This is the event checkForUpdates records too, so the two ways of asking are counted
    // together.
    recordTelemetry("updates_checked");
    logger_.notice("Sync needs a newer Velmora: update it through the system's package manager");
    host_.showNotice("Update Velmora to continue syncing",
                     "Update it through your system's package manager. Clips on this computer are still saved.");
}

// The wording must match what clearing really does, as it tells the user whether the clips can be
// restored. The 30 days are plain text here and do not follow any setting.
std::string AppDelegate::clearHistoryMessage() {
    // Sync does not reach other computers in this build, so nothing is appended.
    return services_.historyServices().keepsRemovalsInRecentlyDeleted()
               ? "Everything except your pinned items and snippets will be moved to Recently Deleted. You can restore "
                 "the cleared clips from Recently Deleted in Settings › History & Storage for up to 30 days."
               : "Everything except your pinned items and snippets will be removed from this computer. This can't be "
                 "undone.";
}

} // namespace velmora
