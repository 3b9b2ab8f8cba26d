#pragma once

#include "app/shell/StatusItemHost.hpp"
#include "app/shell/statusitem/StatusItemPolicy.hpp"
#include "app/shell/statusitem/StatusMenu.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AppDelegate;

// The tray icon and its menu, for the delegate that owns it: the badge and tooltip painted from
// the application's state, the flashes of a copy or a paste, the watchdog that re-creates an icon
// a restarted tray lost, the clicks, and the menu with the commands it carries out (saving on
// and off, the paste stack, settings, feedback, quit). Main thread only.
class ShellStatusItem {
public:
    static constexpr std::chrono::seconds watchdogInterval{5};
    static constexpr std::chrono::milliseconds flashDuration{600};
    static constexpr std::chrono::milliseconds flashDurationReducedMotion{500};

    explicit ShellStatusItem(AppDelegate& app);
    ~ShellStatusItem();
    ShellStatusItem(const ShellStatusItem&) = delete;
    ShellStatusItem& operator=(const ShellStatusItem&) = delete;

    // --- the icon (ShellStatusItem.cpp) ----------------------------------------------------
    void setupFallbackMenuBar();
    StatusInputs currentStatusInputs();
    StatusBadge currentStatusBadge() { return StatusItemPolicy::badge(currentStatusInputs()); }
    // Repaints icon and tooltip and records the badge and sync reason painted for.
    void refreshStatusItemPauseAppearance();
    void startStatusItemWatchdog();
    void stopStatusItemWatchdog();
    void statusItemWatchdogTick();
    // A click on the tray icon (the secondary click opens the menu in the host).
    void statusItemClicked(StatusItemHost::StatusClick click);
    // The menu the tray shows on a secondary click: built now, with the last
    // copy failure acknowledged as seen.
    StatusMenu statusMenuRequested();
    void flashStatusItem(bool success);
    void showStatusItemFlash(StatusFlash flash, std::chrono::milliseconds duration);
    bool isStatusItemFlashShowing() const { return statusItemFlashWorkItem_.has_value(); }
    std::optional<StatusBadge> lastObservedBadge() const { return lastObservedBadge_; }

    // --- the menu (ShellStatusItem+Menu.cpp) --------------------------------------------------
    StatusMenu makeStatusItemContextMenu();
    void addCaptureControls(std::vector<StatusMenuItem>& menu);
    void addResumeSyncItem(std::vector<StatusMenuItem>& menu);
    StatusMenuItem makePasteStackStatusMenuItem();
    void checkForUpdates();
    void retryEncryptionKeyAction();
    void restartCaptureAction();
    void ignoreNextCopy();
    void pauseFor5Minutes();
    void pauseFor1Hour();
    void turnSavingOff();
    void turnSavingBackOn();
    // Saving on or off through the one switch (also the pause-or-resume shortcut).
    void setSavingHistory(bool enabled, bool allowLiveStart);
    void openAccountSettings();
    // Shows the settings window, or tells the user that this build has none:
    // the account's words when the account pane was asked for.
    void openSettingsWindow(bool forAccount);
    void sendFeedback();
    void quitApp();
    void performSyncUpgradeAction();
    // The clear-history confirmation's informative text.
    std::string clearHistoryMessage();
    void togglePasteStackRecordingFromMenu();
    void pasteNextFromStackFromMenu();
    void clearPasteStackFromMenu();

private:
    AppDelegate& app_;
    bool statusItemCreated_ = false;
    std::optional<TimerHandle> statusItemFlashWorkItem_;
    std::optional<TimerHandle> statusItemWatchdog_;
    std::optional<StatusBadge> lastObservedBadge_;
    std::optional<std::string> lastObservedSyncReason_;
};

} // namespace velmora
