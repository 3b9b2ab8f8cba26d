/*
 * Answers keyword and text searches over the clipboard history and builds the store's keyword
 * index ahead of them. Both searches first wait until the whole history is open, then either hand
 * a frozen snapshot to HistoryStoreBrowser or fall back to the clips in memory when the store is
 * not usable. After a store search they return to the main executor and give up the answer if the
 * vault locked or the component went away meanwhile. The prewarm draws its snapshot from the same
 * paging component, and its two flags keep one build running with at most one repeat owed.
 */
#include "app/history/HistoryStoreSearch.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// Handed to the in-memory index by both fallback branches of searchHistoryStore, so a search with
// its own ordering works under the same limit as one without.
constexpr std::size_t storeSearchLoadedScannableLimit = 5000;

} // namespace

HistoryStoreSearch::HistoryStoreSearch(Collaborators collaborators) : collaborators_(std::move(collaborators)) {}

void HistoryStoreSearch::prewarmStoreKeywordIndexInBackground() {
    if (!collaborators_.paging.storeIsUsable()) return;
    // Each build goes over the whole table; started at every copy, each would stop the one
    // before it, and copies coming faster than a build kept the cores busy with builds that
    // never finished, the capture of the next copies waiting behind them.
    if (prewarming_) {
        // However many calls arrive during a build, they leave a single flag: five copies made
        // meanwhile lead to one further build, not five.
        prewarmAskedAgain_ = true;
        return;
    }
    prewarming_ = true;
    // Taken before the work moves to the background, so rows that land during the build are not in
    // it. The repeat at the end goes through this line again and gets a fresh snapshot.
    auto taken = collaborators_.paging.takeStoreSnapshot();
    // The lambda captures nothing: its coroutine outlives the lambda object, and only parameters
    // are kept in the coroutine's own frame. A capture would dangle after the first suspension.
    auto warm = [](HistoryStoreSearch* self, std::weak_ptr<bool> alive, std::shared_ptr<const Snapshot> snapshot,
                   std::shared_ptr<const Entries> entries, Executor* background, Executor& main) -> Task<void> {
        if (background != nullptr) co_await resumeOn(*background);
        try {
            Task<bool> prewarming =
                HistoryStoreBrowser::prewarmStoreKeywordIndex(std::move(snapshot), std::move(entries));
            if (co_await std::move(prewarming)) handFreedMemoryBack();
        } catch (...) {
            // A failed build must not leave the coroutine here: the flags are reset below, and
            // with prewarming_ stuck at true no later call would start a build.
            Logger("HistoryStoreBrowser")
                .error("The keyword index of history.sqlite could not be built ahead of a search ({})",
                       {pub(currentExceptionTypeName())});
        }
        // The executor comes in as a parameter, so getting back to it does not touch self, which
        // may be gone until the check of alive has passed.
        co_await resumeOn(main);
        if (!alive.lock()) co_return;
        self->prewarming_ = false;
        // prewarming_ is already false at this point; otherwise the repeated call would stop at
        // its own guard and only set the flag again.
        if (std::exchange(self->prewarmAskedAgain_, false)) self->prewarmStoreKeywordIndexInBackground();
    };
    Executor* background = collaborators_.background;
    Executor& runOn = background != nullptr ? *background : collaborators_.main;
    spawn(runOn, warm(this, alive_, std::move(taken.first), std::move(taken.second), background, collaborators_.main));
}

Task<std::vector<VelmoraItem>> HistoryStoreSearch::searchHistoryStore(std::string query, std::int64_t maxVisible,
                                                                      std::function<bool(const VelmoraItem&)> matching,
                                                                      WindowOrdering ordering,
                                                                      CancellationToken cancel) {
    const Signposts::ScopedInterval signpost(Signposts::search(), "search.keyword");
    // This also guards the casts below: a count of -1 turned into std::size_t would become the
    // largest possible limit.
    if (maxVisible < 1) co_return std::vector<VelmoraItem>{};
    {
        // The whole table's answer, not the launch's first page's.
        std::weak_ptr<bool> alive = alive_;
        Task<bool> waiting = collaborators_.paging.untilTheWholeHistoryIsOpen();
        const bool whole = co_await std::move(waiting);
        if (!whole || !alive.lock()) co_return std::vector<VelmoraItem>{};
    }
    const ClipboardHistoryPolicy policy = collaborators_.historyPolicy();
    if (!collaborators_.paging.storeIsUsable()) {
        ScaleEnvelopeProbe::setupObserver();
        const std::vector<VelmoraItem> loaded(collaborators_.clips.items().begin(), collaborators_.clips.items().end());
        auto index = ScaleEnvelopeProbe::warmIndex(loaded, collaborators_.clips.listRevision());
        if (!ordering.unpinnedPrecedes) {
            co_return index->search(loaded, query, static_cast<std::size_t>(maxVisible),
                                    storeSearchLoadedScannableLimit, matching);
        }
        // With an ordering of the caller's, every match is asked for and the cut comes after the
        // sort. Cut to 2 of 5 matches first, the answer could miss a clip that the ordering puts
        // on top.
        auto found = index->search(loaded, query, loaded.size(), storeSearchLoadedScannableLimit, matching);
        // Pinned clips come first and keep the order the index gave them; only the rest is sorted.
        // They count towards maxVisible: with 3 pinned matches and a limit of 4, one unpinned clip
        // is shown.
        auto firstUnpinned =
            std::stable_partition(found.begin(), found.end(), [](const VelmoraItem& item) { return item.isPinned; });
        std::stable_sort(firstUnpinned, found.end(), ordering.unpinnedPrecedes);
        if (found.size() > static_cast<std::size_t>(maxVisible)) found.resize(static_cast<std::size_t>(maxVisible));
        co_return found;
    }
    std::weak_ptr<bool> alive = alive_;
    auto taken = collaborators_.paging.takeStoreSnapshot();
    std::shared_ptr<const Snapshot> frozen = std::move(taken.first);
    Task<std::optional<std::vector<VelmoraItem>>> searching = HistoryStoreBrowser::search(
        frozen, std::move(taken.second), std::move(query), static_cast<std::size_t>(maxVisible), std::move(matching),
        ordering, [policy](const VelmoraItem& a, const VelmoraItem& b) { return policy.precedes(a, b); },
        collaborators_.background, std::move(cancel));
    std::optional<std::vector<VelmoraItem>> found = co_await std::move(searching);
    co_await resumeOn(collaborators_.main);
    // The snapshot is asked too, because a vault that locked during the search may be unlocked
    // again by now, with the header table no longer marked as locked.
    if (!found || !alive.lock() || collaborators_.storeWriter.isHeaderTableLocked() || frozen->lockMoved()) {
        co_return std::vector<VelmoraItem>{};
    }
    co_return std::move(*found);
}

Task<std::vector<VelmoraItem>> HistoryStoreSearch::searchHistoryViaStore(std::string query) {
    {
        // As above: the whole table's answer.
        std::weak_ptr<bool> alive = alive_;
        Task<bool> waiting = collaborators_.paging.untilTheWholeHistoryIsOpen();
        const bool whole = co_await std::move(waiting);
        if (!whole || !alive.lock()) co_return std::vector<VelmoraItem>{};
    }
    if (query.empty()) {
        // The page is at least 200 clips and no shorter than what is loaded: 30 loaded clips ask
        // for 200, 1200 loaded clips ask for 1200.
        const auto visible = std::max<std::int64_t>(200, static_cast<std::int64_t>(collaborators_.clips.size()));
        Task<std::vector<VelmoraItem>> paging =
            collaborators_.paging.pageFromHistoryStore(visible, nullptr, WindowOrdering{});
        co_return co_await std::move(paging);
    }
    // Without the store: the loaded clips whose preview or source application holds the query.
    if (!collaborators_.paging.storeIsUsable()) co_return collaborators_.clips.searchLoaded(query);
    std::weak_ptr<bool> alive = alive_;
    auto taken = collaborators_.paging.takeStoreSnapshot();
    std::shared_ptr<const Snapshot> frozen = std::move(taken.first);
    Task<std::optional<std::vector<VelmoraItem>>> searching =
        HistoryStoreBrowser::searchText(frozen, std::move(taken.second), std::move(query), collaborators_.background);
    std::optional<std::vector<VelmoraItem>> found = co_await std::move(searching);
    co_await resumeOn(collaborators_.main);
    if (!found || !alive.lock() || collaborators_.storeWriter.isHeaderTableLocked() || frozen->lockMoved()) {
        co_return std::vector<VelmoraItem>{};
    }
    co_return std::move(*found);
}

} // namespace velmora
