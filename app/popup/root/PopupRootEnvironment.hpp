#pragma once

#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/PasteboardDetection.hpp"
#include "app/desktop/DistributionChannel.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupFocusOrder.hpp"
#include "app/popup/chrome/PopupBannerModel.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A version the user was told of and has not installed yet.
struct PopupPendingUpdateReminder {
    std::string version;
    bool operator==(const PopupPendingUpdateReminder&) const = default;
};

// What the desktop and the shell give the popup's root. A seam left empty
// makes the root refuse what needs it and say so once in the log.
struct PopupRootEnvironment {
    using Target = PopupFocusOrder::Target;
    using TimePoint = std::chrono::system_clock::time_point;

    // Shows or hides the popup (false: hide).
    std::function<void(bool)> setShowing;
    // The shell's flag that it is showing the popup.
    std::function<bool()> isShowingPopup;
    // Whether the desktop lets this app send synthetic keystrokes (auto-paste).
    // Empty: taken as not allowed.
    std::function<bool()> canSendKeystrokes;
    // A fixed answer to that question, for tests and previews.
    std::optional<bool> accessibilityGranted;
    // Whether Velmora holds its global shortcuts itself; empty: taken as yes.
    std::function<bool()> globalShortcutsTaken;
    std::function<bool()> encryptionKeyUnavailable;
    // The notice while this desktop gives no way to watch the clipboard; none while it does.
    std::function<std::optional<PopupClipboardUnwatchedNotice>()> clipboardUnwatched;
    std::function<bool()> syncUpgradeRequired;
    std::function<std::optional<TimePoint>()> scheduledAccountDeletion;
    std::function<std::optional<PopupPendingUpdateReminder>()> pendingUpdateProvider;
    DistributionChannel distributionChannel = DistributionChannel::direct;
    // A fixed "now" for the list's relative times; none: the clock's.
    std::optional<TimePoint> pinnedNow;
    std::function<MonitoringPolicy::CaptureHealth()> captureHealth;
    std::function<void()> restartCapture;
    std::function<void()> refreshPasteboardAccessBehavior;
    // The notice while the system denies reading the clipboard; none while allowed.
    std::function<std::optional<PasteboardAccessPolicy::EmptyState>()> pasteboardDeniedState;
    // Capture is paused, and when a timed pause ends.
    std::function<bool()> isCapturePaused;
    std::function<std::optional<TimePoint>()> timedPauseResumeDate;
    std::function<void()> turnSavingBackOn;
    // Injected banner actions; empty: the notification the shell answers is posted.
    std::function<void()> onRetryEncryptionKey;
    std::function<void()> onSyncUpgrade;
    std::function<void()> onInstallPendingUpdate;
    // Opens an address in the desktop's browser or settings.
    std::function<void(const std::string&)> openURL;
    // Grows (true) or shrinks the popup by one step.
    std::function<void(bool growing)> resizePopup;
    // The toolbar menus the keyboard can open: whether one is on screen and
    // enabled, and opening it.
    std::function<bool(Target)> isControlEnabled;
    std::function<void(Target)> pressControl;
    std::function<void()> beginNewSnippetDraft;
    // The display text of the paste-from-stack shortcut ("" when none is set).
    std::function<std::string()> pasteStackDispenseShortcut;
    // The on-device writing drafts; empty: there are none.
    std::function<bool()> stopAIWritingIfStreaming;
    std::function<bool()> isAIWritingDraft;
    std::function<PopupCategoryRules()> categoryRules;
    // The detail pane's file actions.
    std::function<std::vector<std::string>(const VelmoraItem&)> detailFileTargets;
    std::function<void(const std::vector<std::string>&)> quickLookPresenter;
    std::function<void(const std::vector<std::string>&)> finderRevealer;
};

} // namespace velmora
