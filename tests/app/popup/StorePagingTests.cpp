#include "tests/app/popup/PopupFixture.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <algorithm>

namespace velmora::testing {
namespace {

using StorePagingTests = PopupFixture;

TEST_F(StorePagingTests, AnOldestFirstPageReachesTheClipsThatAreNotLoaded) {
    storeHistory(512, 2);
    ASSERT_EQ(manager->unloadedHistoryRows().size(), 10u);
    makeModel();
    EXPECT_FALSE(model->displayList().isStoreRefreshRunning()) << "the loaded clips fill the newest-first window";
    model->displayList().setSortOrder(PopupSortOrder::dateAscending);
    EXPECT_TRUE(model->displayList().isStoreRefreshRunning());
    runAll();
    const auto shown = shownIDs();
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_EQ(shown[0], "c1000");
    EXPECT_EQ(shown[1], "c1001");
    EXPECT_EQ(shown[2], "c1002") << "the oldest unpinned clip lives only in the store";
    EXPECT_EQ(model->displayList().matchCount.get(), 512);
    EXPECT_TRUE(model->displayList().matchCountIsExact.get());
}

TEST_F(StorePagingTests, AFullFilteredPageOffersMoreAndTheNextPageIsLarger) {
    storeHistory(512, 2);
    makeModel();
    model->displayList().setCategoryFilter(PopupFilterCategory::text);
    runAll();
    EXPECT_EQ(model->displayList().displayItems().size(), 200u);
    EXPECT_EQ(model->displayList().matchCount.get(), 200);
    EXPECT_FALSE(model->displayList().matchCountIsExact.get());
    ASSERT_TRUE(model->displayList().canShowMore());
    model->displayList().showMore();
    runAll();
    EXPECT_EQ(model->displayList().displayItems().size(), 400u);
    EXPECT_FALSE(model->displayList().matchCountIsExact.get());
}

TEST_F(StorePagingTests, AStoreSearchReplacesTheRowsWhenTheSemanticSearchFindsNothing) {
    storeHistory(512, 2);
    makeModel();
    type("c1004");
    main.advance(std::chrono::milliseconds(300));
    runAll();
    main.advance(std::chrono::milliseconds(50));
    runAll();
    EXPECT_EQ(semanticQueries, (std::vector<std::string>{"c1004"}));
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"c1004"}));
    EXPECT_EQ(model->displayList().matchCount.get(), 1);
    EXPECT_TRUE(model->displayList().matchCountIsExact.get());

}

// The semantic search reads only the loaded clips, and loosely: the clips of the whole history
// that hold the words typed take the place of its matches; when none does, its matches stand.
TEST_F(StorePagingTests, AClipInTheStoreThatHoldsTheWordsIsFoundThoughTheSemanticSearchMatchedOthers) {
    storeHistory(512, 2);
    makeModel();
    const auto isLoaded = [this](const std::string& id) {
        const auto& items = manager->clipboardItems();
        return std::any_of(items.begin(), items.end(), [&id](const VelmoraItem& item) { return item.id == id; });
    };
    ASSERT_TRUE(isLoaded("c1500"));
    ASSERT_FALSE(isLoaded("c1004")) << "c1004 lives only in the store";
    struct Case {
        std::string query;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"c1004", {"c1004"}},
        {"quartz", {"c1500"}},
    };
    for (const Case& c : cases) {
        semanticAnswers[c.query] = {"c1500"};
        type(c.query);
        main.advance(std::chrono::milliseconds(350));
        runAll();
        main.advance(std::chrono::milliseconds(50));
        runAll();
        EXPECT_EQ(shownIDs(), c.shown) << c.query;
        EXPECT_EQ(model->selection().selectedIndex(), 0) << c.query << ": the first row is the one chosen";
        EXPECT_FALSE(model->displayList().isStoreRefreshRunning()) << c.query;
        type("");
        runAll();
    }
}

TEST_F(StorePagingTests, HidingThePopupStopsARunningStoreSearch) {
    storeHistory(512, 2);
    makeModel();
    const auto idle = shownIDs();
    model->displayList().setSearchText("c1004");
    main.advance(std::chrono::milliseconds(300));
    main.runUntilIdle();
    main.advance(std::chrono::milliseconds(50));
    main.runUntilIdle();
    ASSERT_TRUE(model->displayList().isStoreRefreshRunning()) << "the semantic search found nothing";
    const auto beforeAnswer = shownIDs();

    center.post(ClipboardPopupViewModel::hideClipboardPopup);
    EXPECT_FALSE(model->displayList().isStoreRefreshRunning());
    runAll();
    EXPECT_EQ(shownIDs(), beforeAnswer) << "a stopped search brings no rows";

    center.post(ClipboardPopupViewModel::clipboardPopupWillShow);
    runAll();
    EXPECT_EQ(model->displayList().searchText.get(), "");
    EXPECT_EQ(shownIDs(), idle);

    // The next search runs to its answer.
    type("c1004");
    main.advance(std::chrono::milliseconds(350));
    runAll();
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"c1004"}));
}

TEST_F(StorePagingTests, AnAnswerForAChangedStateIsDropped) {
    storeHistory(512, 2);
    makeModel();
    const auto loadedOnly = shownIDs();
    model->displayList().setSortOrder(PopupSortOrder::dateAscending);
    const auto beforeAnswer = shownIDs();
    // Folding by the flag alone neither persists nor rebuilds, but the
    // page asked for with the section open no longer fits.
    ClipboardPopupViewModelArrangement::pinnedSectionFlag(*model, true);
    runAll();
    EXPECT_EQ(shownIDs(), beforeAnswer);
    EXPECT_NE(beforeAnswer, loadedOnly);
    EXPECT_EQ(std::find(beforeAnswer.begin(), beforeAnswer.end(), "c1002"), beforeAnswer.end());
}

TEST_F(StorePagingTests, AFullyLoadedHistoryNeverAsksTheStore) {
    storeHistory(40, 2);
    makeModel();
    for (PopupSortOrder order : allPopupSortOrders) {
        model->displayList().setSortOrder(order);
        EXPECT_FALSE(model->displayList().isStoreRefreshRunning()) << rawValue(order);
    }
    model->displayList().setCategoryFilter(PopupFilterCategory::images);
    type("nothing here");
    EXPECT_FALSE(model->displayList().isStoreRefreshRunning());
}

} // namespace
} // namespace velmora::testing
