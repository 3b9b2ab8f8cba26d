#pragma once

#include "app/history/HistoryNotices.hpp"

namespace velmora::AppNotifications {

// Requests to the shell, posted on the default notification centre.
inline constexpr const char* showClipboardHistory = "showClipboardHistory";
inline constexpr const char* clipboardHistoryPopupRequested = "clipboardHistoryPopupRequested";
inline constexpr const char* securityLockdownActivated = "securityLockdownActivated";
inline constexpr const char* openSettingsFromPopup = HistoryNotices::openSettingsFromPopup;
inline constexpr const char* clearHistoryRequested = "clearHistoryRequested";
inline constexpr const char* retryEncryptionKeyRequested = "retryEncryptionKeyRequested";
inline constexpr const char* openPendingUpdateFromPopup = "Velmora.openPendingUpdateFromPopup";
inline constexpr const char* syncClientUpgradeRequired = "Velmora.syncClientUpgradeRequired";
inline constexpr const char* openSyncUpgradeFromPopup = "Velmora.openSyncUpgradeFromPopup";
// Posted by the desktop host when the application becomes active.
inline constexpr const char* applicationDidBecomeActive = "applicationDidBecomeActive";
inline constexpr const char* accessibilityPermissionGranted = "accessibilityPermissionGranted";
inline constexpr const char* syncBackendDidChange = "velmora.sync.backendDidChange";
inline constexpr const char* accessibilityGuideRequested = "accessibilityGuideRequested";
inline constexpr const char* categoryComposerRequested = "categoryComposerRequested";
inline constexpr const char* saveSearchRequested = "saveSearchRequested";
inline constexpr const char* pasteRequested = "pasteRequested";
inline constexpr const char* replayOnboarding = "replayOnboarding";
inline constexpr const char* pasteConfirmationRequested = "pasteConfirmationRequested";
inline constexpr const char* copyOutcomeRecorded = HistoryNotices::copyOutcomeRecorded;
inline constexpr const char* copyFailureAcknowledged = HistoryNotices::copyFailureAcknowledged;
// Posted by the history when the copy rate limit starts holding back a flood of clipboard changes.
inline constexpr const char* copiesHeldBack = "copiesHeldBack";
// Posted by the history once when copies start failing for another reason (user info "failure").
inline constexpr const char* copiesNotSaved = "copiesNotSaved";
// Posted by the history when its database needs the user to know something.
inline constexpr const char* historyStoreAttentionRaised = HistoryNotices::historyStoreAttentionRaised;
inline constexpr const char* clipboardMonitoringPaused = "clipboardMonitoringPaused";
inline constexpr const char* clipboardMonitoringResumed = "clipboardMonitoringResumed";
inline constexpr const char* saveClipboardHistoryChanged = "saveClipboardHistoryChanged";
inline constexpr const char* openSettingsRequested = "openSettingsRequested";
inline constexpr const char* emailConfirmationDeepLink = "emailConfirmationDeepLink";
inline constexpr const char* addAccountDeepLink = "addAccountDeepLink";
inline constexpr const char* cloudKitNotificationReceived = "cloudKitNotificationReceived";
// Posted by the global shortcuts; nothing in the application observes them.
inline constexpr const char* pasteFromStack = "pasteFromStack";
inline constexpr const char* togglePasteStackRecording = "togglePasteStackRecording";
inline constexpr const char* pendingUpdateReminderDidChange = "pendingUpdateReminderDidChange";

// User-info keys read by the shell's handlers.
inline constexpr const char* targetSettingsTabKey = "targetSettingsTab";
inline constexpr const char* categoryComposerItemIDKey = "categoryComposerItemID";
inline constexpr const char* categoryComposerActionKey = "categoryComposerAction";
inline constexpr const char* categoryComposerCategoryKey = "categoryComposerCategory";
inline constexpr const char* saveSearchQueryKey = "saveSearchQuery";
inline constexpr const char* successKey = "success";
// With a failed paste's confirmation: why nothing was pasted, in plain words, and its title.
inline constexpr const char* failureTitleKey = "failureTitle";
inline constexpr const char* failureReasonKey = "failureReason";
inline constexpr const char* pasteRouteKey = "pasteRoute";
inline constexpr const char* copyOutcomeRecordKey = "copyOutcomeRecord";

} // namespace velmora::AppNotifications
