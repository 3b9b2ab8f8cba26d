#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellPaste.hpp"
#include "app/shell/ShellPopup.hpp"
#include "app/shell/ShellStatusItem.hpp"

#include "app/intelligence/categories/CategoryNamePrompt.hpp"
#include "app/intelligence/categories/SmartCategoryPrompt.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/settings/SettingsTab.hpp"
#include "app/shell/ShellHistoryServices.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace velmora {

namespace {

// The pane a request preselects; none leaves the one shown last.
std::optional<SettingsTab> requestedPane(RequestedSettingsTab tab) {
    switch (tab) {
    case RequestedSettingsTab::hotkeys:
        return SettingsTab::hotkeys;
    case RequestedSettingsTab::accountSync:
        return SettingsTab::accountSync;
    case RequestedSettingsTab::storage:
        return SettingsTab::storage;
    case RequestedSettingsTab::lastShown:
        break;
    }
    return std::nullopt;
}

// The composer's action as the category prompt names it.
std::string composerActionName(CategoryComposerRequest::Action action) {
    switch (action) {
    case CategoryComposerRequest::Action::rename:
        return "rename";
    case CategoryComposerRequest::Action::remove:
        return "delete";
    case CategoryComposerRequest::Action::create:
        break;
    }
    return "create";
}

} // namespace

// Every handler reads the user info at once and acts in a task of its own on
// the main executor, after the posting code has returned.
void AppDelegate::observe(const char* name, std::function<void(AppDelegate&, const Notification&)> handler) {
    std::weak_ptr<bool> alive = alive_;
    notificationObservers_.push_back(services_.notificationCenter().addObserver(
        name, [this, alive, handler = std::move(handler)](const Notification& notification) {
            main_.post([this, alive, handler, notification] {
                if (alive.lock()) handler(*this, notification);
            });
        }));
}

void AppDelegate::setupNotificationObservers() {
    popupRoadConnection_ = services_.popupRoad().connect(*this, main_);
    syncStatusConnection_ = services_.syncStatusRoad().connect(*this, main_);
    securityLockdownConnection_ = services_.securityLockdownRoad().connect(*this, main_);
    shellRequestConnection_ = services_.popupShellRequestRoad().connect(*this, main_);
    observe(AppNotifications::clearHistoryRequested, [](AppDelegate& self, const Notification&) {
        if (self.popupHost_.isPopupVisible()) self.popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
        self.clearHistory();
    });
    observe(AppNotifications::retryEncryptionKeyRequested,
            [](AppDelegate& self, const Notification&) { self.services_.vaultKeyServices().retryEncryptionKey(); });
    std::weak_ptr<bool> alive = alive_;
    notificationObservers_.push_back(UpdateReminderPolicy::observePopupUpdateRequests(
        services_.notificationCenter(), [this, alive] { return alive.lock() && popupHost_.isPopupVisible(); },
        [this, alive] {
            if (alive.lock()) popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
        },
        [this, alive] {
            if (alive.lock()) statusItem_->checkForUpdates();
        }));
    observe(AppNotifications::openSyncUpgradeFromPopup,
            [](AppDelegate& self, const Notification&) { self.statusItem_->performSyncUpgradeAction(); });
    observe(AppNotifications::applicationDidBecomeActive, [](AppDelegate& self, const Notification&) { self.reconcileAccessibilityState(); });
    observe(AppNotifications::accessibilityPermissionGranted,
            [](AppDelegate& self, const Notification&) { self.reconcileAccessibilityState(); });
    setupSecondaryNotificationObservers();
}

void AppDelegate::setupSecondaryNotificationObservers() {
    observe(AppNotifications::accessibilityGuideRequested, [](AppDelegate& self, const Notification&) {
        if (self.host_.isAccessibilityTrusted()) return;
        const auto hotkey = self.keyboardShortcuts_ ? self.keyboardShortcuts_->displayText(GlobalHotkeys::showClipboard)
                                                    : std::string();
        const bool hotkeyTaken = self.keyboardShortcuts_ && self.keyboardShortcuts_->canGrab();
        self.host_.showNotice("Auto-paste is off",
                              AutoPastePermissionPane::guideText(hotkey.empty() ? "show-history" : hotkey, hotkeyTaken));
    });
    pasteRoadConnection_ = services_.historyServices().pasteRoad().connect(*this, main_);
    observe(AppNotifications::replayOnboarding, [](AppDelegate& self, const Notification&) { self.showOnboardingWindow(); });
    observeCopyOutcomes();
    observePasteStackRefusals();
    for (const char* name : {AppNotifications::clipboardMonitoringPaused, AppNotifications::clipboardMonitoringResumed, AppNotifications::saveClipboardHistoryChanged}) {
        observe(name, [](AppDelegate& self, const Notification&) { self.statusItem_->refreshStatusItemPauseAppearance(); });
    }
}

void AppDelegate::openSettingsRequested(RequestedSettingsTab tab) {
    if (const auto pane = requestedPane(tab)) {
        services_.settings().set(SettingsTabs::selectedTabKey, DefaultsValue(std::string(rawValue(*pane))));
    }
    statusItem_->openSettingsWindow(tab == RequestedSettingsTab::accountSync);
}

void AppDelegate::categoryComposerRequested(const CategoryComposerRequest& request) {
    // Asked for from inside the popup: it goes while the prompt shows and comes back after it,
    // where it was and over the same window, so the keys go on to the popup.
    const bool fromPopup = popupHost_.isPopupVisible();
    const auto frame = fromPopup ? popupHost_.popupFrame() : std::nullopt;
    const auto origin = popup_->popupOriginBundleID();
    if (fromPopup) popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
    CategoryOrganizationCoordinator* categories = services_.categoryOrganization();
    if (categories == nullptr) {
        logger_.notice("Categories are not available in this build");
        return;
    }
    CategoryNamePrompt::presentRequested(composerActionName(request.action), request.category, request.itemID,
                                         *categories, modalAlertRunner());
    if (fromPopup) popup_->restoreClipboardPopup(frame, origin);
}

void AppDelegate::saveSearchRequested(const std::string& query) {
    if (popupHost_.isPopupVisible()) popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
    CategoryOrganizationCoordinator* categories = services_.categoryOrganization();
    if (categories == nullptr) {
        logger_.notice("Saved searches are not available in this build");
        return;
    }
    SmartCategoryPrompt::present(query, *categories, modalAlertRunner());
}

// The roads' listeners hear on the main executor (each road is connected with it), after the
// delivering code has returned; once the delegate's connection goes nothing more reaches them.

void AppDelegate::receivePasteRequest(PasteRoute route) { paste_->perform(route); }

void AppDelegate::securityLockdownActivated(const std::string&) {
    popup_->handlePopupDismissal(PopupDismissalPolicy::Trigger::securityBoundary, std::nullopt, false);
}

void AppDelegate::syncBackendDidChange() {
    restartSyncCoordinator();
    services_.syncServices().noteSyncBackendChanged();
}

void AppDelegate::syncClientUpgradeRequired() {
    statusItem_->refreshStatusItemPauseAppearance();
    // No update framework runs here, so there is no background check to start.
    if (!hasTriggeredSyncUpgradeBackgroundCheck_) {
        hasTriggeredSyncUpgradeBackgroundCheck_ = true;
        logger_.notice("Sync needs a newer Velmora: update it through the system's package manager");
    }
}

void AppDelegate::receiveClipboardHistoryRequest() { showClipboardHistory(); }

void AppDelegate::receiveClipboardPopupRequest() { showClipboardPopup(); }

void AppDelegate::receivePasteOutcome(const PasteOutcome& outcome) {
    // A clip only copied (there was no window to paste into) is no failed paste: the icon shows a copy.
    if (outcome.copiedOnly) {
        if (copyFeedbackActions.flashSaved) copyFeedbackActions.flashSaved(*this);
    } else {
        statusItem_->flashStatusItem(outcome.performed);
    }
    // A paste that failed for a reason the user can act on says it, once the popup is gone; so does a copy
    // that was not pasted.
    if (outcome.failureTitle && outcome.failureReason && !popupHost_.isPopupVisible()) {
        logger_.notice("Told the user: {}", {pub(*outcome.failureTitle)});
        host_.showNotice(*outcome.failureTitle, *outcome.failureReason);
    }
}

ModalAlertRunner AppDelegate::modalAlertRunner() {
    return [&host = host_](const ModalAlert& alert) { return host.runModalAlert(alert); };
}

void AppDelegate::observeCopyOutcomes() {
    std::weak_ptr<bool> alive = alive_;
    auto& center = services_.historyServices().historyNotificationCenter();
    copyOutcomeObservers_.push_back(services_.historyServices().copyOutcomeRoad().connect(*this, main_));
    // Told once, as it happens: the icon keeps the badge (until seen, or while it lasts).
    copyOutcomeObservers_.push_back(center.addObserver(AppNotifications::historyStoreAttentionRaised, [this, alive](const Notification&) {
        main_.post([this, alive] {
            if (!alive.lock()) return;
            statusItem_->refreshStatusItemPauseAppearance();
            if (const auto notice = services_.historyServices().historyStoreNotice()) {
                logger_.notice("Told the user: {}", {pub(notice->title)});
                host_.showNotice(notice->title, notice->message);
            }
        });
    }));
    // Fewer clips to tell of, or none: the icon's badge and tip follow, and nothing is told anew.
    copyOutcomeObservers_.push_back(center.addObserver(AppNotifications::historyStoreAttentionRecounted, [this, alive](const Notification&) {
        main_.post([this, alive] {
            if (alive.lock()) statusItem_->refreshStatusItemPauseAppearance();
        });
    }));
}

// A flood of clipboard changes held back is told once, as it starts; the
// popup's banner and the icon's mark tell the copies' failure as for any other.
void AppDelegate::copiesHeldBack(double) {
    const auto notice = CopyConfirmation::heldBackNotice();
    logger_.notice("Told the user: {}", {pub(notice.title)});
    host_.showNotice(notice.title, notice.message);
}

// Copies that start failing for another reason (a full disk) are told once
// as well; the popup's banner names the reason while copies keep failing.
void AppDelegate::copiesNotSaved(CopyFailure failure) {
    const auto notice = CopyConfirmation::notSavedNotice(failure);
    logger_.notice("Told the user: {}", {pub(notice.title)});
    host_.showNotice(notice.title, notice.message);
}

// A clip that could not be put on the clipboard (there is none to write to) is told each
// time it is asked for, with the reason: from the tray, a shortcut or a script alike.
void AppDelegate::clipboardWriteRefused(const std::string& reason) {
    std::string message = reason;
    if (!message.empty()) message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
    host_.showNotice(ClipboardCopyBack::clipboardWriteRefusedTitle, message.empty() ? message : message + ".");
}

// A picture put on the clipboard before its payload was read, whose payload then did not
// open: the clipboard has been emptied, and the user is told why nothing was pasted.
void AppDelegate::clipRestoreUnread(const std::string& reason) {
    logger_.notice("Told the user: {}", {pub(std::string(ClipboardCopyBack::clipRestoreUnreadTitle))});
    host_.showNotice(ClipboardCopyBack::clipRestoreUnreadTitle, "This clip can't be pasted: " + reason + ".");
}

// The user has seen the failure: only the icon's mark goes.
void AppDelegate::copyFailureAcknowledged() { statusItem_->refreshStatusItemPauseAppearance(); }

void AppDelegate::copyOutcomeRecorded(const CopyOutcomeRecord& record) {
    statusItem_->refreshStatusItemPauseAppearance();
    const auto switches = CopyConfirmation::switches(services_.settings());
    const auto feedback = CopyConfirmation::feedback(record.outcome, switches.confirmSaved, switches.playSound);
    lastCopyFeedback_ = feedback;
    logger_.info("Copy feedback: mark={} cross={} sound={}",
                 {pub(feedback.showsSavedMark ? 1 : 0), pub(feedback.marksIconUntilSeen ? 1 : 0),
                  pub(feedback.sound ? 1 : 0)});
    if (feedback.showsSavedMark && copyFeedbackActions.flashSaved) copyFeedbackActions.flashSaved(*this);
    if (feedback.marksIconUntilSeen && copyFeedbackActions.repaintBadge) copyFeedbackActions.repaintBadge(*this);
    if (feedback.announcement && copyFeedbackActions.announce) {
        copyFeedbackActions.announce(*feedback.announcement, feedback.announcementPriority);
    }
    if (feedback.sound && copyFeedbackActions.playSound) copyFeedbackActions.playSound(*feedback.sound);
}

} // namespace velmora
