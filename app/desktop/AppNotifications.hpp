#pragma once

#include "app/history/HistoryNotices.hpp"

namespace velmora::AppNotifications {

// These stay names on the notification centre because no receiver reads anything out of them but
// the name itself (a request, or a "this changed, look again"), or nothing observes them at all
// (cloudKitNotificationReceived, of the retired iCloud sync; the two shortcuts below). A
// notification whose receiver acts on what it carries goes typed instead: a change of the clip
// list on the history's HistoryChangeRoad, a refused copy-back on the CopyOutcomeRoad, an append
// to the paste stack on its PasteStackRoad, and the popup's requests that carry what the shell
// acts on (the settings pane to open, the category to compose, the search to save) on the
// PopupShellRequestRoad.

// Requests to the shell, posted on the default notification centre.
inline constexpr const char* clearHistoryRequested = "clearHistoryRequested";
inline constexpr const char* retryEncryptionKeyRequested = "retryEncryptionKeyRequested";
inline constexpr const char* openPendingUpdateFromPopup = "Velmora.openPendingUpdateFromPopup";
inline constexpr const char* openSyncUpgradeFromPopup = "Velmora.openSyncUpgradeFromPopup";
// Posted by the desktop host when the application becomes active.
inline constexpr const char* applicationDidBecomeActive = "applicationDidBecomeActive";
inline constexpr const char* accessibilityPermissionGranted = "accessibilityPermissionGranted";
inline constexpr const char* accessibilityGuideRequested = "accessibilityGuideRequested";
inline constexpr const char* replayOnboarding = "replayOnboarding";
// Posted by the history when its database needs the user to know something.
inline constexpr const char* historyStoreAttentionRaised = HistoryNotices::historyStoreAttentionRaised;
// Posted by the history when its notice tells of fewer clips, or has gone.
inline constexpr const char* historyStoreAttentionRecounted = HistoryNotices::historyStoreAttentionRecounted;
inline constexpr const char* clipboardMonitoringPaused = "clipboardMonitoringPaused";
inline constexpr const char* clipboardMonitoringResumed = "clipboardMonitoringResumed";
inline constexpr const char* saveClipboardHistoryChanged = "saveClipboardHistoryChanged";
inline constexpr const char* emailConfirmationDeepLink = "emailConfirmationDeepLink";
inline constexpr const char* addAccountDeepLink = "addAccountDeepLink";
inline constexpr const char* cloudKitNotificationReceived = "cloudKitNotificationReceived";
// Posted by the global shortcuts; nothing in the application observes them.
inline constexpr const char* pasteFromStack = "pasteFromStack";
inline constexpr const char* togglePasteStackRecording = "togglePasteStackRecording";
inline constexpr const char* pendingUpdateReminderDidChange = "pendingUpdateReminderDidChange";

} // namespace velmora::AppNotifications
