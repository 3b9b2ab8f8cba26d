// Where the clip list scrolls after the view model's selection signal, and
// which moves the screen reader hears.

#include "app/popup/list/ClipboardItemsListScrolling.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::testing {
namespace {

using Scrolling = ClipboardItemsListScrolling;
using Anchor = Scrolling::Anchor;
using Target = Scrolling::Target;

// A snapshot holds the selected index, then a number that rises when the popup shows and one that
// rises when it hides. A render adds the row count and whether the menu is open.
TEST(ListScrollingTest, EachTriggerScrollsWithTheAnchorRuleUnlessTheMenuIsOpenOrTheIndexIsOutside) {
    struct Case {
        const char* name;
        Scrolling::SelectionSnapshot before;
        Scrolling::Render render;
        std::vector<Target> scrolls;
    };
    // A showing scrolls to the top first. Going from {0, 1, 2} to {5, 2, 2} then gives row 5
    // twice, once for the moved index and once for the showing; from {5, 1, 2} the index is
    // unchanged and row 5 comes once.
    const std::vector<Case> cases = {
        {"nothing changed", {3, 1, 1}, {{3, 1, 1}, 10, false}, {}},
        {"arrow down", {3, 1, 1}, {{4, 1, 1}, 10, false}, {{4, Anchor::nearest}}},
        {"back to the first row: centred, the list's top", {3, 1, 1}, {{0, 1, 1}, 10, false}, {{0, Anchor::center}}},
        {"wrap down from the last row", {9, 1, 1}, {{0, 1, 1}, 10, false}, {{0, Anchor::center}}},
        {"wrap up from the first row", {0, 1, 1}, {{9, 1, 1}, 10, false}, {{9, Anchor::nearest}}},
        {"selection moves while the menu is open", {3, 1, 1}, {{4, 1, 1}, 10, true}, {}},
        {"selection outside the list", {3, 1, 1}, {{10, 1, 1}, 10, false}, {}},
        {"negative selection", {3, 1, 1}, {{-1, 1, 1}, 10, false}, {}},
        {"popup hid: back to the top", {3, 1, 1}, {{3, 1, 2}, 10, false}, {{0, Anchor::center}}},
        {"popup hid with nothing shown", {0, 1, 1}, {{0, 1, 2}, 0, false}, {}},
        {"popup hid while the menu is open still resets", {3, 1, 1}, {{3, 1, 2}, 10, true}, {{0, Anchor::center}}},
        {"popup showed at its opening selection: the list's top first", {0, 1, 2}, {{5, 2, 2}, 10, false},
         {{0, Anchor::center}, {5, Anchor::nearest}, {5, Anchor::nearest}}},
        {"popup showed at the row it was left on: the list's top first", {5, 1, 2}, {{5, 2, 2}, 10, false},
         {{0, Anchor::center}, {5, Anchor::nearest}}},
        {"popup showed at the first row", {0, 1, 2}, {{0, 2, 2}, 10, false}, {{0, Anchor::center}}},
        {"popup showed with the menu open", {0, 1, 2}, {{0, 2, 2}, 10, true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scrolling scrolling;
        scrolling.appeared();
        // Sets the starting snapshot with the menu closed. Its own scrolls are ignored, so only
        // the second render is judged.
        scrolling.render({c.before, c.render.count, false});
        EXPECT_EQ(scrolling.render(c.render).scrolls, c.scrolls);
        // The snapshot advances even when nothing scrolled, as with the menu open, so that change
        // is not taken up again later.
        EXPECT_EQ(scrolling.lastSnapshot(), c.render.snapshot);
    }
}

// Scrolling waits for appeared(), but a selection change is reported before it. The same holds for
// a rename target: row 4 gives no scroll before and a nearest scroll after, and a cleared target
// never gives one here.
TEST(ListScrollingTest, NothingScrollsBeforeTheListAppearedYetSelectionChangesAreStillSeen) {
    Scrolling scrolling;
    const auto outcome = scrolling.render({{4, 1, 1}, 10, false});
    EXPECT_TRUE(outcome.scrolls.empty());
    EXPECT_TRUE(outcome.selectionChanged);
    EXPECT_FALSE(scrolling.renameTargetChanged(4).has_value());
    scrolling.appeared();
    EXPECT_EQ(scrolling.renameTargetChanged(4), (Target{4, Anchor::nearest}));
    EXPECT_FALSE(scrolling.renameTargetChanged(std::nullopt).has_value());
}

} // namespace
} // namespace velmora::testing
