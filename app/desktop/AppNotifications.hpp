#pragma once

#include "app/history/HistoryNotices.hpp"

namespace velmora::AppNotifications {

// Requests to the shell, posted on the default notification centre.
inline constexpr const char* openSettingsFromPopup = HistoryNotices::openSettingsFromPopup;
inline constexpr const char* clearHistoryRequested = "clearHistoryRequested";
inline constexpr const char* retryEncryptionKeyRequested = "retryEncryptionKeyRequested";
inline constexpr const char* openPendingUpdateFromPopup = "Velmora.openPendingUpdateFromPopup";
inline constexpr const char* openSyncUpgradeFromPopup = "Velmora.openSyncUpgradeFromPopup";
// Posted by the desktop host when the application becomes active.
inline constexpr const char* applicationDidBecomeActive = "applicationDidBecomeActive";
inline constexpr const char* accessibilityPermissionGranted = "accessibilityPermissionGranted";
inline constexpr const char* accessibilityGuideRequested = "accessibilityGuideRequested";
inline constexpr const char* categoryComposerRequested = "categoryComposerRequested";
inline constexpr const char* saveSearchRequested = "saveSearchRequested";
inline constexpr const char* replayOnboarding = "replayOnboarding";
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

} // namespace velmora::AppNotifications
