#include "app/popup/PopupDisplayList.hpp"

#include "app/history/HistoryComponents.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/popup/PopupStoreWindow.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

std::string hostTestJoinedIDs(std::vector<std::string> ids) {
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
    return joined;
}

// The list on its own, over a recording host: what it asks of the popup
// around it, in the order it asks.
class DisplayListHostTest : public LoadingFixture {
protected:
    ~DisplayListHostTest() override {
        list = nullptr;
        pieces.reset();
        runAll();
    }

    // A pinned clip and two unpinned ones; the list shows p1, a, b.
    void makeList() {
        VelmoraItem pinned = clip("p1", 100);
        pinned.isPinned = true;
        pinned.pinnedAt = Date(10.0);
        useHistory(make(false));
        manager->adoptLoadedItems({pinned, clip("a", 300), clip("b", 200)});

        popupHistory = PopupHistoryAdapter::make(*parts);
        PopupDisplayList::Host host;
        host.followRows = [this] {
            std::vector<std::string> ids;
            for (const VelmoraItem& item : list->displayItems()) ids.push_back(item.id);
            calls.push_back("follow " + hostTestJoinedIDs(ids));
        };
        host.isEditingRow = [this] { return editingRow; };
        host.pinnedSectionWillFold = [this] { calls.push_back("fold"); };
        host.keepOnlyShown = [this](const std::unordered_set<std::string>& shown) {
            std::vector<std::string> ids(shown.begin(), shown.end());
            std::sort(ids.begin(), ids.end());
            calls.push_back("keep " + hostTestJoinedIDs(ids));
        };
        host.announce = [this](const std::string& message) { calls.push_back("announce " + message); };
        pieces = std::make_unique<Pieces>(*this, std::move(host));
        list = &pieces->rows;
        list->updateFilteredItems();
        runAll();
        calls.clear();
    }

    // The semantic search finds clip b.
    Task<std::vector<SearchResult>> answer() {
        SearchResult result;
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == "b") result.item = item;
        }
        co_return std::vector<SearchResult>{result};
    }

    // Where the search puts the highlight: recorded, on no clip.
    class RecordingHighlight : public PopupRowHighlight {
    public:
        explicit RecordingHighlight(std::vector<std::string>& calls) : calls_(calls) {}
        void setSelectedIndex(int index) override { calls_.push_back("select " + std::to_string(index)); }
        const std::optional<std::string>& selectedItemID() const override { return none_; }

    private:
        std::vector<std::string>& calls_;
        std::optional<std::string> none_;
    };

    // The rows with what they are built from, made in the order the list pane makes them.
    struct Pieces {
        Pieces(DisplayListHostTest& test, PopupDisplayList::Host host)
            : highlight(test.calls), rowSlots(), rows(rowsDependencies(test), std::move(host)),
              rowCaches(PopupRowCaches::Dependencies(test.main, *test.popupHistory)),
              filters(PopupListFilters::Dependencies(*test.popupHistory), rows),
              storeWindow(test.main, *test.popupHistory, rows),
              search(searchDependencies(test), rows, highlight, storeWindow) {}

        PopupDisplayList::Dependencies rowsDependencies(DisplayListHostTest& test) {
            PopupDisplayList::Dependencies dependencies(test.main, test.clock, *test.popupHistory, rowCaches, search,
                                                        filters, storeWindow, rowSlots);
            dependencies.maxVisibleItems = 50;
            return dependencies;
        }
        static PopupListSearch::Dependencies searchDependencies(DisplayListHostTest& test) {
            PopupListSearch::Dependencies dependencies(test.main, test.clock);
            dependencies.semanticSearch = [&test](std::string, std::int64_t) { return test.answer(); };
            return dependencies;
        }

        RecordingHighlight highlight;
        PopupRowSlots rowSlots;
        PopupDisplayList rows;
        PopupRowCaches rowCaches;
        PopupListFilters filters;
        PopupStoreWindow storeWindow;
        PopupListSearch search;
    };

    bool editingRow = false;
    std::vector<std::string> calls;
    std::shared_ptr<PopupHistory> popupHistory;
    std::unique_ptr<Pieces> pieces;
    PopupDisplayList* list = nullptr;
};

TEST_F(DisplayListHostTest, FoldingClosesWhatSitsOnFoldedRowsBeforeTheSelectionFollowsTheRows) {
    makeList();

    list->setPinnedSectionCollapsed(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"fold", "keep a,b", "follow a,b", "announce Pinned collapsed, 1 item"}));

    // Unfolding hides no row, so nothing open is asked to close.
    calls.clear();
    list->setPinnedSectionCollapsed(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"follow p1,a,b", "announce Pinned expanded, 1 item"}));
}

TEST_F(DisplayListHostTest, AnOpenRowEditOrASearchKeepsThePinnedSectionAsItIs) {
    makeList();
    EXPECT_TRUE(list->canTogglePinnedSection());

    editingRow = true;
    EXPECT_FALSE(list->canTogglePinnedSection());

    editingRow = false;
    pieces->search.setSearchText("a");
    EXPECT_FALSE(list->canTogglePinnedSection());
}

TEST_F(DisplayListHostTest, SemanticResultsSelectTheFirstRowUnlessTheSelectionIsKept) {
    makeList();
    pieces->search.setSearchText("word");
    EXPECT_TRUE(calls.empty());

    // The pause ends and the search runs as typed: its results take the selection to the top.
    main.advance(PopupListSearch::searchPause);
    runAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"follow b", "select 0"}));

    // The same search run again for a wider window keeps the selection where it is.
    calls.clear();
    pieces->search.performSearch("word", true);
    runAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"follow b"}));
}

} // namespace
} // namespace velmora::testing
