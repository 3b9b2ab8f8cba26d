#pragma once

#include "app/popup/PopupDismissalPolicy.hpp"
#include "app/shell/PopupHosting.hpp"
#include "app/shell/PopupPanelHost.hpp"
#include "app/shell/paste/PasteTargetRecord.hpp"
#include "app/shell/paste/PasteTargetWindows.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

class BiometricRevealGate;
class ClipboardPopupViewModel;
class Executor;
class HotkeyGrabber;
class LockBoundarySource;
class PopupImageCacheTrimmer;
class RevealAuthenticating;
class RevealRefusalRecorder;
class ShellHost;
class ShellServices;
struct StatusItemMenuSupport;

// The popup as the delegate shows and hides it: its view model and panel, made once; the
// device-owner check in front of it; its placement and showing; the keyboard given back to it;
// and every way it goes away (the dismissal monitors, lock and sleep, the routes of a hide).
// Main thread only.
class ShellPopup {
public:
    // What the popup is made with: the application's services and desktop, and the few things it
    // asks of the rest of the application.
    struct Dependencies {
        ShellServices& services;
        // Notices, the desktop's motion and screen-reader settings, where the tray icon sits.
        ShellHost& host;
        PopupPanelHost& popupHost;
        Executor& main;
        // The tray's hooks into the popup: filled once the popup's model is made.
        StatusItemMenuSupport& menuSupport;
        Logger logger{"App"};
        // The application's dependencies of the same names.
        std::function<std::unique_ptr<ClipboardPopupViewModel>()> makePopupViewModel{};
        std::shared_ptr<RevealAuthenticating> revealAuthenticator{};
        LockBoundarySource* lockBoundaries = nullptr;
        PopupImageCacheTrimmer* popupImageCaches = nullptr;
        // Reads the window in front and brings the paste target back; none: nothing is read.
        PasteTargetWindows* pasteTargets = nullptr;
        // Holds the keys typed after the shortcut; none: there is no global grab.
        HotkeyGrabber* hotkeyGrabber = nullptr;
        // The text of the global shortcut of this name; none while no shortcuts are registered.
        std::function<std::optional<std::string>(const std::string& name)> shortcutText{};
        // Repaints the tray icon from the application's state (after the computer wakes).
        std::function<void()> repaintStatusItem{};
    };

    static constexpr std::chrono::seconds popupAuthenticationTimeout{120};
    static constexpr std::chrono::milliseconds popupKeyFocusRetryInterval{150};
    static constexpr int popupKeyFocusAttempts = 3;
    // How long the popup's image caches outlive a hide.
    static constexpr std::chrono::seconds popupImageCacheTrimDelay{60};

    explicit ShellPopup(Dependencies dependencies);
    ~ShellPopup();
    ShellPopup(const ShellPopup&) = delete;
    ShellPopup& operator=(const ShellPopup&) = delete;

    // Builds the view model and the panel once, while the tray icon is set up.
    void createPersistentPopup();
    // The popup panel's widgets, once; a panel that could not be made is not tried again.
    void buildPopupPanel();
    ClipboardPopupViewModel* popupViewModel() const { return popupViewModel_.get(); }
    PopupPanelHost::PopupShowing popupShowingBinding();
    // Runs `present` behind the device-owner check (boundary: opening the history).
    void gatedReveal(std::function<void()> present);
    // Places and shows the panel; nothing without one.
    void presentClipboardPopup(std::optional<PopupPanelHost::Point> anchorPoint);
    // Shows again a popup hidden for a prompt the user asked for from inside it: at the frame it
    // had, for the window it was opened over (`origin`), without a second device-owner check (the
    // showing it comes back to passed one) and with the paste target of that showing kept.
    void restoreClipboardPopup(std::optional<PopupPanelHost::Rect> frame, std::optional<std::string> origin);
    // Rebuilds the panel's content when the glass tint amount changed; a
    // popup that was hidden also starts its browsing state afresh.
    bool refreshPopupHostingViewIfNeeded(bool wasAlreadyVisible);
    void reassertPopupKeyFocus(int attemptsRemaining);
    void installPopupDismissalMonitors();
    void removePopupDismissalMonitors();
    bool arePopupDismissalMonitorsInstalled() const { return popupMonitorsInstalled_; }
    // Every way the popup goes away: hides it, tells the program once and
    // hands focus back by `route`.
    void hideClipboardPopup(PopupPanelHost::HideRoute route);
    // Whether a reported event dismisses the popup, and with which route.
    void handlePopupDismissal(PopupDismissalPolicy::Trigger trigger, std::optional<PopupPanelHost::Point> pointer,
                              bool isLeftPress);
    // The desktop's active window changed while the popup is shown.
    void handlePopupActiveWindowChange();
    // The last device-owner prompt of the popup's gate ended.
    void handlePopupAuthenticationsCleared();
    bool isShowingPopup() const { return isShowingPopup_; }
    int popupAuthenticationsInFlight() const;
    bool popupActivatedForVoiceOver() const { return popupActivatedForVoiceOver_; }
    const PopupHosting& popupHosting() const { return popupHosting_; }
    // The application the user was in when the popup was last asked for, noted as it shows;
    // cleared when it hides.
    void notePopupOrigin(std::optional<std::string> bundleID) { popupOriginBundleID_ = std::move(bundleID); }
    const std::optional<std::string>& popupOriginBundleID() const { return popupOriginBundleID_; }
    // The window in front as the popup is asked for, read at once: a prompt or the popup itself
    // may be in front by the time it shows. None where the desktop cannot say (told once).
    std::optional<PasteTargetWindow> frontWindowAtRequest();
    // Notes `front` as the paste target unless it is one of ours, where the record before stays;
    // when nothing that takes a paste had the keyboard (the desktop, a panel, no window, a
    // minimised one), the popup's paste copies only.
    void notePasteTarget(const std::optional<PasteTargetWindow>& front);
    const PasteTargetRecord& pasteTarget() const { return pasteTarget_; }

private:
    ShellServices& services_;
    ShellHost& host_;
    PopupPanelHost& popupHost_;
    Executor& main_;
    StatusItemMenuSupport& menuSupport_;
    const Logger logger_;
    PasteTargetWindows* pasteTargets_ = nullptr;
    HotkeyGrabber* hotkeyGrabber_ = nullptr;
    std::function<std::optional<std::string>(const std::string&)> shortcutText_;
    // Where a paste from the popup goes, noted as it is asked for.
    PasteTargetRecord pasteTarget_;
    bool saidNoPasteTargets_ = false;
    std::function<void()> repaintStatusItem_;
    // Guards the work the popup leaves behind on the main executor and in the host.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<std::unique_ptr<ClipboardPopupViewModel>()> makePopupViewModel_;
    std::unique_ptr<ClipboardPopupViewModel> popupViewModel_;
    // The popup's device-owner gate (authentication area).
    std::shared_ptr<RevealRefusalRecorder> revealAuthenticator_;
    std::unique_ptr<BiometricRevealGate> revealGate_;
    // The frame the next showing takes instead of one worked out from the pointer (a restore).
    std::optional<PopupPanelHost::Rect> restoredFrame_;
    LockBoundarySource* lockBoundaries_ = nullptr;
    PopupImageCacheTrimmer* popupImageCaches_ = nullptr;
    PopupHosting popupHosting_;
    bool isShowingPopup_ = false;
    bool popupMonitorsInstalled_ = false;
    bool saidNoPopupModel_ = false;
    bool popupPanelBuilt_ = false;
    bool popupPanelFailed_ = false;
    bool saidNoLockBoundaries_ = false;
    bool saidNoPopupImageCaches_ = false;
    ObservationToken popupLockBoundaryObserver_;
    // The popup took focus for a screen reader (never on this desktop yet).
    bool popupActivatedForVoiceOver_ = false;
    // Counts the popup's showings and hidings: a late answer about the screen reader is for the current one only.
    std::uint64_t popupShowings_ = 0;
    std::optional<std::string> popupOriginBundleID_;
};

} // namespace velmora
