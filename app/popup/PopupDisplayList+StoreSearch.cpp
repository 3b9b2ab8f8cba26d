#include "app/popup/PopupDisplayList.hpp"

#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// What a page from the store must pass: the type tab and the exact category
// label (a clip without a label never passes a label filter).
std::function<bool(const VelmoraItem&)> storePageFilter(PopupFilterCategory category,
                                                        const std::optional<std::string>& label) {
    if (category == PopupFilterCategory::all && !label) return nullptr;
    return [category, label](const VelmoraItem& item) {
        if (!matches(category, item)) return false;
        return !label || PopupDisplayListBuilder::aiLabel(item) == *label;
    };
}

} // namespace

void PopupDisplayList::cancelStoreRefresh() {
    if (storeRefreshTask_) storeRefreshTask_->cancel();
    storeRefreshTask_.reset();
    runningStoreAsk_.reset();
    storeRefreshAskedAgain_ = false;
}

bool PopupDisplayList::isStoreRefreshRunning() const { return storeRefreshTask_ != nullptr; }

bool PopupDisplayList::isStoreSearchRunning() const {
    return storeRefreshTask_ && runningStoreAsk_ && runningStoreAsk_->isSearch;
}

void PopupDisplayList::scheduleStoreBackedRefreshIfNeeded() {
    if (!history_.store().hasStoreEntriesOutsideLoadedItems()) {
        cancelStoreRefresh();
        // What waited on a store search (given up now, or ended and asked again) is not left
        // waiting: once the rows built now are shown, it goes on with them.
        search_.postSearchMayHaveSettled();
        return;
    }
    StoreRefreshAsk ask;
    ask.text = search_.searchText.get();
    ask.isSearch = !ask.text.empty();
    ask.windowSize = renderWindow.get().size;
    ask.category = filters_.categoryFilter.get();
    ask.label = filters_.aiCategoryFilter.get();
    ask.order = filters_.sortOrder.get();
    if (!ask.isSearch) {
        ask.collapsed = isPinnedSectionCollapsed.get();
        ask.capacity = idleWindowCapacity();
        if (ask.order == SortOrder::dateDescending && ask.category == PopupFilterCategory::all && !ask.label &&
            static_cast<std::int64_t>(history_.clips().clipboardItems().size()) >= ask.capacity) {
            cancelStoreRefresh();
            return;
        }
    }
    // Each start over the whole store (a search builds its keyword index for the new list) would
    // be given up at the next change: copies coming faster than that kept every core busy with
    // work nobody waited for, the capture of the next copies among it.
    if (storeRefreshTask_ && runningStoreAsk_ == ask) {
        storeRefreshAskedAgain_ = true;
        return;
    }
    cancelStoreRefresh();
    auto cancel = std::make_shared<CancellationSource>();
    storeRefreshTask_ = cancel;
    runningStoreAsk_ = ask;
    if (ask.isSearch) {
        // Even with semantic matches the store is searched: a clip not loaded that holds the words
        // typed is found (the semantic search reads only the loaded clips, and loosely).
        spawn(main_, runStoreSearch(ask.text, ask.windowSize, ask.category, ask.label, ask.order, cancel));
        return;
    }
    spawn(main_, runStorePage(ask.capacity, ask.windowSize, ask.collapsed, ask.category, ask.label, ask.order, cancel));
}

bool PopupDisplayList::endStoreRefresh() {
    storeRefreshTask_.reset();
    runningStoreAsk_.reset();
    if (!std::exchange(storeRefreshAskedAgain_, false)) return false;
    // The answer is for the list as it was when asked: it is not shown, and the list as it is
    // now is asked for.
    scheduleStoreBackedRefreshIfNeeded();
    return true;
}

Task<void> PopupDisplayList::runStoreSearch(std::string query, int windowSize, PopupFilterCategory category,
                                            std::optional<std::string> label, SortOrder order,
                                            std::shared_ptr<CancellationSource> cancel) {
    if (cancel->isCancelled()) co_return;
    auto search = history_.store().searchHistoryStore(query, windowSize, storePageFilter(category, label),
                                                      PopupStoredHistory::WindowOrdering{unpinnedPrecedes(order)},
                                                      cancel->token());
    std::vector<VelmoraItem> answer = co_await std::move(search);
    // Cancelled by a later rebuild or by the model going away.
    if (cancel->isCancelled()) co_return;
    if (endStoreRefresh()) co_return;
    applyStoreSearchAnswer(std::move(answer), query, windowSize, category, label, order);
    // Keys pressed before the store's rows came go on with them.
    search_.searchMayHaveSettled();
}

void PopupDisplayList::applyStoreSearchAnswer(std::vector<VelmoraItem> answer, const std::string& query,
                                              int windowSize, PopupFilterCategory category,
                                              const std::optional<std::string>& label, SortOrder order) {
    if (search_.searchText.get() != query || renderWindow.get().size != windowSize ||
        filters_.categoryFilter.get() != category || filters_.aiCategoryFilter.get() != label ||
        filters_.sortOrder.get() != order) {
        return;
    }
    if (!search_.searchResults().empty()) {
        // Nothing in the store holds the words: the semantic matches stand.
        if (answer.empty()) return;
        // The clips of the whole history that hold the words take the place of the semantic matches
        // (those read only the loaded clips, and loosely), as when the loaded clips hold them; the
        // first is the one chosen.
        applyStoreSearchPage(std::move(answer), false);
        search_.highlightBestMatch(true);
        return;
    }
    // Asked before the rows change, as they carry the highlight along with them.
    const bool followsBestMatch = search_.highlightIsLeftOnBestMatch();
    applyStoreSearchPage(std::move(answer), false);
    if (followsBestMatch) search_.highlightBestMatch(false);
}

Task<void> PopupDisplayList::runStorePage(int capacity, int windowSize, bool collapsed, PopupFilterCategory category,
                                          std::optional<std::string> label, SortOrder order,
                                          std::shared_ptr<CancellationSource> cancel) {
    if (cancel->isCancelled()) co_return;
    auto page = history_.store().pageFromHistoryStore(capacity, storePageFilter(category, label),
                                                      PopupStoredHistory::WindowOrdering{unpinnedPrecedes(order)});
    std::vector<VelmoraItem> answer = co_await std::move(page);
    if (cancel->isCancelled()) co_return;
    if (endStoreRefresh()) co_return;
    if (!search_.searchText.get().empty() || renderWindow.get().size != windowSize ||
        isPinnedSectionCollapsed.get() != collapsed || filters_.categoryFilter.get() != category ||
        filters_.aiCategoryFilter.get() != label || filters_.sortOrder.get() != order) {
        co_return;
    }
    applyStoreSearchPage(std::move(answer), category == PopupFilterCategory::all && !label);
}

void PopupDisplayList::applyStoreSearchPage(std::vector<VelmoraItem> items, bool isIdleUnfiltered) {
    const int capacity = idleWindowCapacity();
    const auto n = static_cast<std::int64_t>(items.size());
    applyPinnedCollapse(std::move(items));
    const std::int64_t w = renderWindow.get().size + collapsedPinnedCount.get();
    if (n < capacity) {
        setMatchCount(n, true);
    } else if (isIdleUnfiltered) {
        setMatchCount(reachableHistoryCount(), true);
    } else {
        const std::int64_t shown = std::min(w, n);
        setMatchCount(shown, shown == 0);
    }
    host_.followRows();
}

} // namespace velmora
