#pragma once

#include "app/shell/PopupPanelHost.hpp"
#include "app/shell/StatusItemHost.hpp"
#include "app/shell/statusitem/StatusItemPolicy.hpp"
#include "app/shell/statusitem/StatusMenu.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class ShellHost;
class ShellServices;
struct StatusItemMenuSupport;
class UpdateReminderDelegate;

// The tray icon and its menu: the badge and tooltip painted from the application's state, the
// flashes of a copy or a paste, the watchdog that re-creates an icon a restarted tray lost, the
// clicks, and the menu with the commands it carries out (saving on and off, the paste stack,
// settings, feedback, quit). Main thread only.
class ShellStatusItem {
public:
    // What the tray icon is made with: the application's services and desktop, and what its
    // clicks and commands ask of the rest of the application.
    struct Dependencies {
        ShellServices& services;
        ShellHost& host;
        PopupPanelHost& popupHost;
        Executor& main;
        // The update waiting for the user, if any.
        const UpdateReminderDelegate& updateReminder;
        // The popup's hooks (a snippet draft) and the presenter tests put in its place.
        StatusItemMenuSupport& menuSupport;
        Logger logger{"App"};
        // Where calendar time is read; none: the system clock.
        const Clock* clock = nullptr;
        // Opens the feedback window with the problem preset; none: "Send Feedback…" says it isn't available.
        std::function<void()> presentFeedback{};
        // The text of the global shortcut of this name; none while no shortcuts are registered.
        std::function<std::optional<std::string>(const std::string& name)> shortcutText{};
        // Shows the popup (a click on the icon).
        std::function<void()> showPopup{};
        // Puts the popup away by this route.
        std::function<void(PopupPanelHost::HideRoute)> hidePopup{};
        // "New Snippet…": the popup with a new snippet draft.
        std::function<void()> newSnippet{};
        // Whether the first-run terms are still to be accepted (nothing is captured until then).
        std::function<bool()> awaitsFirstLaunchTermsAcceptance{};
        // "Quit Velmora".
        std::function<void()> quit{};
        // Whether the application has been torn down for a quit: the watchdog stops then.
        std::function<bool()> isTornDown{};
    };

    static constexpr std::chrono::seconds watchdogInterval{5};
    static constexpr std::chrono::milliseconds flashDuration{600};
    static constexpr std::chrono::milliseconds flashDurationReducedMotion{500};

    explicit ShellStatusItem(Dependencies dependencies);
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
    std::string shortcutText(const std::string& name) const;
    void hidePopup(PopupPanelHost::HideRoute route);
    bool awaitsFirstLaunchTermsAcceptance() const;
    Date wallNow() const;

    ShellServices& services_;
    ShellHost& host_;
    PopupPanelHost& popupHost_;
    Executor& main_;
    const UpdateReminderDelegate& updateReminder_;
    StatusItemMenuSupport& menuSupport_;
    const Logger logger_;
    const Clock* clock_ = nullptr;
    std::function<void()> presentFeedback_;
    std::function<std::optional<std::string>(const std::string&)> shortcutText_;
    std::function<void()> showPopup_;
    std::function<void(PopupPanelHost::HideRoute)> hidePopup_;
    std::function<void()> newSnippet_;
    std::function<bool()> awaitsFirstLaunchTermsAcceptance_;
    std::function<void()> quit_;
    std::function<bool()> isTornDown_;
    // Guards the work the tray leaves behind on the main executor and in its menu.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool statusItemCreated_ = false;
    std::optional<TimerHandle> statusItemFlashWorkItem_;
    std::optional<TimerHandle> statusItemWatchdog_;
    std::optional<StatusBadge> lastObservedBadge_;
    std::optional<std::string> lastObservedSyncReason_;
};

} // namespace velmora
