/*
 * Checks the arithmetic behind the popup panel's place and size: rewriting a saved frame text,
 * pulling a frame back onto a screen, and working out where the closed popup would stand.
 * Coordinates are y-up, so y is a frame's bottom edge and its top edge is y plus height. The
 * static functions get frames and screens as arguments, while the remembered closed width and
 * origin live in a PopupPanelGeometry object. That width has to be recorded before a presentation
 * can update the origin.
 */
#include "app/popup/window/PopupPanelGeometry.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

using Point = PopupPanelGeometry::Point;
using Rect = PopupPanelGeometry::Rect;
using Screen = PopupPanelGeometry::ScreenGeometry;

// A 1440 x 900 screen with a 25-point bar along its top, and a second screen to its right.
const Screen mainScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
// The visible frame runs from y 40 to y 1080, so here the reserved strip lies along the bottom,
// not the top.
const Screen rightScreen{{1440, 0, 1920, 1080}, {1440, 40, 1920, 1040}};

struct NarrowingCase {
    const char* saved;
    // No value means that the saved text is not to be rewritten.
    std::optional<std::string> expected;
};

TEST(PopupPanelGeometryTest, NarrowsOnlyFramesSavedAtAnOldDefaultWidth) {
    const NarrowingCase cases[] = {
        {"100 200 725 754 0 0 1440 875", "100 200 360 594 0 0 1440 875"},
        {"100 200 600 754 0 0 1440 875", "100 200 360 594 0 0 1440 875"},
        {"100 200 600 500 0 0 1440 875", "100 200 360 500 0 0 1440 875"},
        {"100 200 724.6 754 0 0 1440 875", "100 200 360 594 0 0 1440 875"},
        {"100 200 725 754.4 0 0 1440 875", "100 200 360 594 0 0 1440 875"},
        {"100 200 724.4 754 0 0 1440 875", std::nullopt},
        {"100 200 800 754 0 0 1440 875", std::nullopt},
        {"100 200 725", std::nullopt},
        {"100 200 wide 754 0 0 1440 875", std::nullopt},
        {"100 200 725 tall 0 0 1440 875", std::nullopt},
        {"", std::nullopt},
        // Runs of spaces are dropped; every other number keeps its text.
        {"  100.50  200 600 754 0 0 1440 875 ", "100.50 200 360 594 0 0 1440 875"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopupPanelGeometry::narrowedFrameDescriptor(c.saved), c.expected) << c.saved;
    }
}

// The flag is what makes the migration run once. After it is set, a saved width of 725 is taken as
// the user's own choice and is no longer narrowed.
TEST(PopupPanelGeometryTest, MigratesTheSavedFrameOnceAndAlwaysSetsTheFlag) {
    const std::string frameKey = "NSWindow Frame VelmoraClipboardPopup";
    const std::string flagKey = "VelmoraClipboardPopup.narrowDefaultCLIP1590";
    EXPECT_EQ(PopupPanelGeometry::savedFrameKey("VelmoraClipboardPopup"), frameKey);
    EXPECT_EQ(PopupPanelGeometry::narrowDefaultFlagKey("VelmoraClipboardPopup"), flagKey);

    auto defaults = UserDefaults::makeInMemory({{frameKey, DefaultsValue("100 200 725 754 0 0 1440 875")}});
    PopupPanelGeometry::moveSavedFrameToNarrowDefault("VelmoraClipboardPopup", *defaults);
    EXPECT_EQ(defaults->stringForKey(frameKey), "100 200 360 594 0 0 1440 875");
    EXPECT_TRUE(defaults->boolForKey(flagKey));

    // The user widens the popup to the old width again: later launches leave it alone.
    defaults->set(frameKey, DefaultsValue("100 200 725 754 0 0 1440 875"));
    PopupPanelGeometry::moveSavedFrameToNarrowDefault("VelmoraClipboardPopup", *defaults);
    EXPECT_EQ(defaults->stringForKey(frameKey), "100 200 725 754 0 0 1440 875");

    // The first text has too few numbers and the second has a width that is no number. Both stay
    // as they were saved, and the flag still goes up.
    for (const char* malformed : {"1 2 3", "1 2 x 754"}) {
        auto other = UserDefaults::makeInMemory({{frameKey, DefaultsValue(malformed)}});
        PopupPanelGeometry::moveSavedFrameToNarrowDefault("VelmoraClipboardPopup", *other);
        EXPECT_EQ(other->stringForKey(frameKey), malformed);
        EXPECT_TRUE(other->boolForKey(flagKey)) << malformed;
    }

    // With no saved frame the flag is set, but no frame entry is created.
    auto empty = UserDefaults::makeInMemory();
    PopupPanelGeometry::moveSavedFrameToNarrowDefault("VelmoraClipboardPopup", *empty);
    EXPECT_TRUE(empty->boolForKey(flagKey));
    EXPECT_FALSE(empty->objectForKey(frameKey).has_value());
}

// The text holds the frame followed by its screen's frame, and parsing hands back just the first
// four numbers. A zero or negative width is refused, and so is 3e999, which is beyond the range of
// a double.
TEST(PopupPanelGeometryTest, SavedFrameTextRoundTripsAndRejectsWhatIsNoFrame) {
    const std::string text = PopupPanelGeometry::savedFrameDescriptor({100, 200.5, 360, 594}, mainScreen.frame);
    EXPECT_EQ(text, "100 200.5 360 594 0 0 1440 900");
    EXPECT_EQ(PopupPanelGeometry::parseSavedFrameDescriptor(text), (Rect{100, 200.5, 360, 594}));
    for (const char* bad : {"", "1 2 3", "1 2 0 594", "1 2 -360 594", "a b c d", "1 2 3e999 4"}) {
        EXPECT_FALSE(PopupPanelGeometry::parseSavedFrameDescriptor(bad).has_value()) << bad;
    }
}

struct OnScreenCase {
    const char* name;
    Rect frame;
    Point expected;
};

// A frame that fits may go no further right than 1440 - 360 = 1080 and no higher than 875 - 594 =
// 281. One that is too large cannot respect both opposite edges, so the left and top edges win: a
// height of 1000 gives y = 875 - 1000 = -125.
TEST(PopupPanelGeometryTest, OnScreenOriginKeepsTheFrameInsideTheVisibleFrame) {
    const Rect visible{0, 0, 1440, 875};
    const OnScreenCase cases[] = {
        {"inside stays", {100, 100, 360, 594}, {100, 100}},
        {"past the right edge", {1300, 100, 360, 594}, {1080, 100}},
        {"past the left edge", {-50, 100, 360, 594}, {0, 100}},
        {"below the bottom", {100, -40, 360, 594}, {100, 0}},
        {"above the top", {100, 500, 360, 594}, {100, 281}},
        {"taller: top aligned", {100, 100, 360, 1000}, {100, -125}},
        {"wider: left aligned", {300, 100, 1600, 594}, {0, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopupPanelGeometry::onScreenOrigin(c.frame, visible), c.expected) << c.name;
    }
    // A panel 700 tall on a visible frame 600 tall hangs below it, its top at the top.
    EXPECT_EQ(PopupPanelGeometry::onScreenOrigin({10, 10, 300, 700}, {0, 50, 800, 600}), (Point{10, -50}));
}

TEST(PopupPanelGeometryTest, AfterADragThePanelGoesToThePointersScreenElseTheFallbackElseOneItMeets) {
    // The frame at x 1200 reaches to 1560 and so meets both screens. Which screen is chosen
    // therefore shows in the result: 1440 is the second screen's left edge, and 1440 - 360 = 1080
    // is the furthest right it may stand on the first.
    const std::vector<Screen> screens{mainScreen, rightScreen};
    // Mostly over the first screen, but the drag ended on the second: the second's visible frame.
    EXPECT_EQ(PopupPanelGeometry::onScreenOriginAfterDrag({1200, 100, 360, 594}, Point{1500, 300}, screens, mainScreen),
              (Point{1440, 100}));
    // The pointer on no screen: the fallback screen.
    EXPECT_EQ(PopupPanelGeometry::onScreenOriginAfterDrag({1200, 100, 360, 594}, Point{-500, -500}, screens, rightScreen),
              (Point{1440, 100}));
    // No fallback: the first screen the frame meets.
    EXPECT_EQ(PopupPanelGeometry::onScreenOriginAfterDrag({1200, 100, 360, 594}, std::nullopt, screens, std::nullopt),
              (Point{1080, 100}));
    // This frame spans 3300 to 3660 and meets just the second screen, whose right edge is 1440 +
    // 1920 = 3360, so x becomes 3360 - 360 = 3000.
    EXPECT_EQ(PopupPanelGeometry::onScreenOriginAfterDrag({3300, 100, 360, 594}, std::nullopt, screens, std::nullopt),
              (Point{3000, 100}));
    // On no screen at all: it stays where it is.
    EXPECT_EQ(PopupPanelGeometry::onScreenOriginAfterDrag({9000, 9000, 360, 594}, Point{-1, -1}, screens, std::nullopt),
              std::nullopt);
    EXPECT_EQ(PopupPanelGeometry::onScreenOriginAfterDrag({0, 0, 360, 594}, std::nullopt, {}, std::nullopt),
              std::nullopt);
}

// The closed popup is centred on the anchor with the remembered width, not the open 725: x = 700 -
// 360 / 2 = 520. Its top hangs below the anchor by the gap, so y is 700 - 4 - 594 = 102, or 86
// with the gap of 20.
TEST(PopupPanelGeometryTest, PresentationWithThePaneOpenRemembersWhereAClosedPopupWouldStand) {
    const std::vector<Screen> screens{mainScreen};
    PopupPanelGeometry panel;
    panel.closedWidthBeforeDetailPane = 360;

    // From the status item (gap 4) and from the hotkey at the mouse (gap 20).
    panel.updateClosedAnchorOriginOnPresentation({400, 50, 725, 594}, {700, 700}, true, screens);
    EXPECT_EQ(panel.closedOriginBeforeDetailPane, (Point{520, 102}));
    panel.updateClosedAnchorOriginOnPresentation({400, 50, 725, 594}, {700, 700}, false, screens);
    EXPECT_EQ(panel.closedOriginBeforeDetailPane, (Point{520, 86}));

    // Clamped into the visible frame near its corner.
    panel.updateClosedAnchorOriginOnPresentation({400, 50, 725, 594}, {1430, 890}, true, screens);
    // Unclamped this would be x = 1430 - 180 = 1250 and y = 890 - 4 - 594 = 292, both beyond the
    // limits of 1080 and 281.
    EXPECT_EQ(panel.closedOriginBeforeDetailPane, (Point{1080, 281}));

    // No screens: centred under the anchor, unclamped.
    panel.updateClosedAnchorOriginOnPresentation({400, 50, 725, 594}, {700, 700}, false, {});
    EXPECT_EQ(panel.closedOriginBeforeDetailPane, (Point{520, 86}));
    panel.updateClosedAnchorOriginOnPresentation({400, 50, 725, 594}, {100, 100}, false, {});
    EXPECT_EQ(panel.closedOriginBeforeDetailPane, (Point{-80, -514}));
}

TEST(PopupPanelGeometryTest, PresentationLeavesTheOriginAloneWhileThePaneIsClosedOrNothingWasRecorded) {
    PopupPanelGeometry panel;
    // No closed width is recorded yet, so there is nothing to centre and the origin stays empty.
    panel.updateClosedAnchorOriginOnPresentation({400, 50, 725, 594}, {700, 700}, true, {mainScreen});
    EXPECT_FALSE(panel.closedOriginBeforeDetailPane.has_value());

    panel.closedWidthBeforeDetailPane = 360;
    panel.closedOriginBeforeDetailPane = Point{5, 5};
    // A width of 360.4 is close enough to the remembered 360 for the pane to count as closed, so
    // the origin is not worked out again.
    panel.updateClosedAnchorOriginOnPresentation({400, 50, 360.4, 594}, {700, 700}, true, {mainScreen});
    EXPECT_EQ(panel.closedOriginBeforeDetailPane, (Point{5, 5}));

    panel.noteUserDragged();
    EXPECT_FALSE(panel.closedOriginBeforeDetailPane.has_value());
    panel.closedOriginBeforeDetailPane = Point{5, 5};
    // Clearing drops the origin alone; the remembered width must survive it.
    panel.clearSavedOriginBeforeDetailPane();
    EXPECT_FALSE(panel.closedOriginBeforeDetailPane.has_value());
    EXPECT_EQ(panel.closedWidthBeforeDetailPane, 360);
}

// The minimum wins over the screen's limit: a width of 360 is cut to 300 and raised to 340, a
// height of 594 is cut to 280 and raised to 320. Top alignment as in onScreenOrigin would give y =
// 280 - 320 = -40, but here y stays at 0.
TEST(PopupPanelGeometryTest, PresentationFrameClampsTheSizeToTheScreenAndTheMinimum) {
    const Screen small{{0, 0, 300, 300}, {0, 0, 300, 280}};
    // Never below 340 x 320, even on a smaller screen; kept at the visible frame's bottom left.
    EXPECT_EQ(PopupPanelGeometry::presentationFrame({360, 594}, {150, 150}, false, {small}), (Rect{0, 0, 340, 320}));
    EXPECT_EQ(PopupPanelGeometry::presentationFrame({2000, 2000}, {700, 700}, false, {mainScreen}),
              (Rect{0, 0, 1440, 875}));
}

} // namespace
} // namespace velmora
