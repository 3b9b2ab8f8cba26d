#pragma once

#include "app/popup/PopupDismissalPolicy.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/desktop/WindowPositioner.hpp"

#include <optional>
#include <vector>

namespace velmora {

// The shell's rules for putting the popup away: which events close it, with
// which focus hand-off, and which presses count as inside it. Pure: the
// delegate and the desktop host gather the facts.
struct PopupActivationPolicy {
    using HideRoute = ShellHost::HideRoute;
    using Trigger = PopupDismissalPolicy::Trigger;
    using Point = WindowPositioner::Point;
    using Rect = WindowPositioner::Rect;

    // What the dismissal decision looks at besides the trigger.
    struct DismissalFacts {
        bool popupVisible = false;
        // The popup's frame on screen; none when the host cannot say.
        std::optional<Rect> popupFrame;
        // A device-owner check (the popup's gate or a reveal) is showing its prompt.
        bool authenticationInFlight = false;
        // The event was a left press on the tray icon (see isLeftPressOnStatusItem).
        bool leftPressOnStatusItem = false;
    };

    // The route to hide the popup with, or none when the popup stays: nothing
    // while it is hidden; presses on its edge band and (except Escape and
    // security boundaries) anything but a press in our own windows while an
    // authentication prompt is up leave it; a left press on the tray icon is
    // left to the icon's own click, which toggles the popup.
    static std::optional<HideRoute> dismissalRoute(Trigger trigger, std::optional<Point> pointer,
                                                   bool isLeftPress, const DismissalFacts& facts);
    // The route of a trigger that does dismiss.
    static HideRoute route(Trigger trigger);

    // The tray icon as the status-item press test needs it.
    struct StatusItemPointer {
        // The icon's rectangle on screen; none or empty when the tray does not say.
        std::optional<Rect> iconFrame;
        // For `appDeactivated`: where the pointer is now, whether the left
        // button is held, and how long ago the last left press was.
        Point location;
        bool leftButtonHeld = false;
        std::optional<double> secondsSinceLeftPress;
    };
    static constexpr double recentLeftPressSeconds = 0.15;
    // Whether the event behind `trigger` was a left press on the tray icon
    // (all four edges of the icon included).
    static bool isLeftPressOnStatusItem(Trigger trigger, std::optional<Point> pointer, bool isLeftPress,
                                        const StatusItemPointer& tray);

    // A press in one of this application's windows, as the host sees it.
    struct ClickedWindow {
        bool exists = false;
        bool visible = false;
        // A menu, a tooltip or another window at pop-up-menu level or above.
        bool isMenuLevel = false;
        // The hover card or the preview panel beside the popup.
        bool isPopupCompanion = false;
        // The window, then its parents in turn, true where it is the popup.
        std::vector<bool> chainIsPopup;
    };
    // How many windows of a chain are looked at (the window and 15 parents).
    static constexpr std::size_t ownerChainLimit = 16;
    // Whether a press in one of our windows belongs to the popup (and so does
    // not dismiss it): always while the popup is hidden.
    static bool pressStaysWithPopup(bool popupVisible, const ClickedWindow& window);
};

} // namespace velmora
