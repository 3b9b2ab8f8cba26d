/*
 * Builds the tray menu from the services' state when it is asked for, and carries out what the
 * user picks in it. makeStatusItemContextMenu lays out the rows and leaves the groups that depend
 * on state to addCaptureControls, addResumeSyncItem and makePasteStackStatusMenuItem. Titles are
 * fixed when the menu is built, while an action works on the state it finds when it runs. Capture,
 * key and paste stack actions end in a service call; settings and update actions go to the host,
 * and snippets, feedback and quitting go through callbacks given at construction.
 */
#include "app/shell/ShellStatusItem.hpp"

#include "app/design/AppAppearance.hpp"
#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/MenuBuilder.hpp"
#include "app/desktop/PasteStackControl.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/history/CopyConfirmation.hpp"
#include "app/history/HistoryStoreAttention.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "app/shell/statusitem/StatusItemMenuSupport.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

using Item = StatusMenuItem;

} // namespace

// Every action holds the tray item weakly: the menu may outlive a teardown.
#define VELMORA_MENU_ACTION(call)                                                                                      \
    [this, alive = std::weak_ptr<bool>(alive_)] {                                                                      \
        if (alive.lock()) call;                                                                                        \
    }

// Acknowledges nothing itself, so statusMenuRequested can build the rows first and mark the copy
// failure and the history notice as seen afterwards. Separators follow one rule: a group that may
// be empty adds its own closing separator, and the others stand only after rows that are certain
// to be there. So two never meet and none opens the menu.
StatusMenu ShellStatusItem::makeStatusItemContextMenu() {
    StatusMenu menu;
    menu.appearance = std::string(rawValue(AppAppearanceSetting::stored(services_.settings())));
    auto& items = menu.items;

    // A pending update heads the menu with a badge of 1. For version 2.4 the row reads "Update to
    // 2.4…", and choosing it runs the same checkForUpdates as the plain row further down.
    if (const auto& pending = updateReminder_.pending()) {
        auto update = Item::command("Update to " + pending->version + "…", VELMORA_MENU_ACTION(checkForUpdates()));
        update.badgeCount = 1;
        items.push_back(std::move(update));
        items.push_back(Item::separator());
    }
    addCaptureControls(items);
    // The row is left out when there is no outcome to report, or when lastCopyTitle has no title
    // for it. It brings no separator, so it stays in the group of the capture controls above.
    if (const auto record = services_.historyServices().lastCopyOutcome()) {
        const DateFormatter timeFormatter(DateFormatter::Style::none, DateFormatter::Style::shortStyle);
        if (const auto title = CopyConfirmation::lastCopyTitle(*record, timeFormatter)) {
            items.push_back(Item::information(*title));
        }
    }
    items.push_back(Item::separator());
    addResumeSyncItem(items);
    // Written out instead of using the macro because newSnippet_ may be empty, and calling an
    // empty std::function throws.
    items.push_back(Item::command(menuSupport_.hasSnippetDraft() ? "Continue Snippet…" : "New Snippet…",
                                  [this, alive = std::weak_ptr<bool>(alive_)] {
                                      if (alive.lock() && newSnippet_) newSnippet_();
                                  }));
    items.push_back(makePasteStackStatusMenuItem());
    items.push_back(Item::separator());
    items.push_back(Item::command("Check for Updates…", VELMORA_MENU_ACTION(checkForUpdates())));
    items.push_back(Item::separator());
    items.push_back(Item::command("Send Feedback…", VELMORA_MENU_ACTION(sendFeedback())));
    items.push_back(Item::separator());
    items.push_back(Item::command("Account & Sync…", VELMORA_MENU_ACTION(openAccountSettings())));
    // No key shown beside Settings… and Quit: a tray menu's items have no keys of their own
    // outside the menu, so a "Ctrl+Q" there would promise what no key does.
    items.push_back(Item::command("Settings…", VELMORA_MENU_ACTION(openSettingsWindow(false))));
    items.push_back(Item::separator());
    items.push_back(Item::command("Quit Velmora", VELMORA_MENU_ACTION(quitApp())));
    return menu;
}

// Adds an optional warning, closed by its own separator, and then the saving controls, which are
// always present. The key comes before the capture's health: while the key is unavailable the
// health is not asked for, so a capture that is also stalled shows only the key's warning.
void ShellStatusItem::addCaptureControls(std::vector<StatusMenuItem>& items) {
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
        // No warning row for a pause: the saving controls below ask isCapturePaused themselves and
        // tell of it there.
        case CaptureHealthState::healthy:
        case CaptureHealthState::paused:
            break;
        }
    }

    // Two separate things can stop saving: the stored setting and a pause of the capture. The
    // pause choices are offered only while saving is on and nothing is paused; either one alone
    // brings up the status row and "Turn Saving Back On" instead.
    const bool savingOn = AppLifecyclePolicy::shouldAutoStartMonitoring(services_.settings());
    if (!services_.captureServices().isCapturePaused() && savingOn) {
        items.push_back(
            Item::parent("Don't Save New Copies",
                         {Item::command("Don't Save Next Copy", VELMORA_MENU_ACTION(ignoreNextCopy())),
                          Item::command("For 5 Minutes", VELMORA_MENU_ACTION(pauseFor5Minutes())),
                          Item::command("For 1 Hour", VELMORA_MENU_ACTION(pauseFor1Hour())),
                          Item::command("Until I Turn Saving Back On", VELMORA_MENU_ACTION(turnSavingOff()))}));
    } else {
        // A resume time is asked for only while the setting is on. With saving switched off the
        // title gets none, even if a timed pause is still running, so it has no time to name.
        const auto resumeDate = savingOn ? services_.captureServices().timedPauseResumeDate() : std::nullopt;
        items.push_back(Item::information(MenuBuilder::pausedStatusTitle(resumeDate, wallNow())));
        items.push_back(Item::command("Turn Saving Back On", VELMORA_MENU_ACTION(turnSavingBackOn())));
    }
}

// Adds nothing when sync asks nothing of the user. A required upgrade is handled first and
// returns, so an unlock or sign-in wanted at the same time is not offered until that requirement
// is gone.
void ShellStatusItem::addResumeSyncItem(std::vector<StatusMenuItem>& items) {
    const auto sync = services_.syncServices().syncStatus();
    if (sync.isClientUpgradeRequired) {
        items.push_back(
            Item::information("⚠︎ Update Velmora to continue syncing", "Clips on this computer are still saved."));
        // With an update pending, the "Update to" row already heads the menu and this one would
        // repeat it. It runs performSyncUpgradeAction, whose notice speaks of sync, and not the
        // general checkForUpdates.
        if (!updateReminder_.pending()) {
            items.push_back(Item::command("Check for Updates…", VELMORA_MENU_ACTION(performSyncUpgradeAction())));
        }
        items.push_back(Item::separator());
        return;
    }
    // Both account actions lead to openAccountSettings; only the wording of the row differs.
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

void ShellStatusItem::checkForUpdates() {
    // Uses the same event name as performSyncUpgradeAction, so telemetry counts both ways of
    // asking together.
    services_.diagnosticsServices().recordTelemetry("updates_checked");
    // No update framework runs on Linux (no signing key): updates come from the package manager.
    logger_.notice("Updates come from the system's package manager; there is no update check here");
    host_.showNotice("Updates come from your package manager",
                          "This build of Velmora does not update itself: your system's package manager installs new "
                          "versions.");
}

void ShellStatusItem::retryEncryptionKeyAction() { services_.vaultKeyServices().retryEncryptionKey(); }

void ShellStatusItem::restartCaptureAction() {
    // While the onboarding window is open and the terms still await acceptance, the restart is
    // dropped without a message, so that capture is not started ahead of the acceptance. Both
    // conditions must hold; with the window closed the restart goes ahead.
    if (host_.hasOnboardingWindow() && awaitsFirstLaunchTermsAcceptance()) return;
    services_.captureServices().restartCapture();
}

void ShellStatusItem::ignoreNextCopy() {
    services_.diagnosticsServices().recordTelemetry("skip_next_copy");
    services_.captureServices().ignoreNextCopyOnce();
}

// The length is in seconds: 300 here is five minutes, and 3600 below is one hour. Both go straight
// to the capture, not through setSavingHistory as turnSavingOff does.
void ShellStatusItem::pauseFor5Minutes() { services_.captureServices().pauseCaptureFor(300); }

void ShellStatusItem::pauseFor1Hour() { services_.captureServices().pauseCaptureFor(3600); }

void ShellStatusItem::turnSavingOff() { setSavingHistory(false, true); }

// Asks for saving to be on in either case, but passes allowLiveStart as false while the onboarding
// window is open and the terms await acceptance. This is the same test as in restartCaptureAction,
// and the two need to stay alike.
void ShellStatusItem::turnSavingBackOn() {
    setSavingHistory(true, !(host_.hasOnboardingWindow() && awaitsFirstLaunchTermsAcceptance()));
}

// Leaves the decision to AppLifecyclePolicy, which gets the settings and the callbacks it may
// need; nothing is stored or started here directly. The callbacks capture this without the alive_
// check the menu actions have, so they may run only while the tray item lives.
void ShellStatusItem::setSavingHistory(bool enabled, bool allowLiveStart) {
    AppLifecyclePolicy::SavingControls controls;
    controls.startMonitoring = [this] { services_.captureServices().startMonitoring(); };
    controls.stopMonitoring = [this] { services_.captureServices().stopMonitoring(); };
    controls.resumeMonitoring = [this] { services_.captureServices().resumeMonitoring(); };
    controls.postSaveClipboardHistoryChanged = [this] {
        services_.notificationCenter().post(AppNotifications::saveClipboardHistoryChanged);
    };
    controls.recordTelemetry = [this](std::string_view event) { services_.diagnosticsServices().recordTelemetry(event); };
    AppLifecyclePolicy::setSavingHistory(enabled, controls, services_.settings(), allowLiveStart);
}

void ShellStatusItem::openAccountSettings() {
    // Stored before the window is asked for, so that a window reading the tab as it opens finds
    // the account one. The choice stays in the settings even when no window opens.
    services_.settings().set("selectedSettingsTab", DefaultsValue(std::string("AccountSync")));
    openSettingsWindow(true);
}

// The popup is hidden with keepFocus, not the restorePrevious of a tray click, as a window or a
// notice is about to follow. A notice appears only when the host answers that it opened no
// settings; forAccount merely chooses which one.
void ShellStatusItem::openSettingsWindow(bool forAccount) {
    if (popupHost_.isPopupVisible()) hidePopup(ShellHost::HideRoute::keepFocus);
    if (host_.openSettings()) return;
    if (forAccount) {
        host_.showNotice(
            "Account & Sync isn't available yet",
            "This build of Velmora has no account, so there is nothing to sign in to or sync through.");
        return;
    }
    host_.showNotice("Settings aren't available yet",
                          "This build of Velmora has no settings window. Its settings are kept in " +
                              JSONFileDefaultsStore::defaultPath().string() +
                              "; change them while Velmora is not running.");
}

void ShellStatusItem::sendFeedback() {
    logger_.debug("💬 Send Feedback selected");
    if (popupHost_.isPopupVisible()) hidePopup(ShellHost::HideRoute::keepFocus);
    // presentFeedback_ may be empty; the choice is then answered with a notice instead of passing
    // in silence.
    if (presentFeedback_) {
        presentFeedback_();
        return;
    }
    logger_.notice("The feedback window is not available in this build yet");
    host_.showNotice("Send Feedback isn't available yet", "This build of Velmora has no feedback window.");
}

void ShellStatusItem::quitApp() {
    logger_.debug("👋 Quit selected");
    if (quit_) quit_();
}

// Unlike checkForUpdates, this hides the popup first and words the notice for sync. It starts no
// update and makes no call to the sync services.
void ShellStatusItem::performSyncUpgradeAction() {
    if (popupHost_.isPopupVisible()) hidePopup(ShellHost::HideRoute::keepFocus);
    services_.diagnosticsServices().recordTelemetry("updates_checked");
    logger_.notice("Sync needs a newer Velmora: update it through the system's package manager");
    host_.showNotice("Update Velmora to continue syncing",
                          "Update it through your system's package manager. Clips on this computer are still saved.");
}

// Only words the question and clears nothing. The 30 days in Recently Deleted are promised only
// when the history says that it keeps removals there; otherwise the text says the clear can't be
// undone.
std::string ShellStatusItem::clearHistoryMessage() {
    // Sync does not reach other computers in this build, so nothing is appended for it.
    ShellHistoryServices& history = services_.historyServices();
    std::string message =
        history.keepsRemovalsInRecentlyDeleted()
            ? "Everything except your pinned items and snippets will be moved to Recently Deleted. You can restore "
              "the cleared clips from Recently Deleted in Settings › History & Storage for up to 30 days."
            : "Everything except your pinned items and snippets will be removed from this computer. This can't be "
              "undone.";
    // The clear keeps the clips that do not open, whose pins cannot be read: the user is told
    // rather than left to find them kept.
    const std::string kept = HistoryStoreAttention::clearKeepsUnopenedClips(history.clipsThatDoNotOpen());
    // An empty answer means there is nothing to add, and the message then ends without a stray
    // space.
    if (!kept.empty()) message += " " + kept;
    return message;
}

// --- the paste stack ---------------------------------------------------------------------

StatusMenuItem ShellStatusItem::makePasteStackStatusMenuItem() {
    auto& stack = services_.historyServices().pasteStack();
    const auto count = stack.count();
    const bool recording = stack.isRecording();
    // With 3 clips the title is "Paste Stack (3)", or "Paste Stack (3, Recording)" while
    // recording. An empty stack gives "Paste Stack (Recording)" or the bare name, never a zero.
    std::string title = "Paste Stack";
    if (count == 0 && recording) title += " (Recording)";
    if (count > 0) title += " (" + std::to_string(count) + (recording ? ", Recording)" : ")");

    const auto shortcut = shortcutText(GlobalHotkeys::pasteFromStack);
    std::weak_ptr<bool> alive = alive_;
    // Does for a member function what the macro, undefined by now, did for a call: each action
    // made here carries its own weak copy of alive_ and does nothing once the tray item is gone.
    auto guarded = [this, alive](void (ShellStatusItem::*action)()) {
        return [this, alive, action] {
            if (alive.lock()) (this->*action)();
        };
    };
    return StatusMenuItem::parent(
        title,
        {StatusMenuItem::command(recording ? "Stop Stack Recording" : "Start Stack Recording",
                                 guarded(&ShellStatusItem::togglePasteStackRecordingFromMenu)),
         StatusMenuItem::command("Paste Next Clip (" + (shortcut.empty() ? std::string("None") : shortcut) + ")",
                                 guarded(&ShellStatusItem::pasteNextFromStackFromMenu), count > 0),
         StatusMenuItem::separator(),
         StatusMenuItem::command("Clear Paste Stack", guarded(&ShellStatusItem::clearPasteStackFromMenu), count > 0)});
}

void ShellStatusItem::togglePasteStackRecordingFromMenu() {
    auto& stack = services_.historyServices().pasteStack();
    // Flips the state found now, which need not be the one the row's title was built from.
    stack.setRecording(!stack.isRecording());
}

void ShellStatusItem::pasteNextFromStackFromMenu() { services_.historyServices().pasteNextFromStack(); }

void ShellStatusItem::clearPasteStackFromMenu() { services_.historyServices().pasteStack().removeAll(); }

} // namespace velmora
