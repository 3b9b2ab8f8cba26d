/*
 * Answers history searches from the store, or from the loaded clips when the store can't be used.
 * Both searches first wait for the whole history if only its first page is in, then take a
 * snapshot, let HistoryStoreBrowser search it, and return to the main executor to check that the
 * answer still counts. An empty list can therefore mean that nothing matched or that an answer was
 * dropped.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/history/HistoryStoreBrowser.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::size_t loadedSearchScannableLimit = 5000;

} // namespace

void ClipboardManager::prewarmStoreKeywordIndexInBackground() {
    if (!storeIsUsable()) return;
    auto taken = takeStoreSnapshot();
    // The lambda captures nothing: its coroutine can outlive the lambda object, and captures would
    // go with that object, while parameters live in the coroutine's own frame.
    auto warm = [](std::shared_ptr<const StoreSnapshot> snapshot, std::shared_ptr<const StoreEntries> entries,
                   Executor* background) -> Task<void> {
        // Without a background executor the work stays on main_, where the spawn below starts it.
        if (background != nullptr) co_await resumeOn(*background);
        Task<bool> prewarming = HistoryStoreBrowser::prewarmStoreKeywordIndex(std::move(snapshot), std::move(entries));
        if (co_await std::move(prewarming)) HistoryLaunchLoad::releaseFreedMemory();
    };
    Executor& runOn = loading_.background != nullptr ? *loading_.background : main_;
    spawn(runOn, warm(std::move(taken.first), std::move(taken.second), loading_.background));
}

Task<std::vector<VelmoraItem>> ClipboardManager::searchHistoryStore(std::string query, std::int64_t maxVisible,
                                                                   std::function<bool(const VelmoraItem&)> matching,
                                                                   WindowOrdering ordering,
                                                                   CancellationToken cancel) {
    const Signposts::ScopedInterval signpost(Signposts::search(), "search.keyword");
    // Turned away before the casts to size_t below, where -1 would become a huge limit.
    if (maxVisible < 1) co_return std::vector<VelmoraItem>{};
    if (launchLoad_.showsFirstPageOnly() && isLoadingHistory.get()) {
        // Only the first page is in: the search waits for the whole table rather than answer from a part of it.
        std::weak_ptr<bool> alive = alive_;
        Task<void> whole = launchLoad_.loadClipboardHistory();
        co_await std::move(whole);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return std::vector<VelmoraItem>{};
    }
    // Held by value and copied into the comparison below, so one search keeps one policy even if
    // the settings change while it runs.
    const ClipboardHistoryPolicy policy = historyPolicy();
    if (!storeIsUsable()) {
        ScaleEnvelopeProbe::setupObserver();
        const std::vector<VelmoraItem> loaded(history_.items().begin(), history_.items().end());
        auto index = ScaleEnvelopeProbe::warmIndex(loaded, history_.listRevision());
        if (!ordering.unpinnedPrecedes) {
            co_return index->search(loaded, query, static_cast<std::size_t>(maxVisible), loadedSearchScannableLimit,
                                    matching);
        }
        // The limit here is the whole list's size, because the cut must come after the ordering.
        // With matches A, B, C, a maxVisible of 2 and an ordering that puts C first, cutting here
        // would lose C.
        auto found = index->search(loaded, query, loaded.size(), loadedSearchScannableLimit, matching);
        // Pinned clips go first in the order the index gave them, and only the rest are sorted.
        // With 3 pinned, 4 unpinned and a maxVisible of 5, the result is the 3 pinned and the
        // first 2 unpinned.
        auto firstUnpinned = std::stable_partition(found.begin(), found.end(),
                                                   [](const VelmoraItem& item) { return item.isPinned; });
        std::stable_sort(firstUnpinned, found.end(), ordering.unpinnedPrecedes);
        if (found.size() > static_cast<std::size_t>(maxVisible)) found.resize(static_cast<std::size_t>(maxVisible));
        co_return found;
    }
    std::weak_ptr<bool> alive = alive_;
    auto taken = takeStoreSnapshot();
    // Kept here as well as handed to the search, because lockMoved() is asked of the same snapshot
    // after the wait.
    std::shared_ptr<const StoreSnapshot> frozen = std::move(taken.first);
    Task<std::optional<std::vector<VelmoraItem>>> searching = HistoryStoreBrowser::search(
        frozen, std::move(taken.second), std::move(query), static_cast<std::size_t>(maxVisible), std::move(matching),
        ordering, [policy](const VelmoraItem& a, const VelmoraItem& b) { return policy.precedes(a, b); },
        loading_.background, std::move(cancel));
    std::optional<std::vector<VelmoraItem>> found = co_await std::move(searching);
    co_await resumeOn(main_);
    // The order of the tests matters: the manager's flag is read only once the token shows that
    // the manager is still there.
    if (!found || !alive.lock() || isHeaderTableLocked_ || frozen->lockMoved()) co_return std::vector<VelmoraItem>{};
    // *found is an lvalue, so without the move the whole list would be copied.
    co_return std::move(*found);
}

Task<std::vector<VelmoraItem>> ClipboardManager::searchHistoryViaStore(std::string query) {
    if (launchLoad_.showsFirstPageOnly() && isLoadingHistory.get()) {
        // As above: the whole table's answer, not the first page's.
        std::weak_ptr<bool> alive = alive_;
        Task<void> whole = launchLoad_.loadClipboardHistory();
        co_await std::move(whole);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return std::vector<VelmoraItem>{};
    }
    if (query.empty()) {
        // An empty query is a page, not a search: at least 200 clips, or as many as the history
        // counts. A size of 35 asks for 200, a size of 1200 for 1200.
        const auto visible = std::max<std::int64_t>(200, static_cast<std::int64_t>(history_.size()));
        Task<std::vector<VelmoraItem>> paging = pageFromHistoryStore(visible, nullptr, WindowOrdering{});
        co_return co_await std::move(paging);
    }
    // Without the store: the loaded clips whose preview or source application holds the query.
    if (!storeIsUsable()) co_return searchClipboardHistory(query);
    std::weak_ptr<bool> alive = alive_;
    auto taken = takeStoreSnapshot();
    std::shared_ptr<const StoreSnapshot> frozen = std::move(taken.first);
    // Unlike searchHistoryStore, this passes no limit, filter, ordering or cancellation token.
    Task<std::optional<std::vector<VelmoraItem>>> searching =
        HistoryStoreBrowser::searchText(frozen, std::move(taken.second), std::move(query), loading_.background);
    std::optional<std::vector<VelmoraItem>> found = co_await std::move(searching);
    co_await resumeOn(main_);
    if (!found || !alive.lock() || isHeaderTableLocked_ || frozen->lockMoved()) co_return std::vector<VelmoraItem>{};
    co_return std::move(*found);
}

} // namespace velmora
