/*
 * Checks two plain value types used by the settings window: a tab history and the arithmetic that
 * sizes and places the window. The history is a stack with an index into it. Visits change the
 * stack, while Back and Forward only move the index past tabs missing from the set passed on each
 * call. The sizing functions take a screen or rectangles and return a new value, or nothing when
 * no change is needed, so no real window is opened here.
 */
#include "app/settings/SettingsNavigationHistory.hpp"
#include "app/settings/SettingsWindowSizing.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Tab = SettingsTab;
// Passing the full set hides no tab, so a test that uses it sees the cursor moves alone.
const SettingsNavigationHistory::TabSet everyTab{allSettingsTabs.begin(), allSettingsTabs.end()};

TEST(SettingsNavigationHistoryTest, ANewHistoryGoesNowhere) {
    auto history = SettingsNavigationHistory::startingAt(Tab::general);
    EXPECT_FALSE(history.canGoBack(everyTab));
    EXPECT_FALSE(history.canGoForward(everyTab));
    EXPECT_EQ(history.back(everyTab), std::nullopt);
    EXPECT_EQ(history.forward(everyTab), std::nullopt);
    // A refused move must leave the stack and the index untouched, not just return nothing.
    EXPECT_EQ(history, SettingsNavigationHistory::startingAt(Tab::general));
}

TEST(SettingsNavigationHistoryTest, BackAndForwardMoveTheCursorAndAVisitDropsWhatLiesAhead) {
    auto history = SettingsNavigationHistory::startingAt(Tab::general);
    history.visit(Tab::hotkeys);
    history.visit(Tab::security);
    EXPECT_EQ(history, (SettingsNavigationHistory{{Tab::general, Tab::hotkeys, Tab::security}, 2}));

    EXPECT_EQ(history.back(everyTab), Tab::hotkeys);
    EXPECT_EQ(history.index, 1);
    history.visit(Tab::hotkeys); // selecting the tab Back returned adds nothing
    // The size is still three because visiting the tab under the cursor does not cut off Security,
    // which the Forward below needs.
    EXPECT_EQ(history.stack.size(), 3u);
    EXPECT_EQ(history.forward(everyTab), Tab::security);
    EXPECT_EQ(history.index, 2);

    // The cursor goes from 2 back to 1, on Hotkeys. Visiting Privacy then drops Security from
    // position 2 and takes its place, so the index is 2 again.
    history.back(everyTab);
    history.visit(Tab::privacy);
    EXPECT_EQ(history, (SettingsNavigationHistory{{Tab::general, Tab::hotkeys, Tab::privacy}, 2}));
    EXPECT_FALSE(history.canGoForward(everyTab));

    // Going back by picking an earlier tab appends it again.
    auto picked = SettingsNavigationHistory::startingAt(Tab::general);
    // A tab may stand in the stack more than once, since only a visit to the current tab is
    // ignored.
    picked.visit(Tab::hotkeys);
    picked.visit(Tab::general);
    EXPECT_EQ(picked, (SettingsNavigationHistory{{Tab::general, Tab::hotkeys, Tab::general}, 2}));
}

TEST(SettingsNavigationHistoryTest, TabsOutsideTheVisibleSetAreSkippedButKept) {
    auto withoutEnterprise = everyTab;
    withoutEnterprise.erase(Tab::enterprise);

    // The cursor starts on Storage at 2. Back passes the hidden Enterprise at 1 and lands on 0,
    // and Forward passes it again on the way to 2. The entry stays in the stack, so it can be
    // reached again once its tab is visible.
    SettingsNavigationHistory history{{Tab::general, Tab::enterprise, Tab::storage}, 2};
    EXPECT_EQ(history.back(withoutEnterprise), Tab::general);
    EXPECT_EQ(history.index, 0);
    EXPECT_EQ(history.forward(withoutEnterprise), Tab::storage);
    EXPECT_EQ(history.index, 2);
    EXPECT_EQ(history.stack.size(), 3u);

    // Only a hidden tab lies behind the cursor, so Back has no target and must not leave the index
    // on the hidden entry at 0.
    SettingsNavigationHistory onlyHidden{{Tab::enterprise, Tab::storage}, 1};
    EXPECT_FALSE(onlyHidden.canGoBack(withoutEnterprise));
    EXPECT_EQ(onlyHidden.back(withoutEnterprise), std::nullopt);
    EXPECT_EQ(onlyHidden.index, 1);

    SettingsNavigationHistory middle{{Tab::general, Tab::hotkeys, Tab::about}, 1};
    // An empty set hides even the current tab, and the index still stays put.
    EXPECT_FALSE(middle.canGoBack({}));
    EXPECT_FALSE(middle.canGoForward({}));
    EXPECT_EQ(middle.back({}), std::nullopt);
    EXPECT_EQ(middle.forward({}), std::nullopt);
    EXPECT_EQ(middle.index, 1);
}

TEST(SettingsWindowFitTest, ContentFollowsTheScreen) {
    struct Case {
        int usableWidth, usableHeight, chromeHeight;
        int width, height;
    };
    // The height is the usable height less the chrome, held between 350 and 760: 600 - 52 gives
    // 548, while 300 - 52 gives 248 and is raised to 350. The width is 900 or the usable width,
    // whichever is smaller.
    const Case cases[] = {
        {1920, 900, 52, 900, 760},  // the upper bound
        {1920, 600, 52, 900, 548},
        {1920, 300, 52, 900, 350},  // the lower bound: the window may reach past the usable area
        {1920, 812, 52, 900, 760},
        {1920, 811, 52, 900, 759},
        {800, 1000, 30, 800, 760},  // a narrow screen brings the width down so nothing lies past its edge
        {900, 700, 0, 900, 700},
    };
    for (const auto& c : cases) {
        const auto size = SettingsWindowFit::fitted({c.usableWidth, c.usableHeight, 0, c.chromeHeight});
        EXPECT_EQ(size, (SettingsWindowFit::Size{c.width, c.height})) << c.usableWidth << "x" << c.usableHeight;
    }
}

TEST(SettingsWindowFitTest, RefitChangesOnlyWhatDiffers) {
    // A default size equals the upper bounds, so a large screen has nothing to change.
    const SettingsWindowFit::Size start{};
    EXPECT_EQ(start, (SettingsWindowFit::Size{900, 760}));
    EXPECT_EQ(SettingsWindowFit::refit(std::nullopt, start), std::nullopt) << "no screen: the height stays";
    EXPECT_EQ(SettingsWindowFit::refit(SettingsWindowFit::Screen{1920, 1080, 0, 52}, start), std::nullopt)
        << "an equal size stores nothing";
    const auto small = SettingsWindowFit::refit(SettingsWindowFit::Screen{1280, 600, 0, 52}, start);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->height, 548);
    // The shrunken size goes in as the current one. 1080 - 52 is 1028, capped at 760, so the
    // window grows back on a larger screen.
    const auto back = SettingsWindowFit::refit(SettingsWindowFit::Screen{1920, 1080, 0, 52}, *small);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->height, 760);
}

TEST(SettingsWindowFitTest, TheWindowOpensCentredAndStaysWithinTheUsableArea) {
    using Rect = SettingsWindowFit::Rect;
    using Point = SettingsWindowFit::Point;
    // A 1600x1000 screen whose tray panel takes the top 30 pixels.
    const Rect usable{0, 30, 1600, 970};
    // Half the spare room is added to the origin of the usable area: x is (1600 - 902) / 2 = 349
    // and y is 30 + (970 - 786) / 2 = 122. On the second screen x is 1600 + 189 = 1789, so
    // dropping the origin would put the window on the wrong screen.
    EXPECT_EQ(SettingsWindowFit::centred(Rect{0, 0, 902, 786}, usable), (Point{349, 122}));
    // A second screen to the right of the first.
    EXPECT_EQ(SettingsWindowFit::centred(Rect{0, 0, 902, 786}, Rect{1600, 0, 1280, 1024}), (Point{1789, 119}));

    struct Case {
        const char* name;
        Rect frame;
        std::optional<Point> kept;
    };
    // The far edges give the largest allowed origin: 1600 - 902 = 698 across and 1000 - 786 = 214
    // down. For the 1200 high frame that limit is -200, above the area, so the top edge at 30 has
    // to win over the bottom one.
    const Case cases[] = {
        {"inside: left where it is", {100, 60, 902, 786}, std::nullopt},
        {"past the right edge", {700, 60, 902, 786}, Point{698, 60}},
        {"under the tray panel", {100, 0, 902, 786}, Point{100, 30}},
        {"past the bottom", {100, 500, 902, 786}, Point{100, 214}},
        {"off the top-left corner", {-50, -20, 902, 786}, Point{0, 30}},
        {"taller than the area: the title bar stays on it", {100, 300, 902, 1200}, Point{100, 30}},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsWindowFit::keptOnScreen(c.frame, usable), c.kept) << c.name;
    // An empty area gives no position to move to, so the frame is left alone instead of being
    // pulled to the origin.
    EXPECT_EQ(SettingsWindowFit::keptOnScreen(Rect{700, 60, 902, 786}, Rect{}), std::nullopt) << "no usable area";
}

} // namespace
} // namespace velmora
