/*
 * Checks the popup's dismissal policy as plain functions of facts, with no window or desktop
 * involved. One function picks the route by which a trigger hides the popup, or none when it
 * should stay. Two others judge whether a press fell on the tray icon and whether a press in one
 * of our own windows belongs to the popup. The tests are tables, and SCOPED_TRACE identifies the
 * row that failed. Rows share the constants below, so moving the frame or a point changes what
 * several rows mean.
 */
#include "app/shell/PopupActivationPolicy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Policy = PopupActivationPolicy;
using Trigger = Policy::Trigger;
using Route = Policy::HideRoute;
using Point = Policy::Point;
using Rect = Policy::Rect;

// Reaches from x 100 to 500 and from y 100 to 400; the points below are chosen against these
// bounds.
const Rect popupFrame{100, 100, 400, 300};
const Point farAway{900, 900};
// Lies 3 left of the frame, inside the band that still counts as the popup, while the row pressing
// at x 90 lies 10 out and beyond it. The tests hold the band's width between those two values
// without pinning it.
const Point onTheEdge{97, 250};

// The baseline that rows start from: a visible popup with a known frame and the other fields at
// their defaults. A test copies it and changes one field, so a different result comes from that
// field.
Policy::DismissalFacts shown() {
    Policy::DismissalFacts facts;
    facts.popupVisible = true;
    facts.popupFrame = popupFrame;
    return facts;
}

// The far point and the baseline facts keep the edge band, a prompt and the tray out of it, which
// leaves the trigger alone to choose the route. The table does not check that it covers the enum,
// so a new trigger needs its row added by hand.
TEST(PopupDismissalRouteTest, EachTriggerHidesWithItsRoute) {
    const std::vector<std::pair<Trigger, Route>> table = {
        {Trigger::outsideClick, Route::userMovedAway},     {Trigger::ownWindowClick, Route::keepFocus},
        {Trigger::escapeKey, Route::restorePrevious},      {Trigger::activeSpaceChanged, Route::userMovedAway},
        {Trigger::appDeactivated, Route::userMovedAway},   {Trigger::securityBoundary, Route::restorePrevious},
    };
    for (const auto& [trigger, route] : table) {
        SCOPED_TRACE(static_cast<int>(trigger));
        EXPECT_EQ(Policy::dismissalRoute(trigger, farAway, true, shown()), route);
    }
}

// An empty expected route means the popup stays. A prompt holds back outside clicks, deactivations
// and space changes but gives way to Escape, a lock and a click in our own window. A tray press
// differs in two places: it holds back the own-window click too, yet lets a space change hide the
// popup.
TEST(PopupDismissalRouteTest, EdgePressesPromptsAndTrayPressesDecideWhetherThePopupStays) {
    struct Case {
        std::string name;
        Trigger trigger;
        std::optional<Point> pointer;
        Policy::DismissalFacts facts;
        std::optional<Route> expected;
    };
    auto hidden = shown();
    hidden.popupVisible = false;
    auto prompting = shown();
    prompting.authenticationInFlight = true;
    auto onTray = shown();
    onTray.leftPressOnStatusItem = true;
    // Without a frame there is nothing to measure the band from, so the same point at x 97 now
    // hides the popup.
    auto noFrame = shown();
    noFrame.popupFrame.reset();

    const std::vector<Case> cases = {
        {"hidden popup: nothing", Trigger::escapeKey, std::nullopt, hidden, std::nullopt},
        {"click on the edge band stays", Trigger::outsideClick, onTheEdge, shown(), std::nullopt},
        {"own-window click on the edge band stays", Trigger::ownWindowClick, onTheEdge, shown(), std::nullopt},
        {"click 10 outside hides", Trigger::outsideClick, Point{90, 250}, shown(), Route::userMovedAway},
        {"edge band does not hold Escape", Trigger::escapeKey, onTheEdge, shown(), Route::restorePrevious},
        {"no frame: no edge band", Trigger::outsideClick, onTheEdge, noFrame, Route::userMovedAway},
        {"prompt up: outside click stays", Trigger::outsideClick, farAway, prompting, std::nullopt},
        {"prompt up: deactivation stays", Trigger::appDeactivated, std::nullopt, prompting, std::nullopt},
        {"prompt up: space change stays", Trigger::activeSpaceChanged, std::nullopt, prompting, std::nullopt},
        {"prompt up: Escape still closes", Trigger::escapeKey, std::nullopt, prompting, Route::restorePrevious},
        {"prompt up: lock still closes", Trigger::securityBoundary, std::nullopt, prompting, Route::restorePrevious},
        {"prompt up: own-window click closes", Trigger::ownWindowClick, farAway, prompting, Route::keepFocus},
        {"tray press: left to the tray's click", Trigger::outsideClick, farAway, onTray, std::nullopt},
        {"tray press: own window", Trigger::ownWindowClick, farAway, onTray, std::nullopt},
        {"tray press: deactivation", Trigger::appDeactivated, std::nullopt, onTray, std::nullopt},
        {"tray press: Escape", Trigger::escapeKey, std::nullopt, onTray, Route::restorePrevious},
        {"tray press: lock", Trigger::securityBoundary, std::nullopt, onTray, Route::restorePrevious},
        {"tray press: space change", Trigger::activeSpaceChanged, std::nullopt, onTray, Route::userMovedAway},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::dismissalRoute(c.trigger, c.pointer, true, c.facts), c.expected);
    }
}

// Click triggers are judged by their own pointer and button. A deactivation brings no pointer, so
// it is judged by where the tray says the pointer is and whether the button is held or was pressed
// up to 0.15 s ago. Escape and a lock are refused even when the tray's facts all speak for a
// press.
TEST(PopupDismissalRouteTest, ALeftPressOnTheTrayIconCountsItsEdgesAndARecentPressOnDeactivation) {
    const Rect icon{1500, 970, 24, 24};
    struct Case {
        std::string name;
        Trigger trigger;
        std::optional<Point> pointer;
        bool isLeftPress;
        Policy::StatusItemPointer tray;
        bool expected;
    };
    auto tray = [&](Point location, bool held, std::optional<double> since) {
        return Policy::StatusItemPointer{icon, location, held, since};
    };
    const Point inside{1510, 980};
    // The far corner is 1500 + 24 and 970 + 24, so the bounds count as inside on both axes; x
    // 1525, one further, is already beside the icon.
    const Point corner{1524, 994};
    const std::vector<Case> cases = {
        {"left press inside", Trigger::outsideClick, inside, true, tray({}, false, {}), true},
        {"left press on the far corner", Trigger::outsideClick, corner, true, tray({}, false, {}), true},
        {"right press inside", Trigger::outsideClick, inside, false, tray({}, false, {}), false},
        {"left press beside", Trigger::outsideClick, Point{1525, 980}, true, tray({}, false, {}), false},
        {"no pointer", Trigger::ownWindowClick, std::nullopt, true, tray({}, false, {}), false},
        {"empty icon", Trigger::outsideClick, inside, true, {Rect{1500, 970, 0, 0}, {}, false, {}}, false},
        {"tray does not say", Trigger::outsideClick, inside, true, {std::nullopt, {}, false, {}}, false},
        {"Escape never", Trigger::escapeKey, inside, true, tray(inside, true, 0.0), false},
        {"lock never", Trigger::securityBoundary, inside, true, tray(inside, true, 0.0), false},
        {"deactivation, button held", Trigger::appDeactivated, std::nullopt, false, tray(inside, true, {}), true},
        {"deactivation, press 0.15 s ago", Trigger::appDeactivated, std::nullopt, false, tray(inside, false, 0.15),
         true},
        {"deactivation, press 0.16 s ago", Trigger::appDeactivated, std::nullopt, false, tray(inside, false, 0.16),
         false},
        {"deactivation, pointer elsewhere", Trigger::appDeactivated, std::nullopt, false,
         tray(Point{10, 10}, true, 0.0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::isLeftPressOnStatusItem(c.trigger, c.pointer, c.isLeftPress, c.tray), c.expected);
    }
}

TEST(PopupDismissalRouteTest, PressesInOurOwnWindowsBelongToThePopupOnlyThroughItsWindowsMenusAndCompanions) {
    auto window = [](std::vector<bool> chain) {
        Policy::ClickedWindow clicked;
        clicked.exists = true;
        clicked.visible = true;
        clicked.chainIsPopup = std::move(chain);
        return clicked;
    };
    // The first entry stands for the clicked window itself. Index 15 is the 16th entry and still
    // counts, index 16 is the 17th and does not, so the two chains pin the depth limit from both
    // sides.
    std::vector<bool> nested16(16, false);
    nested16[15] = true;
    std::vector<bool> nested17(17, false);
    nested17[16] = true;
    // The menu, the card and the vanished window have chains that never meet the popup, so it is
    // the one field set on each that lets the press stay.
    auto menu = window({false});
    menu.isMenuLevel = true;
    auto card = window({false});
    card.isPopupCompanion = true;
    auto gone = window({false});
    gone.visible = false;

    struct Case {
        std::string name;
        bool popupVisible;
        Policy::ClickedWindow clicked;
        bool staysWithPopup;
    };
    const std::vector<Case> cases = {
        {"the popup itself", true, window({true}), true},
        {"a child window of the popup", true, window({false, true}), true},
        {"the settings window", true, window({false}), false},
        {"a window whose 16th owner is the popup", true, window(nested16), true},
        {"a window nested deeper than that", true, window(nested17), false},
        {"a menu", true, menu, true},
        {"the hover card", true, card, true},
        {"a window no longer visible", true, gone, true},
        {"no window", true, Policy::ClickedWindow{}, true},
        {"popup hidden", false, window({false}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::pressStaysWithPopup(c.popupVisible, c.clicked), c.staysWithPopup);
    }
}

} // namespace
} // namespace velmora::testing
