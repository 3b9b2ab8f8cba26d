#include "app/popup/PopupDisplayList.hpp"

#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/popup/PopupHistory.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>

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
}

bool PopupDisplayList::isStoreRefreshRunning() const { return storeRefreshTask_ != nullptr; }

void PopupDisplayList::scheduleStoreBackedRefreshIfNeeded() {
    cancelStoreRefresh();
    if (!history_.store().hasStoreEntriesOutsideLoadedItems()) return;
    const std::string text = searchText.get();
    const int windowSize = renderWindow.get().size;
    const PopupFilterCategory category = categoryFilter.get();
    const std::optional<std::string> label = aiCategoryFilter.get();
    const SortOrder order = sortOrder.get();
    if (!text.empty()) {
        // Even with semantic matches the store is searched: a clip not loaded that holds the words
        // typed is found (the semantic search reads only the loaded clips, and loosely).
        auto cancel = std::make_shared<CancellationSource>();
        storeRefreshTask_ = cancel;
        spawn(main_, runStoreSearch(text, windowSize, category, label, order, cancel));
        return;
    }
    const bool collapsed = isPinnedSectionCollapsed.get();
    const int capacity = idleWindowCapacity();
    if (order == SortOrder::dateDescending && category == PopupFilterCategory::all && !label &&
        static_cast<std::int64_t>(history_.clips().clipboardItems().size()) >= capacity) {
        return;
    }
    auto cancel = std::make_shared<CancellationSource>();
    storeRefreshTask_ = cancel;
    spawn(main_, runStorePage(capacity, windowSize, collapsed, category, label, order, cancel));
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
    storeRefreshTask_.reset();
    if (searchText.get() != query || renderWindow.get().size != windowSize || categoryFilter.get() != category ||
        aiCategoryFilter.get() != label || sortOrder.get() != order) {
        co_return;
    }
    if (!searchResults_.empty()) {
        // Nothing in the store holds the words: the semantic matches stand.
        if (answer.empty()) co_return;
        // The clips of the whole history that hold the words take the place of the semantic matches
        // (those read only the loaded clips, and loosely), as when the loaded clips hold them; the
        // first is the one chosen.
        applyStoreSearchPage(std::move(answer), false);
        host_.selectFirstRow();
        co_return;
    }
    applyStoreSearchPage(std::move(answer), false);
}

Task<void> PopupDisplayList::runStorePage(int capacity, int windowSize, bool collapsed, PopupFilterCategory category,
                                          std::optional<std::string> label, SortOrder order,
                                          std::shared_ptr<CancellationSource> cancel) {
    if (cancel->isCancelled()) co_return;
    auto page = history_.store().pageFromHistoryStore(capacity, storePageFilter(category, label),
                                                      PopupStoredHistory::WindowOrdering{unpinnedPrecedes(order)});
    std::vector<VelmoraItem> answer = co_await std::move(page);
    if (cancel->isCancelled()) co_return;
    storeRefreshTask_.reset();
    if (!searchText.get().empty() || renderWindow.get().size != windowSize ||
        isPinnedSectionCollapsed.get() != collapsed || categoryFilter.get() != category ||
        aiCategoryFilter.get() != label || sortOrder.get() != order) {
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
