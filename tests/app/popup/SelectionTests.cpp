#include "app/popup/PopupSelection.hpp"

#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

std::vector<VelmoraItem> selectionTestRows(const std::vector<std::string>& ids) {
    std::vector<VelmoraItem> rows;
    double timestamp = 100;
    for (const std::string& id : ids) rows.push_back(clip(id, timestamp--));
    return rows;
}

// The selection over rows the test rebuilds by hand, with a host that
// records each move it hears of as "the clip left>the clip now selected".
class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() : selection(rows, host()) {}

    PopupSelection::Host host() {
        PopupSelection::Host made;
        made.selectedClipChanged = [this](const std::optional<std::string>& previous) {
            moves.push_back(previous.value_or("none") + ">" + selection.selectedItemID().value_or("none"));
        };
        made.extendingBlocked = [this] { return blocked; };
        return made;
    }

    void rebuild(const std::vector<std::string>& ids) {
        rows = selectionTestRows(ids);
        selection.followRows();
    }

    std::vector<VelmoraItem> rows;
    bool blocked = false;
    std::vector<std::string> moves;
    PopupSelection selection;
};

TEST_F(SelectionTest, TheSelectionFollowsItsClipThroughRebuildsAndTheHostHearsEveryMove) {
    rebuild({"a", "b", "c"});
    selection.setSelectedIndex(1);
    EXPECT_EQ(moves, (std::vector<std::string>{"none>a", "a>b"}));

    // b moves to the top and the selection goes with it; then b is gone and
    // the clip now on its row is selected.
    moves.clear();
    rebuild({"b", "c", "a"});
    EXPECT_EQ(selection.selectedIndex(), 0);
    rebuild({"c", "a"});
    EXPECT_EQ(selection.selectedIndex(), 0);
    EXPECT_EQ(moves, (std::vector<std::string>{"b>b", "b>c"}));

    // Past the end of a shorter list the last row is taken; an empty list selects no clip.
    selection.setSelectedIndex(1);
    moves.clear();
    rebuild({"x"});
    EXPECT_EQ(selection.selectedIndex(), 0);
    rebuild({});
    EXPECT_EQ(moves, (std::vector<std::string>{"a>x", "x>none"}));
    EXPECT_FALSE(selection.canSelectCurrent());
}

TEST_F(SelectionTest, ARebuildKeepsOnlyTheListedClipsOfTheMultiSelection) {
    rebuild({"a", "b", "c"});
    selection.setMultiSelection({"a", "c", "hidden"});
    rebuild({"c", "b"});
    EXPECT_EQ(selection.multiSelectedItemIDs.get(), (std::set<std::string>{"c"}));
    EXPECT_EQ(PopupSelection::openSelectionIndex(rows, std::string("b")), 1);
}

TEST_F(SelectionTest, ShiftArrowsExtendFromTheFocusedClipUnlessAnotherPartHoldsTheKeys) {
    rebuild({"a", "b", "c"});

    blocked = true;
    selection.extendSelectionDown();
    EXPECT_EQ(selection.selectedIndex(), 0);
    EXPECT_TRUE(selection.multiSelectedItemIDs.get().empty());

    blocked = false;
    selection.extendSelectionDown();
    selection.extendSelectionDown();
    EXPECT_EQ(selection.selectedIndex(), 2);
    EXPECT_EQ(selection.multiSelectedItemIDs.get(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(selection.selectedItemsInDisplayOrder().size(), 3u);
}

} // namespace
} // namespace velmora::testing
