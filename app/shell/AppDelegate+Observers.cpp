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
#include "app/shell/ShellHistoryServices.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace velmora {

namespace {

// The settings tabs a request may preselect.
bool isSettingsTab(const std::string& raw) {
    static const char* const tabs[] = {"General", "Hotkeys", "Security", "Privacy",
                                       "Enterprise", "AccountSync", "Storage", "About"};
    return std::any_of(std::begin(tabs), std::end(tabs), [&](const char* tab) { return raw == tab; });
}

std::optional<std::string> stringValue(const nlohmann::json& userInfo, const char* key) {
    const auto found = userInfo.find(key);
    if (found == userInfo.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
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
    observe(AppNotifications::openSettingsFromPopup, [](AppDelegate& self, const Notification& notification) {
        const auto tab = stringValue(notification.userInfo, AppNotifications::targetSettingsTabKey);
        if (tab && isSettingsTab(*tab)) self.services_.settings().set("selectedSettingsTab", DefaultsValue(*tab));
        self.statusItem_->openSettingsWindow(tab == std::optional<std::string>("AccountSync"));
    });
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
    observe(AppNotifications::categoryComposerRequested, [](AppDelegate& self, const Notification& notification) {
        const auto action = stringValue(notification.userInfo, AppNotifications::categoryComposerActionKey);
        const auto category = stringValue(notification.userInfo, AppNotifications::categoryComposerCategoryKey);
        const auto itemID = stringValue(notification.userInfo, AppNotifications::categoryComposerItemIDKey);
        // Asked for from inside the popup: it goes while the prompt shows and comes back after it,
        // where it was and over the same window, so the keys go on to the popup.
        const bool fromPopup = self.popupHost_.isPopupVisible();
        const auto frame = fromPopup ? self.popupHost_.popupFrame() : std::nullopt;
        const auto origin = self.popup_->popupOriginBundleID();
        if (fromPopup) self.popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
        CategoryOrganizationCoordinator* categories = self.services_.categoryOrganization();
        if (categories == nullptr) {
            self.logger_.notice("Categories are not available in this build");
            return;
        }
        CategoryNamePrompt::presentRequested(action, category, itemID, *categories, self.modalAlertRunner());
        if (fromPopup) self.popup_->restoreClipboardPopup(frame, origin);
    });
    setupTextPromptObservers();
    pasteRoadConnection_ = services_.historyServices().pasteRoad().connect(*this, main_);
    observe(AppNotifications::replayOnboarding, [](AppDelegate& self, const Notification&) { self.showOnboardingWindow(); });
    observeCopyOutcomes();
    observePasteStackRefusals();
    for (const char* name : {AppNotifications::clipboardMonitoringPaused, AppNotifications::clipboardMonitoringResumed, AppNotifications::saveClipboardHistoryChanged}) {
        observe(name, [](AppDelegate& self, const Notification&) { self.statusItem_->refreshStatusItemPauseAppearance(); });
    }
}

void AppDelegate::setupTextPromptObservers() {
    observe(AppNotifications::saveSearchRequested, [](AppDelegate& self, const Notification& notification) {
        const auto query = stringValue(notification.userInfo, AppNotifications::saveSearchQueryKey);
        if (!query) return;
        if (self.popupHost_.isPopupVisible()) self.popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
        CategoryOrganizationCoordinator* categories = self.services_.categoryOrganization();
        if (categories == nullptr) {
            self.logger_.notice("Saved searches are not available in this build");
            return;
        }
        SmartCategoryPrompt::present(*query, *categories, self.modalAlertRunner());
    });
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
