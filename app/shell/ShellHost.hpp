#pragma once

#include "app/shell/statusitem/StatusBadge.hpp"
#include "app/desktop/WindowPositioner.hpp"
#include "platform/foundation/ModalAlert.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ChordKeyRelay;
class ClipboardPopupViewModel;
class OnboardingFlowModel;
struct PopupHostLifetime;
struct StatusMenu;

// The desktop side of the shell: the tray icon, windows, dialogs and the
// event loop. Implemented with Qt by the running application; tests record it.
// Every call comes on the main thread.
class ShellHost {
public:
    // How focus is handed back when the popup hides.
    enum class HideRoute { restorePrevious, yieldToPasteTarget, userMovedAway, keepFocus };

    virtual ~ShellHost() = default;

    // "system", "light" or "dark".
    virtual void applyAppearance(const std::string& appearance) = 0;
    // A click on the tray icon. The secondary click (right button) opens the
    // menu, which the host asks for with `menuRequested`.
    enum class StatusClick { primary, secondary, middle };

    struct StatusItemEvents {
        std::function<void(StatusClick)> clicked;
        // The menu to show now, built from the current state.
        std::function<StatusMenu()> menuRequested;
    };

    // Creates the tray icon and its menu. Without a tray on this desktop the
    // host says where the menu went and answers false.
    virtual bool setupStatusItem(StatusItemEvents events) = 0;
    // Whether the tray icon exists and is shown in a tray now.
    virtual bool hasStatusItem() const = 0;
    // The watchdog's repair: re-creates a tray icon that a restarted or newly
    // started tray does not hold. True when it created one.
    virtual bool reviveStatusItem() = 0;
    virtual void setStatusImage(StatusBadge badge) = 0;
    // Shows a flash image in place of the badge icon until the next setStatusImage.
    virtual void setStatusFlashImage(StatusFlash flash) = 0;
    virtual void setStatusToolTip(const std::string& text) = 0;
    // Whether the desktop asks for reduced motion.
    virtual bool prefersReducedMotion() const = 0;
    // A desktop notification.
    virtual void showNotice(const std::string& title, const std::string& message) = 0;
    // The first-run window over `model`, which it keeps while it is open; the key presses made in
    // it are offered to `chordKeys`. The user can close it only once the model allows it (and the
    // close rule of `WindowEvents` agrees); `closeOnboardingWindow` closes it without asking.
    virtual void showOnboardingWindow(std::unique_ptr<OnboardingFlowModel> model, ChordKeyRelay& chordKeys) = 0;
    virtual bool hasOnboardingWindow() const = 0;
    virtual void closeOnboardingWindow() = 0;
    // Opens a web page in the desktop's browser. A page that no program opens is told to the
    // user by the host, with an offer to copy the link; false when the host cannot even try.
    virtual bool openExternalURL(const std::string& url) = 0;
    // Whether one of this application's windows is the active window.
    virtual bool isApplicationActive() const = 0;

    // The application's windows as the close rules see them.
    enum class WindowKind { popup, onboarding, other };
    struct WindowEvents {
        // Asked before a window closes; false keeps it open.
        std::function<bool(WindowKind)> shouldClose;
        // Told once a window has closed, with its title.
        std::function<void(WindowKind, const std::string& title)> didClose;
    };
    virtual void setWindowEvents(WindowEvents events) = 0;
    // Visible windows that take part in window cycling: not the popup, not
    // panels or tool windows.
    virtual int regularWindowCount() const = 0;
    // Regular: the windows show in the taskbar; otherwise the application is
    // reached through its tray icon only.
    virtual void setActivationPolicy(bool regular) = 0;
    virtual void closeWindows() = 0;
    // Brings the application's open window (if any) forward.
    virtual void activate() = 0;
    virtual bool isPopupVisible() const = 0;
    // Orders the popup panel front and gives it the keyboard.
    virtual void showPopup() = 0;
    // Orders the popup panel and its child windows out. The focus hand-off of
    // the route is the delegate's; the host only hides.
    virtual void hidePopup(HideRoute route) = 0;

    // --- the popup panel -----------------------------------------------------------------
    // Global coordinates here have y growing upward, origin at the bottom-left
    // corner of the primary screen.
    using Point = WindowPositioner::Point;
    using Rect = WindowPositioner::Rect;

    // The popup's shown state as its content reads and writes it: reading
    // answers whether the panel is visible, writing false asks the delegate to
    // dismiss it (as Escape does), writing true is ignored.
    struct PopupShowing {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    // Builds the one popup panel over `model`; false when this host cannot
    // (it says why in the log) and there is then no popup.
    virtual bool createPopupPanel(ClipboardPopupViewModel& model, PopupShowing showing) = 0;
    virtual bool hasPopupPanel() const = 0;
    // Replaces the panel's content with a new tree over the model, built for
    // `lifetime` and the glass tint amount `glassTintAmount` (0 ... 1).
    virtual void buildPopupContent(std::shared_ptr<PopupHostLifetime> lifetime, double glassTintAmount) = 0;
    // Every screen, the primary first.
    virtual std::vector<WindowPositioner::ScreenGeometry> screens() const = 0;
    // The pointer and its left button as the press tests need them.
    struct PointerState {
        Point location;
        bool leftButtonHeld = false;
        // Since the last left press anywhere; none when not known.
        std::optional<double> secondsSinceLeftPress;
    };
    virtual PointerState pointerState() const = 0;
    // Where the pointer is, without its button: one question to the display fewer than pointerState.
    virtual Point pointerLocation() const = 0;
    // The panel's frame, none without a panel.
    virtual std::optional<Rect> popupFrame() const = 0;
    // Moves the panel to `frame`, placed for a request at `reference` (the
    // status item's anchor when `anchored`, else the pointer).
    virtual void placePopup(Rect frame, Point reference, bool anchored) = 0;
    // Asks the panel to focus (true) or not yet focus (false) its search field.
    virtual void focusPopupSearchField(bool focus) = 0;
    // Whether the panel holds the keyboard now; giving it back to the panel.
    virtual bool isPopupKey() const = 0;
    virtual void makePopupKey() = 0;
    // The tray icon's rectangle on screen; none when the tray does not say.
    virtual std::optional<Rect> statusItemFrame() const = 0;
    // Whether the user's screen reader is on.
    virtual bool isScreenReaderRunning() const = 0;
    // The same, told later on the main thread where finding out means a round trip; here at once.
    virtual void askScreenReaderRunning(std::function<void(bool)> answer) const { answer(isScreenReaderRunning()); }

    // What the host reports while the popup is shown. Each comes on the main thread.
    struct PopupDismissalEvents {
        // A button press outside this application's windows.
        std::function<void(Point pointer, bool isLeftPress)> outsidePress;
        // A press in one of this application's windows that is not part of the popup.
        std::function<void(Point pointer, bool isLeftPress)> ownWindowPress;
        // The desktop's active window changed to another window (not to none).
        std::function<void()> activeWindowChanged;
        // This application stopped being the active one.
        std::function<void()> applicationDeactivated;
        // The desktop switched to another workspace.
        std::function<void()> workspaceChanged;
    };
    // Starts reporting (replacing whatever was installed); stops on remove.
    virtual void installPopupDismissalMonitors(PopupDismissalEvents events) = 0;
    virtual void removePopupDismissalMonitors() = 0;
    // Shows the settings window; false when this build has none to show (the
    // host logs why) and the caller tells the user.
    virtual bool openSettings() = 0;
    // The "Clear clipboard history?" confirmation with `message` as its
    // informative text; true when the user confirms.
    virtual bool confirmClearHistory(const std::string& message) = 0;
    // "Keep password-protected exports required?"; true for "Keep It On".
    virtual bool askWhetherBankingWasIntended() = 0;
    // Brings Velmora to the front and runs the alert until it is dismissed.
    virtual ModalAlertResponse runModalAlert(const ModalAlert& alert) = 0;
    // Speaks a short message when the user's screen reader is on; nothing otherwise.
    // `priority`: 50 medium, 90 high (stops what is being said first).
    virtual void announce(const std::string& text, int priority) = 0;
    // Plays a feedback sound ("Tink", "Basso") from the desktop's sound theme, if it has one.
    virtual void playSound(const std::string& name) = 0;
    // Whether synthetic keystrokes can be sent (auto-paste).
    virtual bool isAccessibilityTrusted() = 0;
    // Ends the event loop with `status`; called once, after the teardown.
    virtual void exitEventLoop(int status) = 0;
};

} // namespace velmora
