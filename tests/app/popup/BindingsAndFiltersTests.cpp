#include "tests/app/popup/PopupFixture.hpp"

#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupFilterChoices.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupSelection.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

namespace velmora::testing {
namespace {

class BindingsAndFiltersTests : public PopupFixture {};

TEST_F(BindingsAndFiltersTests, FoldingThePinnedSectionIsRememberedAndAnnounced) {
    defaults->set(PopupDisplayList::pinnedSectionCollapsedKey, DefaultsValue(true));
    adopt({pinnedClip("p1", 9, 1), pinnedClip("p2", 8, 2), clip("a", 7), clip("b", 6)});
    makeModel();
    EXPECT_TRUE(model->displayList().isPinnedSectionCollapsed.get());
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model->displayList().collapsedPinnedCount.get(), 2);
    EXPECT_TRUE(model->displayList().canTogglePinnedSection());

    model->displayList().setPinnedSectionCollapsed(false);
    EXPECT_FALSE(defaults->boolForKey(PopupDisplayList::pinnedSectionCollapsedKey));
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"p1", "p2", "a", "b"}));
    EXPECT_EQ(announcements, (std::vector<std::string>{"Pinned expanded, 2 items"}));
    model->displayList().setPinnedSectionCollapsed(false);
    EXPECT_EQ(announcements.size(), 1u);

    // While searching the pins stay, and the fold waits for the text to clear.
    type("text");
    model->displayList().setPinnedSectionCollapsed(true);
    EXPECT_TRUE(defaults->boolForKey(PopupDisplayList::pinnedSectionCollapsedKey));
    EXPECT_EQ(model->displayList().collapsedPinnedCount.get(), 0);
    EXPECT_EQ(model->displayList().pinnedItemCount.get(), 2);
    EXPECT_FALSE(model->displayList().canTogglePinnedSection());
    type("");
    EXPECT_EQ(model->displayList().collapsedPinnedCount.get(), 2);
}

TEST_F(BindingsAndFiltersTests, FoldingClosesOverlaysOfHiddenRows) {
    adopt({pinnedClip("p", 9, 1), clip("a", 7)});
    makeModel();
    PopupActionPanelState panel;
    panel.itemID = "a";
    model->actionsPane().assignActionPanel(panel);
    PopupRenameState renaming;
    renaming.itemID = "p";
    ClipboardPopupViewModelArrangement::renaming(*model, renaming);
    ClipboardPopupViewModelArrangement::revealed(*model, {"p", "a"});
    editing->editingID = "p";
    model->displayList().setPinnedSectionCollapsed(true);
    // The panel closes even on a shown clip; the rest only for hidden rows.
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_EQ(model->detailEdits().rename().get().itemID, std::nullopt);
    EXPECT_EQ(model->itemActions().revealedSecretItemIDs.get(), (std::set<std::string>{"a"}));
    EXPECT_EQ(editing->calls, (std::vector<std::string>{"cancelEdit"}));
}

TEST_F(BindingsAndFiltersTests, AModelWithoutDefaultsFoldsButRemembersNothing) {
    adopt({pinnedClip("p", 9, 1), clip("a", 7)});
    defaults.reset();
    makeModel();
    model->displayList().setPinnedSectionCollapsed(true);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(model->userDefaults(), nullptr);
}

TEST_F(BindingsAndFiltersTests, OfferedTypeTabsAndLabels) {
    VelmoraItem link = clip("l", 9);
    link.contentTypes = {ClipboardContentType::url};
    VelmoraItem image = clip("i", 8);
    image.contentTypes = {ClipboardContentType::image};
    VelmoraItem labelled = clip("x", 7);
    labelled.contentTypes = {ClipboardContentType::image};
    labelled.contentRuleCategory = "zeta";
    VelmoraItem other = clip("o", 6);
    other.contentTypes = {ClipboardContentType::url};
    other.contentRuleCategory = "OTHER";
    adopt({link, image, labelled, other});
    rules.categories = {"Code", "Alpha", "Other", "other"};
    makeModel();
    EXPECT_EQ(model->listPane().rowCaches().availableTypeFilters(),
              (std::vector<PopupFilterCategory>{PopupFilterCategory::all, PopupFilterCategory::images,
                                                PopupFilterCategory::links}));
    EXPECT_EQ(model->listPane().filters().availableAICategories(),
              (std::vector<std::string>{"Code", "Alpha", "other", "zeta"}));

    // While a warm-up is pending only classified clips count.
    model.reset();
    adopt({clip("fresh", 5)});
    makeModel(std::nullopt, RowWarmup::pending);
    ASSERT_TRUE(model->listPane().rowCaches().cacheWarmupScheduled());
    EXPECT_EQ(model->listPane().rowCaches().availableTypeFilters(),
              (std::vector<PopupFilterCategory>{PopupFilterCategory::all}));
    runAll();
    ASSERT_FALSE(model->listPane().rowCaches().cacheWarmupScheduled() ||
                 model->listPane().rowCaches().cacheWarmupRunning());
    EXPECT_EQ(model->listPane().rowCaches().availableTypeFilters().size(), 2u);

    EXPECT_TRUE(PopupFilterChoices::aiCategories(std::vector<VelmoraItem>{}, PopupCategoryRules{}).empty());
}

TEST_F(BindingsAndFiltersTests, SnippetTabMemoryAndLabelFilterChanges) {
    adopt({snippet("s", 9), clip("a", 8)});
    makeModel();
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::snippets);
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::text);
    EXPECT_EQ(model->listPane().filters().priorCategoryFilterBeforeSnippets.get(), std::nullopt);
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::text);
    model->listPane().filters().toggleSnippetsFilter();
    EXPECT_EQ(model->listPane().filters().priorCategoryFilterBeforeSnippets.get(), PopupFilterCategory::text);
    model->listPane().filters().toggleSnippetsFilter();
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::text);
    const auto generation = model->displayList().displayItemsGeneration.get();
    model->listPane().filters().setAICategoryFilter(std::nullopt);
    EXPECT_EQ(model->displayList().displayItemsGeneration.get(), generation) << "same label: no rebuild";
}

TEST_F(BindingsAndFiltersTests, HistoryAndCategoryChangesRebuildOnALaterTurn) {
    VelmoraItem work = clip("w", 9);
    work.contentRuleCategory = "Work";
    adopt({work, clip("a", 8)});
    makeModel();
    model->listPane().filters().setAICategoryFilter("Work");
    adopt({clip("a", 8), clip("b", 7)});
    manager->historyChanges().historyDidChange({});
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"w"})) << "not inside the poster's call";
    main.runUntilIdle();
    EXPECT_TRUE(shownIDs().empty());
    center.post(ClipboardPopupViewModel::aiCategoriesDidChange);
    main.runUntilIdle();
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::nullopt);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BindingsAndFiltersTests, ScreenObservationFollowsTheMonitorAndTheSetting) {
    adopt({clip("a", 8)});
    makeModel();
    model->actionsPane().showCustomCategoryPicker(CustomCategoryPickerState({"Work"}, std::nullopt));
    screenObserved.set(true);
    runAll();
    EXPECT_FALSE(model->listPane().isBeingObserved().get()) << "the setting is off";
    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    EXPECT_FALSE(model->listPane().isBeingObserved().get()) << "the setting arrives on the main executor";
    runAll();
    EXPECT_TRUE(model->listPane().isBeingObserved().get());
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get());
    model->actionsPane().showCustomCategoryPicker(CustomCategoryPickerState({"Work"}, std::nullopt));
    screenObserved.set(false);
    runAll();
    EXPECT_FALSE(model->listPane().isBeingObserved().get());
    EXPECT_TRUE(model->actionsPane().customCategoryPicker().get()) << "no clean-up when watching stops";

    // Built while the screen is shared with the setting on: observed from the start.
    model.reset();
    screenObserved.set(true);
    makeModel();
    EXPECT_TRUE(model->listPane().isBeingObserved().get());
}

TEST_F(BindingsAndFiltersTests, SyncIssuesPasteStackEventsAndLockdown) {
    syncIssues.set({"x"});
    adopt({clip("a", 8)});
    givesPasteStack = true;
    makeModel();
    EXPECT_EQ(model->listPane().syncIssuesGeneration().get(), 0);
    syncIssues.set({"y"});
    syncIssues.set({"x"});
    runAll();
    EXPECT_EQ(model->listPane().syncIssuesGeneration().get(), 2);

    pasteStack.append("a", "hello");
    pasteStack.append("b", "world");
    center.post(HistoryPaste::pasteStackDispenseFoundEmpty);
    center.post(HistoryPaste::pasteStackDispenseRefusedSecret);
    center.post(HistoryPaste::pasteStackDispenseFoundMissing);
    EXPECT_EQ(stacking->calls, (std::vector<std::string>{"append 1 hello", "append 2 world", "empty",
                                                         "refusedSecret dispense", "missing"}));

    // A lockdown closes the open panel and hides every revealed secret again.
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    ClipboardPopupViewModelArrangement::revealed(*model, {"a"});
    securityLockdown.securityLockdownActivated("Manual lock");
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_TRUE(model->itemActions().revealedSecretItemIDs.get().empty());
}

TEST_F(BindingsAndFiltersTests, ShowingThePopupResetsTheSessionAndHighlightsTheLastCopy) {
    adopt({clip("a", 9), clip("b", 8), snippet("s", 7)});
    makeModel();
    manager->recordLastCopiedItem("b");
    model->listPane().filters().setSortOrder(PopupSortOrder::sizeAscending);
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::snippets);
    model->selection().toggleMultiSelection(model->displayList().displayItems()[0]);
    popupVisibility.popupWillShow(PopupShowing{.alreadyVisible = true});
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::snippets)
        << "already visible: nothing reset";
    popupVisibility.popupWillShow(PopupShowing{});
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::all);
    EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::dateDescending);
    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());
    EXPECT_EQ(model->selection().selectedItemID(), "b");
    EXPECT_EQ(model->listPane().popupOpenScrollRevision(), 1);

    // No last copy in the list: the newest captured clip.
    manager->recordLastCopiedItem("gone");
    popupVisibility.popupWillShow(PopupShowing{});
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(model->selection().selectedItemID(), "a");

    model->listPane().filters().setSortOrder(PopupSortOrder::useDescending);
    center.post(ClipboardPopupViewModel::hideClipboardPopup);
    EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::dateDescending);
    EXPECT_EQ(model->listPane().popupHideScrollRevision(), 1);
}

} // namespace
} // namespace velmora::testing
