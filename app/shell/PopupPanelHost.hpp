#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ClipboardPopupViewModel;
struct PopupHostLifetime;

// The words the popup panel's host and the shell's host share: points and rectangles on screen,
// the routes by which the popup hides and its shown state as its content sees it.
struct PopupPanelTerms {
    // How focus is handed back when the popup hides.
    enum class HideRoute { restorePrevious, yieldToPasteTarget, userMovedAway, keepFocus };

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

    // The pointer and its left button as the press tests need them.
    struct PointerState {
        Point location;
        bool leftButtonHeld = false;
        // Since the last left press anywhere; none when not known.
        std::optional<double> secondsSinceLeftPress;
    };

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
};

// The popup panel on the desktop: built once over the popup's model, placed, shown and hidden,
// given the keyboard, and watched for what dismisses it while it is shown. The shell's host hands
// it out; implemented with Qt by the running application, recorded by tests. Main thread only.
class PopupPanelHost : public PopupPanelTerms {
public:
    virtual ~PopupPanelHost() = default;

    // Builds the one popup panel over `model`; false when this host cannot
    // (it says why in the log) and there is then no popup.
    virtual bool createPopupPanel(ClipboardPopupViewModel& model, PopupShowing showing) = 0;
    virtual bool hasPopupPanel() const = 0;
    // Replaces the panel's content with a new tree over the model, built for
    // `lifetime` and the glass tint amount `glassTintAmount` (0 ... 1).
    virtual void buildPopupContent(std::shared_ptr<PopupHostLifetime> lifetime, double glassTintAmount) = 0;
    virtual bool isPopupVisible() const = 0;
    // Orders the popup panel front and gives it the keyboard.
    virtual void showPopup() = 0;
    // Orders the popup panel and its child windows out. The focus hand-off of
    // the route is the delegate's; the host only hides.
    virtual void hidePopup(HideRoute route) = 0;
    // Every screen, the primary first.
    virtual std::vector<WindowPositioner::ScreenGeometry> screens() const = 0;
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
    // Whether a dialog of ours is up over the panel (an alert the popup opened): it keeps the
    // keyboard, which the panel must not take back.
    virtual bool hasDialogOverPopup() const = 0;
    // Starts reporting (replacing whatever was installed); stops on remove.
    virtual void installPopupDismissalMonitors(PopupDismissalEvents events) = 0;
    virtual void removePopupDismissalMonitors() = 0;
};

} // namespace velmora
