// Where a press moves or resizes the borderless popup: the drag bands minus their
// exclusions and the resize margins, the drag's start threshold, and the resize
// limits. Popup coordinates grow downward.

#include "app/popup/window/PopupResizeEdge.hpp"
#include "app/popup/window/PopupRowRename.hpp"
#include "app/popup/window/PopupWindowDragRegions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Rect = WindowPositioner::Rect;
using Point = WindowPositioner::Point;
using Band = PopupWindowDragRegions::BandKey;
using Exclusion = PopupWindowDragRegions::ExclusionKey;
using Edge = PopupResizeEdge;

// A 400 × 500 popup: the search row 0–44 with its field, the title row 44–80 with a
// sort menu, the footer 470–500 with its status cluster; the list between is no band.
struct DragPopupFixture : ::testing::Test {
    static constexpr double width = 400;
    static constexpr double height = 500;
    PopupWindowDragRegions regions;
    std::optional<Rect> searchRow = Rect{0, 0, 400, 44};
    std::optional<Rect> titleRow = Rect{0, 44, 400, 36};
    std::optional<Rect> footer = Rect{0, 470, 400, 30};
    // The field ends at x = 316 and the menu covers x 340–368, y 48–76, so a press at (350, 20) is
    // beside the field while one at (350, 60) hits the menu.
    std::optional<Rect> searchField = Rect{16, 8, 300, 28};
    std::optional<Rect> sortMenu = Rect{340, 48, 28, 28};
    std::optional<Rect> footerCluster = Rect{250, 472, 130, 26};

    void SetUp() override {
        // Each area is registered as a callback that reads the member when it runs, not as a fixed
        // rectangle. A test can therefore reset an optional after SetUp and the next `claims` sees
        // the change.
        regions.registerBand(Band::searchRow, [this] { return searchRow; });
        regions.registerBand(Band::titleRow, [this] { return titleRow; });
        regions.registerBand(Band::footer, [this] { return footer; });
        regions.registerExclusion(Exclusion::searchField, [this] { return searchField; });
        regions.registerExclusion(Exclusion::sortMenu, [this] { return sortMenu; });
        regions.registerExclusion(Exclusion::footerStatusCluster, [this] { return footerCluster; });
    }
    bool claims(Point p, bool enabled = true) const { return regions.claimsPress(p, width, height, enabled); }
};

TEST_F(DragPopupFixture, APressIsClaimedOnlyInABandOutsideExclusionsAndResizeMargins) {
    struct Case {
        const char* name;
        Point point;
        bool claimed;
    };
    // The side margins are 5 deep and the corners 14 by 14, both with an exclusive limit: x = 3
    // resizes, x = 5 drags. The corner points avoid the search field, which starts at (16, 8), so
    // the corner alone refuses (10, 10) and no exclusion masks (14, 14). The point (10, 60) is
    // within 14 of the left edge but not of the top, so it is no corner.
    const std::vector<Case> cases = {
        {"title row, away from controls and edges", {100, 60}, true},
        {"search row beside the field", {350, 20}, true},
        {"footer left of its status cluster", {100, 485}, true},
        {"on the search field", {100, 20}, false},
        {"on the sort menu", {350, 60}, false},
        {"on the footer's status cluster", {300, 485}, false},
        {"in the list", {200, 250}, false},
        {"3 from the left edge, in the title row", {3, 60}, false},
        {"3 from the top edge", {200, 3}, false},
        {"exactly 5 from the left edge", {5, 60}, true},
        {"10 from the top and left edges (a corner)", {10, 10}, false},
        {"10 from the left but far from the top", {10, 60}, true},
        {"10 from the bottom and right edges", {390, 490}, false},
        {"exactly 14 from top and left", {14, 14}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(claims(c.point), c.claimed) << c.name;
    EXPECT_FALSE(claims({100, 60}, false)) << "a disabled overlay claims nothing";
}

TEST_F(DragPopupFixture, GoneOrHiddenAreasNeitherMakeDraggableNorBlock) {
    titleRow.reset(); // the title row's view is hidden or gone
    EXPECT_FALSE(claims({100, 60}));
    sortMenu.reset(); // an exclusion that went away blocks nothing
    searchField.reset();
    EXPECT_TRUE(claims({100, 20}));
    // Registering a key again replaces its area.
    regions.registerBand(Band::titleRow, [] { return std::optional<Rect>(Rect{0, 44, 400, 36}); });
    // Needs both changes above: the title row is a band again, and the sort menu that covered this
    // point is gone.
    EXPECT_TRUE(claims({350, 60}));
    PopupWindowDragRegions empty;
    EXPECT_FALSE(empty.claimsPress({100, 60}, width, height, true)) << "nothing is draggable without bands";
}

TEST(PopupWindowDragSessionTest, TheWindowFollowsOnlyFromOnePointOnAndStartsOnce) {
    PopupWindowDragSession session;
    int started = 0;
    session.onDragStarted = [&started] { ++started; };
    EXPECT_FALSE(session.drag({5, 5}).has_value()) << "no press, no drag";

    // The first point is where the pointer went down, the second the window's origin at that
    // moment. A later drag answers that origin plus the pointer's travel from the press, not from
    // the previous drag: (80, 150) is −20, +50 away, so (500, 300) becomes (480, 350).
    session.press({100, 100}, {500, 300});
    EXPECT_FALSE(session.drag({100.5, 100}).has_value());
    EXPECT_FALSE(session.drag({100.6, 100.6}).has_value()); // 0.85 from the press
    EXPECT_EQ(started, 0);
    // The threshold is inclusive: a travel of exactly 1 starts the drag. The straight-line
    // distance counts, since 0.6 on both axes adds up to 1.2 and still did not start it.
    EXPECT_EQ(session.drag({101, 100}), (Point{501, 300}));
    EXPECT_EQ(started, 1);
    // Once moving, even a return under the threshold moves the window.
    EXPECT_EQ(session.drag({100.2, 100}), (Point{500.2, 300}));
    EXPECT_EQ(session.drag({80, 150}), (Point{480, 350}));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(session.release());
    EXPECT_FALSE(session.isPressed());

    session.press({10, 10}, {0, 0});
    // The threshold applies afresh after a release. This travel is about 0.57, so it would move
    // the window if the earlier drag had left the session in its moving state.
    EXPECT_FALSE(session.drag({10.4, 10.4}).has_value());
    EXPECT_FALSE(session.release()) << "a press that never moved is a click";
    EXPECT_EQ(started, 1);
}

TEST(PopupResizeGeometryTest, EdgesAndCornersOfTheMargins) {
    struct Case {
        Point point;
        std::optional<Edge> edge;
    };
    // A 400 × 500 popup.
    const std::vector<Case> cases = {
        {{2, 2}, Edge::topLeft},          {{13.9, 13.9}, Edge::topLeft},   {{390, 5}, Edge::topRight},
        {{5, 490}, Edge::bottomLeft},     {{399, 499}, Edge::bottomRight}, {{4, 200}, Edge::left},
        {{396, 200}, Edge::right},        {{200, 4}, Edge::top},           {{200, 496}, Edge::bottom},
        {{4, 14}, Edge::left},            {{14, 4}, Edge::top},            {{200, 5}, std::nullopt},
        {{5, 200}, std::nullopt},         {{14, 14}, std::nullopt},        {{200, 250}, std::nullopt},
        {{-1, 200}, std::nullopt},        {{400, 200}, std::nullopt},
    };
    // A corner takes precedence over the sides: (2, 2) lies in the left and top margins as well.
    // At (4, 14) the corner has just ended, so the left margin answers. Points outside the popup
    // give nothing, and x = 400 is already outside because the width itself is excluded.
    for (const Case& c : cases) {
        EXPECT_EQ(PopupResizeGeometry::edgeAt(c.point, 400, 500), c.edge) << c.point.x << "," << c.point.y;
    }
}

TEST(PopupResizeGeometryTest, ResizingKeepsTheOppositeEdgeAndTheLimits) {
    const Rect start{100, 200, 400, 500};
    const PopupResizeGeometry::Limits limits{340, 300, 1000, 800};
    struct Case {
        const char* name;
        Edge edge;
        double dx, dy;
        Rect expected;
    };
    // `dx` and `dy` are the pointer's travel, and an edge uses just the axis it can move: right
    // ignores dy = 30, bottom ignores dx = 10. For left and top the origin follows from the
    // clamped size. Left by 200 gives a width of 400 − 200 = 200, raised to 340, and x = 500 − 340
    // = 160. Adding the raw travel to x would give 300 and push the right edge to 640.
    const std::vector<Case> cases = {
        {"right grows", Edge::right, 50, 30, {100, 200, 450, 500}},
        {"left grows leftward, right edge stays", Edge::left, -50, 0, {50, 200, 450, 500}},
        {"top drags up, bottom edge stays", Edge::top, 0, -40, {100, 160, 400, 540}},
        {"bottom grows down", Edge::bottom, 10, 40, {100, 200, 400, 540}},
        {"top-left both ways", Edge::topLeft, -20, -30, {80, 170, 420, 530}},
        {"bottom-right both ways", Edge::bottomRight, 20, 30, {100, 200, 420, 530}},
        {"left shrunk past the minimum stops at it, right edge fixed", Edge::left, 200, 0, {160, 200, 340, 500}},
        {"top shrunk past the minimum", Edge::top, 0, 400, {100, 400, 400, 300}},
        {"right beyond the screen stops at its width", Edge::right, 900, 0, {100, 200, 1000, 500}},
        {"bottom-left beyond the screen", Edge::bottomLeft, -900, 900, {-500, 200, 1000, 800}},
    };
    // The limits bound the size, not the position: bottom-left by −900 asks for a width of 1300,
    // gets 1000, and lands at x = 500 − 1000 = −500.
    for (const Case& c : cases) {
        EXPECT_EQ(PopupResizeGeometry::resized(c.edge, start, c.dx, c.dy, limits), c.expected) << c.name;
    }
    // A minimum above the maximum: the maximum wins, and the fixed edge still stays.
    const PopupResizeGeometry::Limits conflicting{600, 300, 500, 800};
    // Even without any travel the frame changes: the width of 400 becomes 500, and with the right
    // edge held at 500, x becomes 0.
    EXPECT_EQ(PopupResizeGeometry::resized(Edge::left, start, 0, 0, conflicting), (Rect{0, 200, 500, 500}));
}

TEST(PopupNameFieldKeyboardGuardTest, WhileRenamingOnlyAPressAtMostOneSecondOldLetsTheKeyboardGo) {
    using Guard = PopupNameFieldKeyboardGuard;
    struct Case {
        const char* name;
        bool current;
        bool leaving;
        std::optional<double> pressAge;
        bool allowed;
    };
    // The age limit matters just while the rename is current and its field stays in the window; in
    // the last two rows the keyboard may leave without any press.
    const std::vector<Case> cases = {
        {"no press", true, false, std::nullopt, false},
        {"a fresh press", true, false, 0.2, true},
        {"a press exactly one second old", true, false, 1.0, true},
        {"a press just over one second old", true, false, 1.01, false},
        {"the rename is no longer current", false, false, std::nullopt, true},
        {"the field is leaving its window", true, true, std::nullopt, true},
    };
    const double now = 500;
    for (const Case& c : cases) {
        std::optional<Guard::PointerPress> press;
        if (c.pressAge) press = Guard::PointerPress{now - *c.pressAge};
        EXPECT_EQ(Guard::allowsKeyboardToLeave(c.current, c.leaving, press, now), c.allowed) << c.name;
    }
}

TEST(PopupInlineNameCoordinatorTest, TheFirstEndingWinsAndTheNewestCallbacksAreUsed) {
    std::vector<std::string> calls;
    auto renameTo = [&calls](const std::string& who) {
        PopupRowRename rename;
        rename.onCommit = [&calls, who](const std::string& text) { calls.push_back(who + " commit " + text); };
        rename.onCancel = [&calls, who] { calls.push_back(who + " cancel"); };
        rename.isCurrent = [] { return true; };
        return rename;
    };
    PopupInlineNameCoordinator coordinator(renameTo("first"));
    EXPECT_TRUE(coordinator.isRenameCurrent());
    coordinator.update(renameTo("second"));
    EXPECT_FALSE(coordinator.perform(PopupInlineNameCoordinator::Command::other, "x"));
    EXPECT_TRUE(coordinator.perform(PopupInlineNameCoordinator::Command::cancel, "x"));
    // Still reported as handled although the rename is over, but no callback runs, so the log
    // keeps its single entry from the cancel. The end of editing that follows is swallowed in the
    // same way.
    EXPECT_TRUE(coordinator.perform(PopupInlineNameCoordinator::Command::commit, "x"));
    coordinator.editingEnded("x");
    EXPECT_EQ(calls, std::vector<std::string>{"second cancel"});
    // The `isCurrent` callback would still return true here, so the false comes from the
    // coordinator having finished.
    EXPECT_FALSE(coordinator.isRenameCurrent()) << "a finished rename no longer holds the keyboard";
}

} // namespace
} // namespace velmora
