// Where the hover card goes beside the popup (desktop coordinates, y down),
// the outline of its bubble and the bound on its height.

#include "app/popup/hover/PopupHoverSidePlacement.hpp"
#include "app/popup/hover/SideCalloutBubbleShape.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::testing {
namespace {

using Side = PopupHoverSidePlacement::Side;
using Edge = PopupHoverSidePlacement::ArrowEdge;

// Checks the geometry of the hover card in three independent parts, using plain numbers and no
// windows. PopupHoverSidePlacement::compute picks the side of the popup, the card's frame and the
// height of the arrow; SideCalloutBubbleShape turns a rectangle into a body with an arrow;
// BoundedCardHeightLayout shares a limited height among sections. The numbers in the cases depend
// on each other, so a change to a gap, margin or minimum shifts many expected values at once.
PopupRect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

struct PlacementCase {
    const char* name;
    PopupRect popup;
    // Relative to the popup's origin, unlike the popup, the visible frame and the expected frame,
    // which are in desktop coordinates.
    PopupRect row;
    PopupSize callout;
    PopupRect visible;
    PopupHoverSidePlacement expected;
};

TEST(HoverCardPlacement, SideWidthAndFrameOnOneScreen) {
    // Sideways, a card needs the gap of 6 and a margin of 8 to the screen edge. A popup ending at
    // 1656 leaves 1920 - 1656 - 14 = 250, so the card shrinks from 300 to 250. With 156 on the
    // right and 136 on the left, neither side will do: the card keeps its width, goes to 1920 - 8
    // - 300 = 1612 and overlaps the popup.
    const PopupRect screen = rect(0, 0, 1920, 1080);
    // Vertically, the card is centred on the row's middle and then kept 8 inside the screen. For
    // the bottom row the middle is 1070, so the top moves from 1044 to 1020; the arrow would be at
    // 50 but stays 26 from the card's end. At the top the middle is 10 and the arrow is raised
    // from 2 to 26. In the fractional case 310.7 is rounded to 311, and the arrow makes up the
    // difference: 410.7 - 311 = 99.7.
    const std::vector<PlacementCase> cases = {
        // Equal room on both sides goes right, 6 points off the popup; the
        // row's middle (290 + 120) is the arrow's target.
        {"centred popup",
         rect(760, 290, 400, 500),
         rect(0, 100, 400, 40),
         {300, 200},
         screen,
         {Side::trailing, rect(1166, 310, 300, 200), 100, false}},
        {"popup at the right edge",
         rect(1500, 290, 420, 500),
         rect(0, 100, 420, 40),
         {300, 200},
         screen,
         {Side::leading, rect(1194, 310, 300, 200), 100, false}},
        {"250 points of room shrinks the card",
         rect(114, 290, 1542, 500),
         rect(0, 100, 1542, 40),
         {300, 200},
         screen,
         {Side::trailing, rect(1662, 310, 250, 200), 100, false}},
        {"no room on either side: pinned to the roomier edge",
         rect(150, 100, 1600, 600),
         rect(0, 100, 1600, 40),
         {300, 200},
         screen,
         {Side::trailing, rect(1612, 120, 300, 200), 100, true}},
        {"a callout 10 high is 52 high",
         rect(760, 290, 400, 500),
         rect(0, 100, 400, 40),
         {300, 10},
         screen,
         {Side::trailing, rect(1166, 384, 300, 52), 26, false}},
        {"a callout taller than the screen sits 8 above its bottom",
         rect(760, 290, 400, 500),
         rect(0, 100, 400, 40),
         {300, 5000},
         screen,
         {Side::trailing, rect(1166, 8, 300, 1064), 402, false}},
        {"a row at the top of a popup at the top of the screen",
         rect(760, 0, 400, 500),
         rect(0, 0, 400, 20),
         {300, 200},
         screen,
         {Side::trailing, rect(1166, 8, 300, 200), 26, false}},
        {"a row at the bottom of the screen",
         rect(760, 580, 400, 500),
         rect(0, 480, 400, 20),
         {300, 52},
         screen,
         {Side::trailing, rect(1166, 1020, 300, 52), 26, false}},
        {"a fractional popup origin gives whole points",
         rect(759.6, 290.3, 400, 500),
         rect(0, 100.4, 400, 40),
         {300, 200},
         screen,
         {Side::trailing, rect(1166, 311, 300, 200), 99.7, false}},
    };
    for (const auto& c : cases) {
        const auto placement = PopupHoverSidePlacement::compute(c.popup, c.row, c.callout, c.visible);
        EXPECT_EQ(placement.side, c.expected.side) << c.name;
        EXPECT_EQ(placement.frame, c.expected.frame) << c.name;
        // Compared with a tolerance because fractional origins leave rounding errors in the sum.
        EXPECT_NEAR(placement.arrowTipOffsetFromTop, c.expected.arrowTipOffsetFromTop, 1e-9) << c.name;
        EXPECT_EQ(placement.overlapsPopup, c.expected.overlapsPopup) << c.name;
    }
}

TEST(HoverCardPlacement, TwoScreensUseTheVisibleFrameOfThePopupsScreen) {
    // A second screen right of the first, its top 200 points lower.
    const PopupRect left = rect(0, 0, 1920, 1080);
    // To the left of this popup there is desktop, but no room within its own visible frame, so
    // that side does not count.
    const PopupRect right = rect(1920, 200, 1280, 1024);
    // The popup at the right screen's left edge: the card goes right, inside that screen.
    const auto onRight =
        PopupHoverSidePlacement::compute(rect(1920, 200, 400, 500), rect(0, 10, 400, 40), {300, 200}, right);
    EXPECT_EQ(onRight.side, Side::trailing);
    EXPECT_EQ(onRight.frame, rect(2326, 208, 300, 200)) << "clamped 8 below the right screen's top, not the left's";
    // The row's middle is at 230, only 22 below the clamped top of 208, so the arrow is raised to
    // its minimum of 26.
    EXPECT_EQ(onRight.arrowTipOffsetFromTop, 26);
    // The popup at the left screen's right edge: the card goes left, never onto the other screen.
    const auto onLeft =
        PopupHoverSidePlacement::compute(rect(1520, 300, 400, 500), rect(0, 10, 400, 40), {300, 200}, left);
    EXPECT_EQ(onLeft.side, Side::leading);
    EXPECT_EQ(onLeft.frame.maxX(), 1514);
}

TEST(CalloutBubbleShape, ArrowAndBodyGeometry) {
    // The arrow takes 10 of the width of 200, leaving a body of 190, and reaches 8 above and below
    // its tip at 50. The 14 is the corner radius.
    SideCalloutBubbleShape shape{Edge::trailing, 50, 14, 10, 8, 0};
    auto outline = shape.path(rect(0, 0, 200, 100));
    ASSERT_FALSE(outline.isEmpty);
    EXPECT_EQ(outline.body, rect(0, 0, 190, 100));
    // Reading an empty optional is undefined, so the test must stop here if there is no arrow.
    ASSERT_TRUE(outline.arrow.has_value());
    EXPECT_EQ((*outline.arrow)[0], (PopupPoint{190, 42}));
    EXPECT_EQ((*outline.arrow)[1], (PopupPoint{200, 50}));
    EXPECT_EQ((*outline.arrow)[2], (PopupPoint{190, 58}));
    EXPECT_EQ(outline.elements.back().kind, SideCalloutBubbleShape::Element::Kind::close);

    shape.arrowTipOffsetFromTop = 5;
    outline = shape.path(rect(0, 0, 200, 100));
    EXPECT_EQ((*outline.arrow)[1].y, 24) << "raised to 14 + 8 + 2";

    // The tip cannot go above 24, and at a height of 40 that leaves 16 below it, less than the 8
    // and 14 needed for half the arrow and the corner. The body still gives up the arrow's 10.
    outline = shape.path(rect(0, 0, 200, 40));
    EXPECT_FALSE(outline.isEmpty);
    EXPECT_FALSE(outline.arrow.has_value()) << "too short for an arrow: a plain rounded body";
    EXPECT_EQ(outline.body, rect(0, 0, 190, 40));

    // A width of 8 is less than the arrow's length, so nothing is left for a body.
    EXPECT_TRUE(shape.path(rect(0, 0, 8, 100)).isEmpty);

    // Puts back the tip that was moved to 5 above; the checks below expect it at 50.
    shape.arrowTipOffsetFromTop = 50;
    // The inset moves each side in by 0.5 and reduces the radius by the same amount, while the tip
    // keeps its height.
    const auto inset = shape.inset(0.5).path(rect(0, 0, 200, 100));
    EXPECT_EQ(inset.body, rect(0.5, 0.5, 189, 99));
    EXPECT_EQ(inset.radius, 13.5);
    EXPECT_EQ((*inset.arrow)[1], (PopupPoint{199.5, 50}));

    const SideCalloutBubbleShape leading{Edge::leading, 50, 14, 10, 8, 0};
    const auto mirrored = leading.path(rect(0, 0, 200, 100));
    EXPECT_EQ(mirrored.body.minX(), 10);
    EXPECT_EQ((*mirrored.arrow)[1], (PopupPoint{0, 50}));
}

TEST(BoundedCardHeight, ClampsAndTakesRoomFromTheLowestPriorityFirst) {
    // The values are the width, the least height and the greatest height. Each section below gives
    // its height, its minimum, its priority and whether it is fixed; the two numbers after the
    // sections are the spacing between them and the padding at top and bottom.
    const BoundedCardHeightLayout layout{328, 52, 300};
    // Without sections only the padding of 28 remains, which is raised to the least height.
    EXPECT_EQ(layout.layout({}, 8, 14).size, (PopupSize{328, 52}));
    EXPECT_EQ(layout.layout({{20, 0, 0, false}}, 8, 0).size.height, 52);

    const auto tall = layout.layout({{800, 0, 0, false}}, 8, 0);
    EXPECT_EQ(tall.size.height, 300);
    EXPECT_EQ(tall.heights, (std::vector<double>{300}));

    // Header (fixed), body (shrinks), divider, footer (fixed): 14 + 30 + 8 + 400 + 8 + 1 + 8 + 40 + 14 = 523.
    const auto card = layout.layout({{30, 0, 2, true}, {400, 16, 0, false}, {1, 0, 2, false}, {40, 0, 2, true}}, 8, 14);
    EXPECT_EQ(card.size.height, 300);
    // The excess is 523 - 300 = 223, and the body, with the lowest priority, gives all of it: 400
    // - 223 = 177, still above its minimum of 16.
    EXPECT_EQ(card.heights, (std::vector<double>{30, 177, 1, 40}));

    // A section that cannot shrink below its minimum passes the rest on to the next priority.
    const auto twoLevels = layout.layout({{30, 0, 2, true}, {100, 90, 0, false}, {300, 40, 1, false}}, 8, 14);
    // The sections need 474, which is 174 too many. The second can give only 10 before it reaches
    // 90, so the third gives the other 164 and ends at 136.
    EXPECT_EQ(twoLevels.heights, (std::vector<double>{30, 90, 136}));
    EXPECT_EQ(twoLevels.size.height, 300);
}

} // namespace
} // namespace velmora::testing
