#include "app/shell/PopupHosting.hpp"
#include "app/desktop/PopupPlacement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Rect = PopupPlacement::Rect;
using Point = PopupPlacement::Point;
using Screen = PopupPlacement::ScreenGeometry;

// A 1600 × 1000 screen with a 30-point panel at the top, and a 1280 × 800
// screen to its right, bottoms aligned.
const Screen wideScreen{{0, 0, 1600, 1000}, {0, 0, 1600, 970}};
const Screen rightScreen{{1600, 0, 1280, 800}, {1600, 0, 1280, 800}};

TEST(PopupPlacementTest, PlacesThePopupUnderItsReferencePointInsideTheVisibleFrame) {
    struct Case {
        std::string name;
        PopupPlacement::Size panel;
        Point reference;
        bool anchored;
        std::vector<Screen> screens;
        Rect expected;
    };
    const std::vector<Case> cases = {
        // The tray's anchor near the right edge: right edge on the visible frame's, top 4 below the anchor.
        {"anchor near the right edge", {440, 560}, {1590, 970}, true, {wideScreen}, {1160, 406, 440, 560}},
        // No anchor: centred under the pointer, top 20 below it.
        {"under the pointer", {440, 560}, {800, 700}, false, {wideScreen}, {580, 120, 440, 560}},
        // Too low to fit under the pointer: pushed up onto the bottom edge.
        {"pointer near the bottom", {440, 560}, {800, 100}, false, {wideScreen}, {580, 0, 440, 560}},
        // A visible frame smaller than the minimum: 340 × 320 from its left and bottom edges.
        {"tiny visible frame", {440, 560}, {100, 200}, false, {{{0, 0, 300, 250}, {10, 20, 300, 250}}},
         {10, 20, 340, 320}},
        // A saved size larger than the screen is shrunk to the visible frame.
        {"saved size larger than the screen", {2400, 1400}, {800, 500}, false, {wideScreen}, {0, 0, 1600, 970}},
        // ...but never below the minimum.
        {"saved size below the minimum", {200, 100}, {800, 500}, false, {wideScreen}, {630, 160, 340, 320}},
        // A point on no screen: the nearest screen (the right one) is used.
        {"point on no screen", {440, 560}, {3000, 500}, false, {wideScreen, rightScreen}, {2440, 0, 440, 560}},
        // On the second screen: its own visible frame.
        {"on the second screen", {440, 560}, {1700, 790}, true, {wideScreen, rightScreen}, {1600, 226, 440, 560}},
        // No screens at all: the size is kept, nothing is clamped.
        {"no screens", {440, 560}, {-50, 10}, false, {}, {-270, -570, 440, 560}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupPlacement::frame(c.panel, c.reference, c.anchored, c.screens), c.expected);
    }
}

TEST(PopupPlacementTest, TheEdgeBandIsSixPointsEitherSideOfTheBorder) {
    const Rect frame{100, 100, 400, 300};
    struct Case {
        std::string name;
        Rect frame;
        std::optional<Point> pointer;
        bool inBand;
    };
    const std::vector<Case> cases = {
        {"3 outside the left border", frame, Point{97, 250}, true},
        {"3 inside the left border", frame, Point{103, 250}, true},
        {"3 above the top border", frame, Point{300, 403}, true},
        {"10 outside", frame, Point{90, 250}, false},
        {"well inside", frame, Point{300, 250}, false},
        {"exactly 6 inside is the inner area", frame, Point{106, 250}, false},
        {"no pointer", frame, std::nullopt, false},
        {"frame 12 wide has no band", {100, 100, 12, 300}, Point{101, 250}, false},
        {"frame 12 high has no band", {100, 100, 400, 12}, Point{300, 101}, false},
        {"frame 13 wide has one", {100, 100, 13, 300}, Point{101, 250}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupPlacement::isInEdgeBand(c.frame, c.pointer), c.inBand);
    }
}

TEST(PopupHostingTest, InjectsTheGlassAmountClampedButRemembersItAsGiven) {
    struct Case {
        std::optional<double> stored;
        double injected;
    };
    const std::vector<Case> cases = {{1.7, 1.0},
                                     {-0.2, 0.0},
                                     {0.3, 0.3},
                                     {std::nullopt, 0.5},
                                     {std::numeric_limits<double>::quiet_NaN(), 0.5},
                                     {std::numeric_limits<double>::infinity(), 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
        EXPECT_EQ(PopupHosting::injectedGlassAmount(c.stored), c.injected);
        PopupHosting hosting;
        hosting.beginBuild(c.stored);
        ASSERT_EQ(hosting.hostedGlassAmount().has_value(), c.stored.has_value());
        if (c.stored && std::isfinite(*c.stored)) {
            EXPECT_EQ(*hosting.hostedGlassAmount(), *c.stored);
        }
    }
}

TEST(PopupHostingTest, ABuildRetiresThePreviousLifetimeAndStalenessFollowsTheHostedAmount) {
    PopupHosting hosting;
    EXPECT_FALSE(hosting.isStale(0.7)) << "nothing built yet: nothing to refresh";
    const auto first = hosting.beginBuild(std::nullopt);
    EXPECT_TRUE(first->isActive);
    EXPECT_FALSE(hosting.isStale(std::nullopt)) << "both none is the same amount";
    EXPECT_TRUE(hosting.isStale(0.5)) << "none is not 0.5";

    const auto second = hosting.beginBuild(0.5);
    EXPECT_FALSE(first->isActive) << "the first tree is retired even while it is still referenced";
    EXPECT_TRUE(second->isActive);
    EXPECT_EQ(hosting.lifetime(), second);
    EXPECT_FALSE(hosting.isStale(0.5));
    EXPECT_TRUE(hosting.isStale(std::nullopt));
}

} // namespace
} // namespace velmora::testing
