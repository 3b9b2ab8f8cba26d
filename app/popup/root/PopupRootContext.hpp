#pragma once

#include "app/popup/PopupPanes.hpp"
#include "app/popup/root/PopupRootEnvironment.hpp"
#include "app/model/PopupShellRequestRoad.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace velmora {

class Clock;
class Executor;
class NotificationCenter;
class PasteStackManager;
class PopupContextMenuPanelController;
class PopupVisibilityRoad;
class SyncStatusRoad;
class PopupHoverSidePanelController;
class UserDefaults;
struct PopupHostLifetime;

// What the root's parts share: the popup's panes and the services the root was
// given, the desktop's seams, whether the popup is mounted and on screen, the
// moment the rows' times are told from, and the root's change report. The
// root owns one and hands it to each part it builds. Main thread only.
class PopupRootContext {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Services {
        PopupPanes panes;
        NotificationCenter& center;
        const Clock& clock;
        Executor& main;
        UserDefaults* userDefaults = nullptr;
        PasteStackManager* pasteStack = nullptr;
        std::shared_ptr<PopupHostLifetime> hostLifetime;
        std::shared_ptr<PopupHoverSidePanelController> hoverSidePanel;
        std::shared_ptr<PopupContextMenuPanelController> contextMenuPanel;
        SyncStatusRoad* syncStatus = nullptr;
        PopupVisibilityRoad* popupVisibility = nullptr;
        // Where the settings are asked for; none: no request reaches the shell (said in the log).
        PopupShellRequestListener* shellRequests = nullptr;
    };

    PopupRootContext(Services services, PopupRootEnvironment environment);
    ~PopupRootContext();
    PopupRootContext(const PopupRootContext&) = delete;
    PopupRootContext& operator=(const PopupRootContext&) = delete;

    const PopupPanes& panes() const { return panes_; }
    NotificationCenter& center() const { return center_; }
    const Clock& clock() const { return clock_; }
    Executor& main() const { return main_; }
    UserDefaults* userDefaults() const { return defaults_; }
    PasteStackManager* pasteStack() const { return pasteStack_; }
    SyncStatusRoad* syncStatus() const { return syncStatus_; }
    PopupVisibilityRoad* popupVisibility() const { return popupVisibility_; }
    PopupShellRequestListener& shellRequests() const { return shellRequests_; }
    const std::shared_ptr<PopupHostLifetime>& hostLifetime() const { return hostLifetime_; }
    const PopupRootEnvironment& environment() const { return env_; }
    PopupRootEnvironment& environment() { return env_; }
    // The panels the lifetime holds, else those from the environment.
    std::shared_ptr<PopupHoverSidePanelController> hoverPanel() const;
    std::shared_ptr<PopupContextMenuPanelController> contextMenuPanel() const;
    // Puts the environment's panels in the lifetime where it holds none.
    void lendPanelsToLifetime();

    bool isMountedInHost() const { return isMountedInHost_; }
    void setMountedInHost(bool mounted) { isMountedInHost_ = mounted; }
    bool isPopupOnScreen() const { return isPopupOnScreen_; }
    void setPopupOnScreen(bool onScreen) { isPopupOnScreen_ = onScreen; }
    TimePoint referenceNow() const { return referenceNow_; }
    void refreshReferenceTime();

    // Runs `work` on a later turn of the main executor, unless the root is gone by then.
    void postWhileAlive(std::function<void()> work) const;
    std::weak_ptr<bool> aliveToken() const { return alive_; }

    // Hides the popup.
    void closePopup();
    // Logs once that a seam is missing.
    void noteMissing(const char* what) const;
    // The root's state changed: the root looks again at what is present and reports it.
    void notifyChanged() const;
    void setChangeReport(std::function<void()> report) { changeReport_ = std::move(report); }

private:
    PopupPanes panes_;
    NotificationCenter& center_;
    const Clock& clock_;
    Executor& main_;
    UserDefaults* defaults_;
    PasteStackManager* pasteStack_;
    SyncStatusRoad* syncStatus_;
    PopupVisibilityRoad* popupVisibility_;
    PopupShellRequestRoad unheardRequests_; // heard by nobody: the requests when none were given
    PopupShellRequestListener& shellRequests_;
    std::shared_ptr<PopupHostLifetime> hostLifetime_;
    PopupRootEnvironment env_;
    std::shared_ptr<PopupHoverSidePanelController> environmentHoverPanel_;
    std::shared_ptr<PopupContextMenuPanelController> environmentContextMenuPanel_;
    bool isMountedInHost_ = true;
    bool isPopupOnScreen_ = false;
    TimePoint referenceNow_;
    std::function<void()> changeReport_;
    mutable std::set<std::string> missingLogged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
