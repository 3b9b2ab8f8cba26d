// Where the right-click menu goes: the card inside the popup and the two
// panels on the screen, coordinates growing rightwards and downwards.

#include "app/popup/menus/PopupMenuPlacement.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace velmora {
// GoogleTest finds this through argument-dependent lookup, so it must stand in the rectangle's own
// namespace and not in the unnamed one below. A failed comparison then prints as (x, y, width,
// height).
inline void PrintTo(const PopupRect& r, std::ostream* os) {
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
} // namespace velmora

namespace velmora::testing {
namespace {

namespace Panels = PopupContextMenuPanelPlacement;

// Takes a corner and a size, not two corners: (100, 100, 200, 300) reaches to x 300 and y 400.
PopupRect placementRect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

TEST(MenuPlacementLayoutTests, CardsBesideTheAnchorInsideThePopup) {
    struct Case {
        const char* name;
        PopupRect bounds;
        PopupPoint anchor;
        PopupSize menu;
        PopupRect expected;
    };
    const PopupRect popup = placementRect(0, 0, 800, 600);
    // The expected numbers follow from an 8-point margin, which leaves x 8 to 792 and y 8 to 592.
    // At 592 a 200-point card ends exactly at 792; at 593 it flips to 593 - 200 = 393. When
    // neither side fits, the larger room wins and a tie goes right or below: at 400 both rooms are
    // 392, so the card is clamped to 792 - 500 = 292, while at 401 the left has 393 against 391.
    const std::vector<Case> cases = {
        {"fits right and below", popup, {100, 100}, {200, 300}, placementRect(100, 100, 200, 300)},
        {"exactly at the right margin", popup, {592, 100}, {200, 300}, placementRect(592, 100, 200, 300)},
        {"one point further flips left", popup, {593, 100}, {200, 300}, placementRect(393, 100, 200, 300)},
        {"flipped left", popup, {700, 100}, {200, 300}, placementRect(500, 100, 200, 300)},
        {"flipped up", popup, {100, 500}, {200, 300}, placementRect(100, 200, 200, 300)},
        {"an anchor outside is pulled in", popup, {-20, -30}, {200, 300}, placementRect(8, 8, 200, 300)},
        {"too wide: narrowed to the margins", popup, {100, 100}, {900, 300}, placementRect(8, 100, 784, 300)},
        {"equal rooms go right, clamped", popup, {400, 100}, {500, 100}, placementRect(292, 100, 500, 100)},
        {"more room left", popup, {401, 100}, {500, 100}, placementRect(8, 100, 500, 100)},
        {"too tall: cut to the room below", popup, {100, 100}, {200, 900}, placementRect(100, 100, 200, 492)},
        {"equal rooms go below", popup, {100, 300}, {100, 400}, placementRect(100, 300, 100, 292)},
        {"more room above", popup, {100, 301}, {100, 400}, placementRect(100, 8, 100, 293)},
        {"a tiny container", placementRect(0, 0, 10, 10), {5, 5}, {200, 300}, placementRect(8, 8, 0, 0)},
        {"bounds away from the origin", placementRect(50, 20, 800, 600), {100, 100}, {200, 300},
         placementRect(150, 120, 200, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The anchor counts from the corner of the bounds, so bounds at (50, 20) turn (100, 100)
        // into (150, 120). The extra parentheses keep the macro from splitting its arguments at
        // the comma inside the braces.
        EXPECT_EQ((PopupMenuPlacementLayout{c.anchor, c.menu}.place(c.bounds)), c.expected);
    }
    // Without a proposed width the answer falls back to 10, while the height that was given is
    // kept.
    EXPECT_EQ(PopupMenuPlacementLayout::sizeThatFits(std::nullopt, 300), (PopupSize{10, 300}));
}

TEST(MenuPanelPlacementTests, TheRootPanelOnTheScreen) {
    struct Case {
        const char* name;
        PopupPoint anchor;
        PopupSize natural;
        Panels::RootFrame expected;
    };
    // A visible area below a 30-point top bar on a 1440 × 900 screen.
    const PopupRect visible = placementRect(0, 30, 1440, 870);
    // With the 8-point margin the panel may use x 8 to 1432 and y 38 to 892. From 1332 a 244-point
    // panel would end at 1576, so it goes to 1332 - 244 = 1088 and the flag turns false. Here the
    // anchor is in the same coordinates as the visible area, unlike the card's anchor above. A
    // shrunk panel fills the larger room: 892 - 300 = 592 below, or 600 - 38 = 562 above.
    const std::vector<Case> cases = {
        {"right and below", {100, 130}, {244, 300}, {placementRect(100, 130, 244, 300), true}},
        {"100 points from the right margin: left of the anchor", {1332, 130}, {244, 300},
         {placementRect(1088, 130, 244, 300), false}},
        {"no room below: above, its bottom at the anchor", {100, 800}, {244, 300},
         {placementRect(100, 500, 244, 300), true}},
        {"room on neither side, more below: shrunk to the room below", {100, 300}, {244, 900},
         {placementRect(100, 300, 244, 592), true}},
        {"room on neither side, more above: against the top margin", {100, 600}, {244, 900},
         {placementRect(100, 38, 244, 562), true}},
        {"wider than the screen: narrowed and at the left margin", {700, 130}, {2000, 100},
         {placementRect(8, 130, 1424, 100), true}},
        {"an anchor outside the visible area is pulled in", {-50, 0}, {244, 100},
         {placementRect(8, 38, 244, 100), true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Panels::root(visible, c.anchor, c.natural), c.expected);
    }
}

TEST(MenuPanelPlacementTests, TheSubmenuPanelBesideTheRoot) {
    struct Case {
        const char* name;
        Panels::RootFrame root;
        double wantedHeight;
        double rowOffset;
        PopupRect expected;
    };
    const PopupRect visible = placementRect(0, 0, 1000, 800);
    // The submenu stands 4 points beside the root: 100 + 244 + 4 = 348 on the right, 600 - 4 - 244
    // = 352 on the left. Its top is the root's top plus the row offset less 5, so 100 + 40 - 5 =
    // 135. The root's flag picks the side tried first and also settles a tie. Low on the screen,
    // 755 + 130 would pass 792, so the top is lifted to 662.
    const std::vector<Case> cases = {
        {"to the right, 5 points above its row", {placementRect(100, 100, 244, 300), true}, 58, 40,
         placementRect(348, 135, 244, 58)},
        {"a root opened left keeps going left", {placementRect(600, 100, 244, 300), false}, 58, 40,
         placementRect(352, 135, 244, 58)},
        {"a root opened left with no room left goes right", {placementRect(100, 100, 244, 300), false}, 58, 40,
         placementRect(348, 135, 244, 58)},
        {"no room right: left", {placementRect(740, 100, 244, 300), true}, 58, 40, placementRect(492, 135, 244, 58)},
        {"no room either side, equal rooms, opened right: the right margin",
         {placementRect(254, 100, 492, 300), true}, 58, 40, placementRect(748, 135, 244, 58)},
        {"no room either side, equal rooms, opened left: the left margin", {placementRect(254, 100, 492, 300), false},
         58, 40, placementRect(8, 135, 244, 58)},
        {"low on the screen: lifted above the bottom margin", {placementRect(100, 500, 244, 290), true}, 130, 260,
         placementRect(348, 662, 244, 130)},
        {"never taller than the visible height less the margins", {placementRect(100, 10, 244, 300), true}, 2000, 40,
         placementRect(348, 8, 244, 784)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Panels::submenu(visible, c.root, 244, c.wantedHeight, c.rowOffset), c.expected);
    }
}

} // namespace
} // namespace velmora::testing
