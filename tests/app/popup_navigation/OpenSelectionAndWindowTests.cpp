/*
 * Fixes which clip the popup highlights when it opens, how long that highlight follows new copies,
 * how pinned clips are ordered and when a grown window falls back to its base. Two tables call
 * static functions on hand-made lists with no model; the other tests drive the fixture's model
 * through showings, copies and searches. In the helper calls the number after an id is the clip's
 * time, which decides what counts as newest.
 */
#include "tests/app/popup_navigation/NavigationFixture.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/popup/PopupSelection.hpp"

namespace velmora::testing {
namespace {

class OpenSelectionTests : public NavigationFixture {};

TEST(OpenSelectionIndex, TheLastCopyElseTheNewestCapturedClip) {
    struct Case {
        const char* name;
        std::vector<VelmoraItem> items;
        std::optional<std::string> lastCopied;
        std::optional<int> index;
    };
    // Indexes refer to the list as given, which need not be in time order: old at 3 and new at 9
    // give 1. A snippet can win as the last copy but not as the newest, so s at 20 loses to new at
    // 9 and the result is 2.
    const std::vector<Case> cases = {
        {"an empty list", {}, "a", std::nullopt},
        {"the last copy even below a newer clip", {clip("new", 9), clip("a", 5)}, "a", 1},
        {"the last copy when it is a snippet", {clip("new", 9), snippet("s", 5)}, "s", 1},
        {"a last copy not listed: the newest captured clip", {clip("old", 3), clip("new", 9)}, "gone", 1},
        {"no last copy: the newest captured clip", {clip("old", 3), clip("new", 9)}, std::nullopt, 1},
        {"newer snippets are passed over", {snippet("s", 20), clip("old", 3), clip("new", 9)}, std::nullopt, 2},
        {"a tie goes to the higher row", {clip("x", 9), clip("y", 9)}, std::nullopt, 0},
        {"only snippets: the top row", {snippet("s", 2), snippet("t", 9)}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopupSelection::openSelectionIndex(c.items, c.lastCopied), c.index) << c.name;
    }
}

TEST_F(OpenSelectionTests, AShowingSelectsTheNewestCapturedClipWhenTheLastCopyIsGone) {
    start({snippet("s", 20), clip("a", 9), clip("b", 8)});
    manager->recordLastCopiedItem("gone");
    // Starts on row 2 so that the showing has to move the highlight: the last copy is not listed,
    // s at 20 is passed over as a snippet, and a at 9 beats b at 8.
    model->selection().setSelectedIndex(2);
    show();
    EXPECT_EQ(model->selection().selectedIndex(), 1);
    EXPECT_EQ(model->selection().selectedItemID(), "a");

    start({});
    show();
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(model->selection().selectedItemID(), std::nullopt) << "an empty list selects no clip";
}

// A burst of copies still being saved as the popup opens: each lands in the list while it is on
// screen. The highlight stays on the clip copied last, at the top, rather than riding down with
// the clip that was first when the popup opened (the list scrolls to the highlight, which pushed
// the newest clips out of view above it).
TEST_F(OpenSelectionTests, CopiesLandingWhileThePopupOpensKeepTheHighlightOnTheLastCopyUntilItIsMoved) {
    rows(4);
    runAll();
    auto land = [this](const std::string& id, double at) {
        // The copy is recorded before the change is announced, so a listener finds both the clip
        // and its id as the last copy.
        manager->insertIntoHistory(clip(id, at));
        manager->recordLastCopiedItem(id);
        manager->historyChanges().historyDidChange({});
        runAll();
    };
    show();
    ASSERT_EQ(model->selection().selectedItemID(), "r0");
    land("new1", 200);
    ASSERT_EQ(idsOf(model->displayList().displayItems()).front(), "new1");
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(model->selection().selectedItemID(), "new1");
    land("new2", 201);
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(model->selection().selectedItemID(), "new2");

    // Once the user moves the highlight it stays on the clip chosen as copies come in.
    model->selection().moveSelectionDown();
    ASSERT_EQ(model->selection().selectedItemID(), "new1");
    land("new3", 202);
    // The list is now new3, new2, new1 and then the rows, so staying on new1 means moving from
    // index 1 to 2.
    EXPECT_EQ(model->selection().selectedIndex(), 2);
    EXPECT_EQ(model->selection().selectedItemID(), "new1");

    // The next showing holds its own opening highlight again.
    hideRequested();
    didHide();
    show();
    ASSERT_EQ(model->selection().selectedItemID(), "new3");
    land("new4", 203);
    EXPECT_EQ(model->selection().selectedItemID(), "new4");
    EXPECT_EQ(model->selection().selectedIndex(), 0);
}

TEST(PinnedFirstPartition, PinnedClipsInPinOrderUnpinnedAsGiven) {
    const ClipboardHistoryPolicy policy;
    struct Case {
        const char* name;
        std::vector<VelmoraItem> items;
        std::vector<std::string> ids;
    };
    // Equal pin times of 50 put m before z although z was given first. In the last case pin times
    // 20 and 30 order the pinned pair, while small, mid and big stay as given even though their
    // clip times are 1, 9 and 5.
    const std::vector<Case> cases = {
        {"no pinned clips: unchanged", {clip("b", 1), clip("a", 9)}, {"b", "a"}},
        {"pinned together: by id", {clip("u", 9), pinnedClip("z", 1, 50), pinnedClip("m", 2, 50)}, {"m", "z", "u"}},
        {"no pin time comes first",
         {pinnedClip("dated", 5, 10), clip("u", 9), pinnedClip("undated", 1, std::nullopt)},
         {"undated", "dated", "u"}},
        {"unpinned keep their (size) order",
         {clip("small", 1), pinnedClip("late", 2, 30), clip("mid", 9), pinnedClip("early", 3, 20), clip("big", 5)},
         {"early", "late", "small", "mid", "big"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(PopupDisplayListBuilder::stablyPartitionedPinnedFirst(c.items, policy)), c.ids) << c.name;
    }
}

TEST_F(OpenSelectionTests, AGrownWindowBelongsToItsQuery) {
    // The unit separator keeps the three parts of the key apart, and a missing third argument
    // leaves the last part empty.
    EXPECT_EQ(PopupDisplayListBuilder::renderWindowQueryKey("a", PopupFilterCategory::links, std::nullopt),
              "a\x1Flinks\x1F");
    rows(5, 2);
    search("text of");
    model->displayList().showMore();
    runAll();
    ASSERT_EQ(model->displayList().renderWindow.get().size, 202);
    model->displayList().forceRefresh();
    EXPECT_EQ(model->displayList().renderWindow.get().size, 202) << "the same query keeps the larger window";
    search("text of r");
    EXPECT_EQ(model->displayList().renderWindow.get().size, 2) << "a new search text starts at the base";
}

} // namespace
} // namespace velmora::testing
