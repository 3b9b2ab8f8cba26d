#pragma once

#include "app/popup/PopupDismissalPolicy.hpp"
#include "app/shell/PopupHosting.hpp"
#include "app/shell/PopupPanelHost.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AppDelegate;
class BiometricRevealGate;
class ClipboardPopupViewModel;
class LockBoundarySource;
class PopupImageCacheTrimmer;
class RevealAuthenticating;
class RevealRefusalRecorder;

// The popup as the delegate shows and hides it: its view model and panel, made once; the
// device-owner check in front of it; its placement and showing; the keyboard given back to it;
// and every way it goes away (the dismissal monitors, lock and sleep, the routes of a hide).
// Owned by the delegate. Main thread only.
class ShellPopup {
public:
    // What the popup is made with (the delegate's dependencies of the same names).
    struct Dependencies {
        std::function<std::unique_ptr<ClipboardPopupViewModel>()> makePopupViewModel{};
        std::shared_ptr<RevealAuthenticating> revealAuthenticator{};
        LockBoundarySource* lockBoundaries = nullptr;
        PopupImageCacheTrimmer* popupImageCaches = nullptr;
    };

    ShellPopup(AppDelegate& app, Dependencies dependencies);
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

private:
    AppDelegate& app_;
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
};

} // namespace velmora
