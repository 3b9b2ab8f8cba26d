/*
 * Drives a popup model through showings, hide requests and completed hides, and checks which
 * session state each of them resets, keeps or rereads. The tests build the model with rows, dirty
 * it through its panes, then announce the event with the fixture's show, hideRequested or didHide,
 * which also run the queued work before anything is asserted. Where a rebuild matters, the display
 * generation is read before the event and compared after it, so a needless rebuild fails a test as
 * surely as a missing one.
 */
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "tests/app/popup_navigation/NavigationFixture.hpp"

#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/security/auth/RevealTimeoutPolicy.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <functional>

namespace velmora::testing {
namespace {

class OpenAndHideTests : public NavigationFixture {};

// Each showing the shell announces on the road reaches the model, which rereads its policies at
// every one and starts the session afresh only when the popup was not on screen already; a hiding
// announced there ends what lay over the list.
TEST_F(OpenAndHideTests, TheModelHearsEachShowingAndHidingOnTheRoad) {
    rows(4);
    struct Case {
        PopupShowing showing;
        bool resets;
    };
    // One model serves the three cases, so their order counts: the first showing closes the panel,
    // the second leaves it open, and the third therefore calls openActionPanel with a panel
    // already up and still expects true.
    const Case cases[] = {
        {PopupShowing{}, true},
        {PopupShowing{.alreadyVisible = true}, false},
        {PopupShowing{.alreadyVisible = true, .focusReassertion = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.showing.alreadyVisible << "/" << c.showing.focusReassertion);
        model->listPane().filters().setSortOrder(PopupSortOrder::sizeAscending);
        ASSERT_TRUE(model->actionsPane().openActionPanel());
        // The cached policy is first driven to false, then the hook is flipped back without a
        // refresh. A true after the showing can then only come from the showing rereading the
        // hook.
        model->canAutoPaste() = [] { return false; };
        model->listPane().refreshPresentationPolicies();
        ASSERT_FALSE(model->listPane().pressPastes().get());
        model->canAutoPaste() = [] { return true; };

        show(c.showing);
        EXPECT_TRUE(model->listPane().pressPastes().get()) << "every showing rereads the policies";
        EXPECT_EQ(model->listPane().filters().sortOrder.get() == PopupSortOrder::dateDescending, c.resets);
        EXPECT_EQ(!model->actionsPane().actionPanel(), c.resets);
    }

    // The last case resets nothing, so its panel is still open for the hide to close. A resetting
    // case placed last would break this precondition.
    ASSERT_TRUE(model->actionsPane().actionPanel());
    didHide();
    EXPECT_FALSE(model->actionsPane().actionPanel());
}

TEST_F(OpenAndHideTests, ARefocusKeepsTheSessionButRereadsThePolicies) {
    rows(4);
    model->listPane().filters().setSortOrder(PopupSortOrder::sizeAscending);
    model->selection().setSelectedIndex(2);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    // Pins the interval the model holds before the stored value changes. The write of 0 below is
    // not followed by a refresh, so the nullopt expected later has to come from the showing.
    ASSERT_EQ(model->itemActions().revealTimeoutInterval(), std::optional<double>(30));
    model->canAutoPaste() = [] { return false; };
    model->listPane().refreshPresentationPolicies();
    ASSERT_FALSE(model->listPane().pressPastes().get());
    defaults->set(RevealTimeoutPolicy::key, DefaultsValue(0));
    model->canAutoPaste() = [] { return true; };

    show({.alreadyVisible = true});
    EXPECT_TRUE(model->listPane().pressPastes().get());
    EXPECT_EQ(model->itemActions().revealTimeoutInterval(), std::nullopt) << "0 seconds: until hidden";
    EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::sizeAscending);
    EXPECT_EQ(model->selection().selectedIndex(), 2);
    EXPECT_TRUE(model->actionsPane().actionPanel());
    EXPECT_EQ(model->listPane().popupOpenScrollRevision(), 0);

    // Not on screen before: a full showing.
    show();
    EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::dateDescending);
    EXPECT_FALSE(model->actionsPane().actionPanel());
    // The rows get times 100, 99, 98 and 97, so r0 is the newest clip and the one a fresh session
    // highlights in place of row 2.
    EXPECT_EQ(model->selection().selectedItemID(), "r0");
    EXPECT_EQ(model->listPane().popupOpenScrollRevision(), 1);

    defaults->set(RevealTimeoutPolicy::key, DefaultsValue(45));
    model->canAutoPaste() = [] { return false; };
    hideRequested();
    EXPECT_EQ(model->itemActions().revealTimeoutInterval(), std::optional<double>(45)) << "a hide request rereads them too";
    EXPECT_FALSE(model->listPane().pressPastes().get());
}

TEST_F(OpenAndHideTests, AShowingStartsFromAFreshListBuiltOnceAndKeepsOneNothingChanged) {
    rows(5, 2);
    search("text of");
    ASSERT_TRUE(model->displayList().canShowMore());
    model->displayList().showMore();
    runAll();
    // One showMore adds 200 to the base of 2 however few clips there are, so a list of five gets a
    // window of 202.
    ASSERT_EQ(model->displayList().renderWindow.get().size, 202);
    model->listPane().filters().setSortOrder(PopupSortOrder::sizeAscending);
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::links);
    ASSERT_TRUE(model->displayList().displayItems().empty());
    model->listPane().filters().setAICategoryFilter("Work");

    // Read after the set-up, so rebuilds caused by the search, the sort and the filters are not
    // counted. Search text, sort order, category, AI category and window size all have to go back,
    // and a rebuild for each would raise the counter by more than 1.
    const auto before = model->displayList().displayItemsGeneration.get();
    show();
    EXPECT_EQ(model->displayList().displayItemsGeneration.get(), before + 1) << "every facet reset, one rebuild";
    EXPECT_EQ(model->listPane().search().searchText.get(), "");
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::all);
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::nullopt);
    EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::dateDescending);
    EXPECT_EQ(model->displayList().renderWindow.get().size, 2);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"r0", "r1"}));

    // Everything already at its default and no clip changed: the list shown is kept.
    const auto generation = model->displayList().displayItemsGeneration.get();
    const auto window = model->displayList().renderWindow.get();
    // Moving the highlight does not change the list, so it must not cause a rebuild, yet the
    // showing still has to put it back on r0.
    model->selection().setSelectedIndex(1);
    show();
    EXPECT_EQ(model->displayList().displayItemsGeneration.get(), generation);
    EXPECT_EQ(model->displayList().renderWindow.get(), window);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(model->selection().selectedItemID(), "r0") << "the showing's selection is made all the same";
}

// Each case changes something the list is built from while the popup is away, then shows it:
// the list is built again and shows the change, whether or not the work queued by the change
// ran before the showing.
TEST_F(OpenAndHideTests, AShowingAfterAChangeShowsTheChange) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> shown;
    };
    // The first three changes alter the two ids in view. Pinning r2, for one, lifts it over r0 and
    // pushes r1 out, giving r2, r0. The grown window expects the old pair, because the showing
    // shrinks it back to 2.
    const std::vector<Case> cases = {
        {"a newer clip",
         [this] { adopt({clip("new", 200), clip("r0", 100), clip("r1", 99), clip("r2", 98)}); },
         {"new", "r0"}},
        {"a clip gone", [this] { adopt({clip("r1", 99), clip("r2", 98)}); }, {"r1", "r2"}},
        {"a clip pinned",
         [this] { adopt({clip("r0", 100), clip("r1", 99), pinnedClip("r2", 98, 5.0)}); },
         {"r2", "r0"}},
        {"a window grown by show more", [this] { model->displayList().showMore(); }, {"r0", "r1"}},
    };
    for (const Case& c : cases) {
        // Both timings start from a new model, so the eight runs share none. With false, the
        // showing is announced with no runAll since the change; with true, queued work may have
        // rebuilt the list already.
        for (const bool queuedWorkRan : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (queuedWorkRan ? ", its queued work run" : ", nothing run since"));
            rows(3, 2);
            show();
            ASSERT_EQ(shownIDs(), (std::vector<std::string>{"r0", "r1"}));
            const auto revision = manager->clipListRevision();
            c.change();
            if (queuedWorkRan) runAll();
            // Taken after the optional runAll, so a rebuild done by the queued work is not charged
            // to the showing, which must still add exactly one.
            const auto generation = model->displayList().displayItemsGeneration.get();
            // Guards the table itself: a clip change is seen through the manager's revision, while
            // showMore is seen through the window leaving its base of 2.
            const bool listMoved = manager->clipListRevision() != revision ||
                                   model->displayList().renderWindow.get().size != 2;
            ASSERT_TRUE(listMoved) << "the case changes nothing the list reads";
            show();
            EXPECT_EQ(shownIDs(), c.shown);
            EXPECT_EQ(model->displayList().renderWindow.get().size, 2);
            EXPECT_EQ(model->displayList().displayItemsGeneration.get(), generation + 1);
        }
    }
}

// Each case: what the session holds when the hide is asked for, and whether the list is rebuilt.
TEST_F(OpenAndHideTests, AHideRequestRebuildsOnlyWhenSomethingMustShrink) {
    struct Case {
        const char* name;
        bool growWindow;
        PopupSortOrder order;
        int rebuilds;
    };
    const std::vector<Case> cases = {
        {"already newest first at the base size", false, PopupSortOrder::dateDescending, 0},
        {"a grown window", true, PopupSortOrder::dateDescending, 1},
        {"another order", false, PopupSortOrder::sizeAscending, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows(5, 2);
        if (c.growWindow) model->displayList().showMore();
        model->listPane().filters().setSortOrder(c.order);
        // Read after the set-up, so only rebuilds from the hide request onward count. The first
        // case set the order the hide would restore anyway, which is why it expects 0.
        const auto generation = model->displayList().displayItemsGeneration.get();
        hideRequested();
        EXPECT_EQ(model->displayList().displayItemsGeneration.get(), generation + c.rebuilds);
        EXPECT_EQ(model->displayList().renderWindow.get().size, model->displayList().renderWindow.get().base);
        EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::dateDescending);
        EXPECT_EQ(model->listPane().popupHideScrollRevision(), 1);
    }
}

TEST_F(OpenAndHideTests, AWritingDraftStopsOnHideButStaysOpen) {
    rows(2);
    PopupInlineEdit edit;
    edit.itemID = "new-snippet.draft";
    edit.target = PopupInlineEdit::Target::newSnippet;
    edit.aiWriting = AIWritingDraftState{};
    // A default draft state is already streaming. The test needs that, since a draft at rest would
    // give the hide nothing to stop.
    ASSERT_TRUE(edit.aiWriting->isStreaming());
    ClipboardPopupViewModelArrangement::openEdit(*model, edit);
    std::vector<std::string> draftEvents;
    model->writingPane().recordDraftUsage() = [&draftEvents](std::string_view event) {
        EXPECT_TRUE(TelemetryEvent::fromRawValue(event)) << event << " is not a usage event's wire name";
        draftEvents.emplace_back(event);
    };

    hideRequested();
    EXPECT_EQ(draftEvents, (std::vector<std::string>{"ai_writing_stopped"}));
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    EXPECT_FALSE(model->inlineEditor().openEdit.get()->aiWriting->isStreaming());

    draftEvents.clear();
    didHide();
    EXPECT_EQ(draftEvents, (std::vector<std::string>{})) << "a stopped draft is not stopped again";
    show();
    // The recorder is not cleared in this test, so the single entry also shows that neither hide
    // went through stopStreamingDraft, and that the sources were reconciled once over the whole
    // cycle.
    EXPECT_EQ(writing->calls, (std::vector<std::string>{"reconcile"}));
    EXPECT_TRUE(model->inlineEditor().openEdit.get()) << "the draft is carried over";
}

TEST_F(OpenAndHideTests, DidHideClearsTheBannerForGoodAndEndsTheRename) {
    rows(3);
    model->itemActions().showConfirmation("Pinned", "", "pin", false);
    // Times matter from here. The first banner goes up at 0 ms and the second at 1000 ms. At 1300
    // ms the first one's expiry is due and must not touch the second; at 2200 ms, 1200 ms after
    // the second went up, that one must be gone.
    clock.advance(std::chrono::milliseconds(1000));
    runAll();
    const auto generation = model->itemActions().confirmationGeneration();
    model->detailEdits().beginRename(model->displayList().displayItems()[1]);
    ASSERT_TRUE(model->detailEdits().rename().get().itemID);

    didHide();
    EXPECT_FALSE(model->itemActions().actionConfirmationBanner.get());
    EXPECT_EQ(model->itemActions().confirmationGeneration(), generation + 1);
    EXPECT_FALSE(model->detailEdits().rename().get().itemID);
    // No hide request came before this didHide, so the completed hide moves the scroll revision by
    // itself.
    EXPECT_EQ(model->listPane().popupHideScrollRevision(), 1);

    // The earlier banner's expiry comes due after a newer one was shown.
    model->itemActions().showConfirmation("Copied", "", "doc", false);
    clock.advance(std::chrono::milliseconds(300));
    runAll();
    ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get());
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->message, "Copied");
    clock.advance(std::chrono::milliseconds(900));
    runAll();
    EXPECT_FALSE(model->itemActions().actionConfirmationBanner.get()) << "its own expiry still clears it";
}

TEST_F(OpenAndHideTests, TheListsHighlightTimesAreTakenWhenThePopupHasGone) {
    rows(3);
    model->listPane().navigateDown();
    model->listPane().navigateDown();
    runAll();
    ASSERT_EQ(model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::list), 2);
    hideRequested();
    EXPECT_EQ(model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::list), 2) << "only asked to hide";
    didHide();
    // The count falls to 0 when the times are taken, and that waits for the completed hide.
    EXPECT_EQ(model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::list), 0);
}

} // namespace
} // namespace velmora::testing
