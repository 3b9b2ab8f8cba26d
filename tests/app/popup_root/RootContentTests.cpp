/*
 * Tests what the popup root shows around its list: header and empty-state texts, the detail pane,
 * inline edits, notices, window dragging, the paste stack control and the older clips button. The
 * header tests pass plain numbers straight to PopupHeaderValues. The others build a root with
 * RootFixture, change the view model, the manager or a fixture field that the root reads, then ask
 * the root's parts what they now present. Changes that the root picks up through queued work need
 * a runAll, or a fixture helper that calls it, before the result is read.
 */
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootListZone.hpp"
#include "app/popup/root/PopupRootNotices.hpp"
#include "app/popup/root/PopupRootPasteStack.hpp"
#include "tests/app/popup_root/RootFixture.hpp"

#include "app/popup/PasteStackManager.hpp"
#include "app/popup/root/PopupHeaderValues.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

namespace velmora::testing {
namespace {

// The exact flag decides whether the number is a total or a lower bound: 200 with exact false
// reads "200+" as text and "at least 200 items" as label, while 12 with exact true is printed as
// it is.
TEST(PopupHeaderValuesTests, CountTextAndLabel) {
    struct Case {
        std::int64_t count;
        bool exact;
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {12, true, "12", "12 items"},
        {1, true, "1", "1 items"},
        {0, true, "0", "0 items"},
        {200, false, "200+", "at least 200 items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PopupHeaderValues::countText(c.count, c.exact), c.text);
        EXPECT_EQ(PopupHeaderValues::countLabel(c.count, c.exact), c.label);
    }
}

// The note has up to two parts joined by a middle dot: how many matches are drawn, then the older
// clips. Drawing 200 of an exact 350 gives "Showing 200 of 350", but 200 of an inexact 200 gives
// "Showing the first 200", since the total is just a lower bound. Drawing 40 of 40 leaves the
// first part out, and when neither part applies the result is nullopt, not an empty string.
TEST(PopupHeaderValuesTests, ReachabilityNote) {
    struct Case {
        const char* name;
        std::int64_t rendered;
        std::int64_t matches;
        bool exact;
        std::int64_t unreachable;
        // Clips a running load still has to fetch, or nullopt when no load runs. A value replaces
        // the unreachable count in the note: with 900 unreachable and 1200 remaining, the 900 is
        // not mentioned.
        std::optional<std::int64_t> remaining;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases = {
        {"everything shown", 40, 40, true, 0, std::nullopt, std::nullopt},
        {"nothing shown", 0, 40, true, 0, std::nullopt, std::nullopt},
        {"part of an exact count", 200, 350, true, 0, std::nullopt, "Showing 200 of 350"},
        {"a lower bound", 200, 200, false, 0, std::nullopt, "Showing the first 200"},
        {"older clips out of reach", 40, 40, true, 900, std::nullopt, "900 older clips not loaded for search"},
        {"both", 200, 350, true, 900, std::nullopt, "Showing 200 of 350 \u00B7 900 older clips not loaded for search"},
        {"loading hides the unreachable count", 200, 200, false, 900, 1200,
         "Showing the first 200 \u00B7 Loading older clips: 1200 left"},
        {"loading with everything shown", 40, 40, true, 900, 7, "Loading older clips: 7 left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupHeaderValues::reachabilityNote(c.rendered, c.matches, c.exact, c.unreachable, c.remaining),
                  c.note);
    }
}

TEST(PopupHeaderValuesTests, OlderClipsControlAndUnreachableCount) {
    // A remaining count means a load is running, so the control carries 30 and offers no loading.
    // Without one, the button needs both other numbers above zero: 5 and 9 offer it, while 5 and 0
    // or 0 and 9 do not.
    EXPECT_EQ(PopupHeaderValues::olderClipsControl(std::int64_t{30}, 0, 0), (PopupOlderClipsControl{30, false}));
    EXPECT_EQ(PopupHeaderValues::olderClipsControl(std::nullopt, 5, 9), (PopupOlderClipsControl{std::nullopt, true}));
    EXPECT_FALSE(PopupHeaderValues::olderClipsControl(std::nullopt, 5, 0).offersButton());
    EXPECT_FALSE(PopupHeaderValues::olderClipsControl(std::nullopt, 0, 9).offersButton());

    // The flag picks which figure is reported: true takes the second argument, 7, and false takes
    // the third, 40. The two are not added together.
    EXPECT_EQ(PopupHeaderValues::unreachableOlderClips(true, 7, 40), 7);
    EXPECT_EQ(PopupHeaderValues::unreachableOlderClips(false, 7, 40), 40);
}

// The title can name one narrowing, either the category or the label in ai. With both set (code
// and Receipts) or neither, it falls back to "No Matching Items". The smart message needs a label
// as well as the rule flag, so snippets with smartRule true but no label still gets the plain
// text.
TEST(PopupHeaderValuesTests, EmptyFilterTexts) {
    struct Case {
        PopupFilterCategory category;
        std::optional<std::string> ai;
        bool smartRule;
        const char* title;
        const char* message;
    };
    const char* plain = "No clipboard items match this filter.";
    const char* smart = "Nothing matches this smart category yet. Clips you copy later will appear here automatically.";
    const Case cases[] = {
        {PopupFilterCategory::all, std::string("Receipts"), true, "No Receipts Items", smart},
        {PopupFilterCategory::all, std::string("Receipts"), false, "No Receipts Items", plain},
        {PopupFilterCategory::images, std::nullopt, false, "No Images Items", plain},
        {PopupFilterCategory::snippets, std::nullopt, true, "No Snippets Items", plain},
        {PopupFilterCategory::code, std::string("Receipts"), false, "No Matching Items", plain},
        {PopupFilterCategory::all, std::nullopt, false, "No Matching Items", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(PopupHeaderValues::emptyFilterTitle(c.category, c.ai), c.title);
        EXPECT_EQ(PopupHeaderValues::emptyFilterMessage(c.ai, c.smartRule), c.message);
    }
}

// Starts each test with three text clips, r0 to r2. r0 is the newest, so it is row 0 and the clip
// the pane shows until a test selects or edits another.
class RootContentTests : public RootFixture {
protected:
    void SetUp() override { makeRoot(3); }
};

// Wanting the pane and having one are separate answers. isDetailVisible holds the wish, set here
// through the requests announced by the model's detail pane, while isDetailPanePresent also needs
// something to show. The root writes its state back to the model, so isDetailPaneOpen and the way
// the selection is drawn have to change along with it.
TEST_F(RootContentTests, TheDetailPaneNeedsAnItemAndFollowsTheModelsRequests) {
    EXPECT_FALSE(root->detailPane().isDetailPanePresent());
    model->detailPane().showInfoRequests().announce();
    EXPECT_TRUE(root->detailPane().isDetailVisible());
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());
    EXPECT_FALSE(model->selection().onlyTheListDrawsTheSelection());
    EXPECT_TRUE(root->detailPane().isDetailPanePresent());
    EXPECT_EQ(root->detailPane().paneItem()->id, "r0");

    // No selection (an empty list): no pane even though it is wanted.
    search("nothing matches this");
    EXPECT_TRUE(root->detailPane().isDetailVisible());
    EXPECT_FALSE(root->detailPane().isDetailPanePresent());
    // Brings the rows back, so that the hide request below is tested with a clip selected and not
    // in the empty case above.
    search("");

    model->detailPane().hideInfoRequests().announce();
    EXPECT_FALSE(root->detailPane().isDetailVisible());
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen());
    EXPECT_TRUE(model->selection().onlyTheListDrawsTheSelection());
}

TEST_F(RootContentTests, APeersEditCountsAsSeenOnlyOnceItsClipIsShownInThePane) {
    // r0 and r1 hold edits adopted from another computer, not seen yet.
    std::vector<VelmoraItem> items;
    for (int i = 0; i < 3; ++i) {
        VelmoraItem item = clip("r" + std::to_string(i), 100 - i);
        // r0 and r1 get the same unseen edit, so that r0 can show that marking r1 leaves other
        // clips alone. r2 has no edit at all.
        if (i < 2) item.edit = ClipEditRecord{1, "peer-device", Date(50), Date(60), std::nullopt};
        items.push_back(item);
    }
    manager->adoptLoadedItems(items);
    runAll();
    // Searches the manager's current clips on each call, because the local items vector keeps the
    // state from before the pane's report. An unknown id and a clip without an edit both give
    // nullopt, which is why has_value is asserted before the result is dereferenced.
    const auto editOf = [this](const std::string& id) {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return item.edit;
        }
        return std::optional<ClipEditRecord>{};
    };

    // An empty pane is reported first and must not mark anything as seen. The report of r1 that
    // follows is the one that counts.
    root->detailPane().noteDetailPaneShows(std::nullopt);
    root->detailPane().noteDetailPaneShows(std::string("r1"));
    runAll();
    ASSERT_TRUE(editOf("r1").has_value());
    EXPECT_FALSE(editOf("r1")->marksPeerRewrite()) << "shown in the pane: seen";
    EXPECT_TRUE(editOf("r1")->seenAt.has_value());
    EXPECT_TRUE(editOf("r0")->marksPeerRewrite()) << "never shown: still marked";
}

// The open edit wins over the selection: r0 is selected, yet the pane keeps r2. It also makes the
// pane present while isDetailVisible stays false, so closing the edit can leave the user's own
// choice untouched. An edit of existing content does not count as a new snippet draft.
TEST_F(RootContentTests, AnInlineEditKeepsItsClipInThePane) {
    openEdit("r2");
    model->selection().setSelectedIndex(0);
    EXPECT_FALSE(root->detailPane().isDetailVisible());
    EXPECT_TRUE(root->detailPane().isDetailPanePresent());
    EXPECT_EQ(root->detailPane().paneItem()->id, "r2");
    EXPECT_FALSE(root->detailPane().newSnippetDraft().has_value());
}

// The id "draft" belongs to no clip in the list, so the pane cannot find it there and has to take
// it from the open edit.
TEST_F(RootContentTests, ANewSnippetDraftTakesThePaneAndGivesItBack) {
    root->detailPane().setDetailVisible(true);
    openEdit("draft", PopupInlineEdit::Target::newSnippet);
    ASSERT_TRUE(root->detailPane().newSnippetDraft().has_value());
    EXPECT_EQ(root->detailPane().newSnippetDraft()->itemID, "draft");

    // Closes the edit on both sides that openEdit set, the model's open edit and the recorder's
    // editing flag, so that the two do not disagree when the root looks again.
    ClipboardPopupViewModelArrangement::openEdit(*model, std::nullopt);
    editing->editing = false;
    runAll();
    EXPECT_FALSE(root->detailPane().newSnippetDraft().has_value());
    EXPECT_TRUE(root->detailPane().isDetailPanePresent());
    // The pane was wanted before the draft opened, so it goes back to the selected clip, r0, and
    // does not close.
    EXPECT_EQ(root->detailPane().paneItem()->id, "r0");
}

// The show and hide travel through popupVisibility, the source buildRoot hands to the root, and
// not through calls on the pane. The model's drawing flag has to survive as well as the pane's
// own, or the list would draw the selection as if no pane were open.
TEST_F(RootContentTests, HidingAndShowingKeepThePaneAsItWas) {
    root->detailPane().setDetailVisible(true);
    postWillShow();
    postDidHide();
    postWillShow();
    EXPECT_TRUE(root->detailPane().isDetailVisible());
    EXPECT_FALSE(model->selection().onlyTheListDrawsTheSelection());
}

// Row 1 is r1, the clip being edited. No reconcile is called before the first checks, so the
// deletion by itself has to close the edit and raise the banner that explains it.
TEST_F(RootContentTests, AnEditWhoseClipIsDeletedEndsOnceWithTheBanner) {
    openEdit("r1");
    // Deleted elsewhere, while the edit is open.
    model->itemActions().deleteItem(model->displayList().displayItems()[1]);
    runAll();

    EXPECT_FALSE(model->inlineEditor().openEdit.get().has_value());
    ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get().has_value());
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->message, "Edit ended");
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->preview, "The clip you were editing was deleted");
    // Once: looking again shows no second banner.
    model->itemActions().dismissConfirmation();
    root->reconcile();
    runAll();
    EXPECT_FALSE(model->itemActions().actionConfirmationBanner.get().has_value());
}

// A draft's id is missing from the clip list just as a deleted clip's id is. The newSnippet target
// is what keeps reconcile from ending it with the "Edit ended" banner.
TEST_F(RootContentTests, ANewSnippetDraftIsNeverOrphaned) {
    openEdit("draft", PopupInlineEdit::Target::newSnippet);
    root->reconcile();
    runAll();
    EXPECT_TRUE(model->inlineEditor().openEdit.get().has_value());
    EXPECT_FALSE(model->itemActions().actionConfirmationBanner.get().has_value());
}

// With an edit open the choice is dropped whole: no paste request and no setShowing call, which
// protects the text being typed. Once the edit is closed, the same row hides the popup.
TEST_F(RootContentTests, ChoosingARowPastesAndHidesUnlessAnEditIsOpen) {
    openEdit("r2");
    root->listZone().chooseItem(model->displayList().displayItems()[0]);
    runAll();
    EXPECT_EQ(pasteRequests, 0);
    EXPECT_TRUE(showingCalls.empty());

    ClipboardPopupViewModelArrangement::openEdit(*model, std::nullopt);
    editing->editing = false;
    root->listZone().chooseItem(model->displayList().displayItems()[0]);
    runAll();
    // Hiding is seen in two places, the environment's setShowing callback and the notification
    // that the fixture's observer counts. Each must happen once, so a doubled hide fails here.
    EXPECT_EQ(showingCalls, std::vector<bool>{false});
    EXPECT_EQ(hideRequests(), 1);
}

TEST_F(RootContentTests, HeaderValuesReadTheModelAndManager) {
    EXPECT_EQ(root->listZone().headerCountText(), "3");
    EXPECT_EQ(root->listZone().headerCountLabel(), "3 items");
    EXPECT_FALSE(root->listZone().reachabilityNote().has_value());
    // Setting the remaining count by hand puts the root in the state of a running load. The note,
    // the loading control and the focus target all read this one value, so clearing it below takes
    // the focus target away again.
    parts->olderClips().olderClipsRemaining.set(std::int64_t{12});
    EXPECT_EQ(root->listZone().reachabilityNote(), std::optional<std::string>("Loading older clips: 12 left"));
    EXPECT_TRUE(root->listZone().olderClipsControl().isLoading());
    EXPECT_TRUE(root->presentFocusTargets().contains(PopupFocusOrder::Target::olderClips));
    parts->olderClips().olderClipsRemaining.set(std::nullopt);
    EXPECT_FALSE(root->presentFocusTargets().contains(PopupFocusOrder::Target::olderClips));
}

// A search without matches and a filter without matches are different empty states. The search is
// therefore cleared before the images filter is set, so that the filter alone empties this list of
// text clips.
TEST_F(RootContentTests, EmptyStatesAndListOpacity) {
    EXPECT_EQ(root->listZone().emptyState(), std::nullopt);
    EXPECT_EQ(root->listZone().listOpacity(), 1);

    search("zzz");
    EXPECT_EQ(root->listZone().emptyState(), PopupRootListZone::EmptyState::noSearchResults);
    search("");
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::images);
    runAll();
    EXPECT_EQ(root->listZone().emptyState(), PopupRootListZone::EmptyState::noFilterResults);
    EXPECT_EQ(root->listZone().emptyFilterTitle(), "No Images Items");
    EXPECT_EQ(root->listZone().listOpacity(), 0);
    // A confirmation keeps the list drawn over the empty state.
    model->itemActions().showConfirmation("Pinned", "r0", "pin", false);
    EXPECT_EQ(root->listZone().listOpacity(), 1);
}

// Denied access has two places to appear. It is a banner while there are rows or a search, and it
// takes over the empty state when the list is empty with no search text.
TEST_F(RootContentTests, DeniedClipboardAccessStandsInTheEmptyStateOnlyForABareEmptyList) {
    PasteboardAccessPolicy::EmptyState state;
    state.settingsURLString = "settings://clipboard";
    deniedState = state;
    // Rows shown: a banner.
    EXPECT_EQ(root->notices().pasteboardDeniedPlacement(), PopupRootModel::PasteboardDeniedPlacement::banner);
    EXPECT_TRUE(root->presentFocusTargets().contains(PopupFocusOrder::Target::pasteboardDeniedBanner));

    model.reset();
    root.reset();
    useHistory(nullptr);
    runAll();
    // Builds a root with no clips at all. deniedState is a fixture field read through the
    // environment, so the denial set above still holds for the new root.
    makeRoot(0);
    EXPECT_EQ(root->notices().pasteboardDeniedPlacement(), PopupRootModel::PasteboardDeniedPlacement::emptyState);
    EXPECT_EQ(root->listZone().emptyState(), PopupRootListZone::EmptyState::pasteboardDenied);
    EXPECT_TRUE(root->presentFocusTargets().contains(PopupFocusOrder::Target::emptyStateAction));
    // The key goes to whatever has focus, so the action must be focused before Space is pressed.
    // The URL then comes out through the environment's openURL, which records it.
    root->setFocusTarget(PopupFocusOrder::Target::emptyStateAction);
    EXPECT_TRUE(root->handleKeyPress(PopupKeyEvent::typing(" ")));
    EXPECT_EQ(openedURLs, std::vector<std::string>{"settings://clipboard"});
    // A search with no match shows the search empty state instead.
    search("zzz");
    EXPECT_EQ(root->listZone().emptyState(), PopupRootListZone::EmptyState::noSearchResults);
    EXPECT_EQ(root->notices().pasteboardDeniedPlacement(), PopupRootModel::PasteboardDeniedPlacement::banner);
}

TEST_F(RootContentTests, WindowDragIsOffWhileAnOverlayShows) {
    EXPECT_TRUE(root->listZone().isWindowDragEnabled());
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    EXPECT_FALSE(root->listZone().isWindowDragEnabled());
    // The action panel is closed before the picker opens, so that the picker alone has to account
    // for the next refusal.
    model->actionsPane().closeActionPanel(false);
    CustomCategoryPickerState picker;
    picker.customLabels = {"Work"};
    model->actionsPane().showCustomCategoryPicker(picker);
    EXPECT_FALSE(root->listZone().isWindowDragEnabled());
    // The picker is not closed here. Watching the screen, with the setting that hides clips turned
    // on, is enough to allow dragging again.
    watchScreen(true);
    EXPECT_TRUE(root->listZone().isWindowDragEnabled());
}

TEST_F(RootContentTests, PasteStackOrdinalsAndOrderFollowTheSetting) {
    PasteStackManager stack(*defaults);
    stack.entries.set({PasteStackManager::Entry{"r0", "text of r0"}, PasteStackManager::Entry{"r1", "text of r1"}});
    // buildRoot passes no paste stack, so the root is built by hand over the same model, with the
    // stack among its dependencies.
    root.reset();
    PopupRootModel::Dependencies dependencies(popupPanesOf(*model), center, clock, main);
    dependencies.hostLifetime = lifetime;
    dependencies.pasteStack = &stack;
    dependencies.shellRequests = &shellRequests;
    dependencies.environment = environment();
    root = std::make_unique<PopupRootModel>(std::move(dependencies));

    // The order starts as not newest first. Changing it through the root has to reach the stack
    // manager's own setting, and the ordinals must then match what PasteStackOrdinals::resolve
    // gives for the same entries in the new direction.
    EXPECT_FALSE(root->pasteStackControl().pasteStackNewestFirst());
    EXPECT_EQ(root->pasteStackControl().pasteStackOrdinals(), PasteStackOrdinals::resolve(stack.entries.get(), false));
    root->pasteStackControl().setPasteStackNewestFirst(true);
    EXPECT_TRUE(stack.newestFirst());
    EXPECT_EQ(root->pasteStackControl().pasteStackOrdinals(), PasteStackOrdinals::resolve(stack.entries.get(), true));
    root->pasteStackControl().clearPasteStack();
    EXPECT_TRUE(stack.entries.get().empty());

    // The root does not open settings itself. It asks through shellRequests, and the fixture notes
    // which tab was requested.
    root->pasteStackControl().openShortcutSettings();
    EXPECT_EQ(shellRequestsHeard.settingsTabs, std::vector{RequestedSettingsTab::hotkeys});
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

class RootOlderClipsTests : public RootFixture {
protected:
    void SetUp() override {
        // Six older clips stored but not loaded; the root asks how many can be.
        std::vector<ClipboardHistoryMetadata> rows;
        for (int i = 0; i < 6; ++i)
            rows.push_back(ClipboardManager::historyMetadata(fullClip("o" + std::to_string(i), i)));
        // The unloaded rows must be in place before buildRoot, whose runAll lets the root find out
        // how many can be loaded. makeRoot is not used because it adopts loaded clips and builds
        // at once, leaving no point at which to add them.
        useHistory(make(true));
        manager->setUnloadedHistoryRows(rows);
        makeModel();
        buildRoot();
    }
};

// One key has two effects, chosen by the control's state. With six clips loadable and no load
// running, Space loads them all; with a remaining count set, it stops the load.
TEST_F(RootOlderClipsTests, SpaceOnTheOlderClipsButtonLoadsThemAndStopsARunningLoad) {
    ASSERT_EQ(manager->unloadedHistoryRows().size(), 6u);
    EXPECT_EQ(parts->olderClips().olderClipsLoadable.get(), 6);
    EXPECT_TRUE(root->listZone().olderClipsControl().canLoad);
    ASSERT_TRUE(root->presentFocusTargets().contains(PopupFocusOrder::Target::olderClips));
    EXPECT_NE(root->listZone().reachabilityNote()->find("older clips not loaded for search"), std::string::npos);

    root->setFocusTarget(PopupFocusOrder::Target::olderClips);
    EXPECT_TRUE(root->handleKeyPress(PopupKeyEvent::typing(" ")));
    runAll();
    EXPECT_EQ(manager->unloadedHistoryRows().size(), 0u);
    EXPECT_FALSE(root->listZone().olderClipsControl().offersButton());

    // While a load runs, the same key stops it.
    parts->olderClips().olderClipsRemaining.set(std::int64_t{40});
    EXPECT_TRUE(root->listZone().olderClipsControl().isLoading());
    EXPECT_TRUE(root->handleKeyPress(PopupKeyEvent::typing(" ")));
    runAll();
    EXPECT_FALSE(parts->olderClips().olderClipsRemaining.get().has_value());
}

} // namespace
} // namespace velmora::testing
