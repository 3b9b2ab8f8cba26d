/*
 * Chooses which unloaded rows are worth bringing in, reads them batch by batch on the background
 * executor and merges each batch into the clip list on the main one. A load is tied to a
 * generation number and to the vault lock count at its start; both are compared again around the
 * awaits, and a mismatch ends the load. After the last batch the overview backfill runs, and only
 * then does the load count as finished. What earlier batches merged stays listed when a load is
 * stopped.
 */
#include "app/history/HistoryOlderClips.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/HistoryRowsByID.hpp"
#include "app/history/HistoryOverviewBackfill.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/StoredClipReads.hpp"
#include "app/search/VaultLockCounter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// Limits the estimated reading time of one batch. Stops and vault locks are noticed between
// batches, so a larger value makes a load slower to end.
constexpr double olderClipsBatchBudgetMs = 2000.0;

} // namespace

HistoryOlderClips::HistoryOlderClips(History& history, Collaborators collaborators)
    : history_(history), collaborators_(std::move(collaborators)) {}

// A suspended load holds only a weak pointer to this flag, so its next lock() fails and it leaves
// before using a member.
HistoryOlderClips::~HistoryOlderClips() { alive_.reset(); }

std::vector<ClipboardHistoryMetadata> HistoryOlderClips::olderClipsEligible(std::vector<ClipboardHistoryMetadata> history,
                                                                         const std::unordered_set<std::string>& unloadedIDs,
                                                                         std::int64_t maxHistoryItems) {
    std::stable_sort(history.begin(), history.end(), [](const ClipboardHistoryMetadata& a, const ClipboardHistoryMetadata& b) {
        return a.timestamp > b.timestamp;
    });
    // The window is cut from loaded and unloaded rows together, newest first, and filtered
    // afterwards. An unloaded row therefore qualifies by its place in the whole history, not by
    // its place among the unloaded rows.
    const auto [window, rest] = ClipboardHistoryPolicy::partitionLoadWindow(
        history, ClipboardHistoryPolicy::captureBudget(maxHistoryItems), std::numeric_limits<double>::infinity());
    std::vector<ClipboardHistoryMetadata> eligible;
    for (const auto& row : window) {
        if (unloadedIDs.contains(row.id)) eligible.push_back(row);
    }
    return eligible;
}

std::vector<ClipboardHistoryMetadata> HistoryOlderClips::olderClipsEligible(std::optional<std::int64_t> limit) const {
    const ClipHistory& clips = collaborators_.clips;
    const HistoryHeaderIndex& table = collaborators_.storeWriter.headerTable();
    if (clips.unloadedRows().empty()) return {};
    std::unordered_set<std::string> candidates;
    // Once rows live in the store, one with an overview can be found without being loaded, so only
    // rows lacking one are candidates. Before that, or with an empty header table, nothing tells
    // them apart and every unloaded row is a candidate.
    if (collaborators_.load.isHistoryStoreCutOver && table.count() > 0) {
        // Every row has its overview: none to look for among the unloaded rows.
        if (table.missingOverviewCount() == 0) return {};
        std::unordered_set<std::string> missing;
        const auto entries = table.sharedEntries();
        for (const auto& entry : *entries) {
            if (!entry.hasOverview) missing.insert(entry.row.id);
        }
        for (const auto& row : clips.unloadedRows()) {
            if (missing.contains(row.id)) candidates.insert(row.id);
        }
    } else {
        for (const auto& row : clips.unloadedRows()) candidates.insert(row.id);
    }
    if (candidates.empty()) return {};
    return olderClipsEligible(
        ClipboardHistoryPolicy::mergedHistoryRows(collaborators_.reads.loadedHistoryMetadata(), clips.unloadedRows()), candidates,
        limit.value_or(ClipboardHistoryPolicy::maxHistoryItems(collaborators_.settings)));
}

std::vector<std::vector<ClipboardHistoryMetadata>>
HistoryOlderClips::olderClipsBatches(const std::vector<ClipboardHistoryMetadata>& rows, double budgetMs) {
    std::vector<std::vector<ClipboardHistoryMetadata>> batches;
    std::vector<ClipboardHistoryMetadata> current;
    double sum = 0;
    for (const auto& row : rows) {
        const double cost = ClipboardHistoryPolicy::estimatedLoadCostMs(row);
        // With a budget of 2000 and costs 900, 800 and 700, the first two make a batch of 1700;
        // the third would reach 2400, so it starts the next batch. A sum equal to the budget still
        // fits. A row of 2500 gets a batch to itself, and the check for an empty batch keeps an
        // empty one from being pushed before it.
        if (!current.empty() && sum + cost > budgetMs) {
            batches.push_back(std::move(current));
            // A moved-from vector has no promised content, so it is cleared before it is filled
            // again.
            current.clear();
            sum = 0;
        }
        current.push_back(row);
        sum += cost;
    }
    if (!current.empty()) batches.push_back(std::move(current));
    return batches;
}

void HistoryOlderClips::refreshOlderClipsLoadable() {
    const auto count = static_cast<std::int64_t>(olderClipsEligible(std::nullopt).size());
    // An unchanged count is not set again, which spares the published value a needless update.
    if (count != olderClipsLoadable.get()) olderClipsLoadable.set(count);
}

void HistoryOlderClips::loadOlderClips(std::optional<std::int64_t> limit) {
    // One load at a time: a request made during a load is dropped, not queued.
    if (olderClipsLoadTask_) return;
    const auto eligible = olderClipsEligible(limit);
    if (eligible.empty()) {
        refreshOlderClipsLoadable();
        return;
    }
    // A stopped load may still be suspended under an older number; the new number tells it that it
    // no longer owns the counts.
    const std::int64_t generation = ++olderClipsLoadGeneration_;
    const std::int64_t locksAtStart = collaborators_.locks->value();
    olderClipsRemaining.set(static_cast<std::int64_t>(eligible.size()));
    auto batches = olderClipsBatches(eligible, olderClipsBatchBudgetMs);
    auto link = std::make_shared<HistoryWriteLink>();
    olderClipsLoadTask_ = link;
    // The lambda captures nothing on purpose. Coroutine parameters are kept in the coroutine's
    // frame, while captures would live in this local object, which is gone once the function
    // returns.
    auto run = [](HistoryOlderClips* older, std::weak_ptr<bool> alive,
                  std::vector<std::vector<ClipboardHistoryMetadata>> batches, std::int64_t generation,
                  std::int64_t locksAtStart, std::shared_ptr<HistoryWriteLink> link) -> Task<void> {
        if (alive.lock()) {
            Task<void> running = older->runOlderClipsLoad(std::move(batches), generation, locksAtStart);
            co_await std::move(running);
        }
        // Reached also when the component was gone before the load began, so the link is finished
        // either way.
        link->finish();
    };
    spawn(collaborators_.main, run(this, alive_, std::move(batches), generation, locksAtStart, link));
}

void HistoryOlderClips::stopLoadingOlderClips() {
    if (!olderClipsLoadTask_ && !olderClipsRemaining.get()) return;
    // The running coroutine is not interrupted: it sees the new generation at its next check and
    // leaves. Meanwhile the load already counts as ended, so another may start.
    ++olderClipsLoadGeneration_;
    olderClipsLoadTask_.reset();
    olderClipsRemaining.set(std::nullopt);
    refreshOlderClipsLoadable();
}

// Called on the background executor, so it only gathers results and leaves the clip list alone. An
// exception is kept with its row, so one unreadable clip does not cost the batch; the merge needs
// the error to tell a missing payload from other failures.
HistoryLoadResult HistoryOlderClips::readOlderClipsBatch(const std::vector<ClipboardHistoryMetadata>& batch) const {
    HistoryLoadResult result;
    for (const auto& row : batch) {
        if (HistoryRowItems::isLargeWithoutText(row)) {
            result.items.push_back(HistoryRowItems::deferredItem(row, collaborators_.storedMetadata));
            continue;
        }
        try {
            result.items.push_back(collaborators_.reads.rehydrateHistoryRow(row));
        } catch (...) {
            result.failed.push_back({row, std::current_exception()});
        }
    }
    return result;
}

Task<void> HistoryOlderClips::runOlderClipsLoad(std::vector<std::vector<ClipboardHistoryMetadata>> batches,
                                               std::int64_t generation, std::int64_t locksAtStart) {
    // Copied into the coroutine's frame, because alive_ itself cannot be read once the component
    // is destroyed.
    std::weak_ptr<bool> alive = alive_;
    Executor& main = collaborators_.main;
    Executor& background = collaborators_.background != nullptr ? *collaborators_.background : main;
    auto moved = [this, locksAtStart] { return collaborators_.locks->value() != locksAtStart; };
    for (const auto& batch : batches) {
        // The generation is compared before the lock count: a superseded load must leave quietly,
        // since stopLoadingOlderClips() here would end the newer load.
        if (generation != olderClipsLoadGeneration_) co_return;
        if (moved()) {
            stopLoadingOlderClips();
            co_return;
        }
        co_await resumeOn(background);
        HistoryLoadResult result = readOlderClipsBatch(batch);
        co_await resumeOn(main);
        // Has to come before any use of a member, as the component may have been destroyed during
        // the read.
        if (!alive.lock()) co_return;
        if (!mergeOlderClipsBatch(result, batch, generation, locksAtStart)) co_return;
        // Takes off the whole batch, failed and dropped rows included: with 10 eligible and a
        // batch of 4, 6 remain.
        const std::int64_t remaining =
            std::max<std::int64_t>(0, olderClipsRemaining.get().value_or(0) - static_cast<std::int64_t>(batch.size()));
        olderClipsRemaining.set(remaining);
    }
    if (generation != olderClipsLoadGeneration_) co_return;
    if (moved()) {
        stopLoadingOlderClips();
        co_return;
    }
    // The load still counts as under way here, with 0 remaining, so a new request is refused until
    // the backfill ends.
    Task<std::int64_t> backfilling = collaborators_.overviewBackfill.backfillMissingOverviews(nullptr);
    (void)co_await std::move(backfilling);
    co_await resumeOn(main);
    if (!alive.lock() || generation != olderClipsLoadGeneration_) co_return;
    if (moved()) {
        stopLoadingOlderClips();
        co_return;
    }
    olderClipsLoadTask_.reset();
    olderClipsRemaining.set(std::nullopt);
    refreshOlderClipsLoadable();
}

// Answers false when the load must end, and true otherwise, even if nothing was merged. It does
// not suspend, so no other main-executor work runs between its checks and its changes.
bool HistoryOlderClips::mergeOlderClipsBatch(const HistoryLoadResult& result,
                                            const std::vector<ClipboardHistoryMetadata>& readFrom,
                                            std::int64_t generation, std::int64_t locksAtStart) {
    if (generation != olderClipsLoadGeneration_) return false;
    if (collaborators_.locks->value() != locksAtStart) {
        stopLoadingOlderClips();
        return false;
    }
    ClipHistory& clips = collaborators_.clips;
    // The rows held in clips.unloadedRows() by id, unchanged until the end.
    HistoryRowsByID current;
    current.reserve(clips.unloadedRows().size());
    for (const auto& row : clips.unloadedRows()) current.insert(&row);
    std::unordered_map<std::string, ClipboardHistoryMetadata> read;
    for (const auto& row : readFrom) read.emplace(row.id, row);
    std::unordered_set<std::string> loaded;
    for (const auto& item : clips.items()) loaded.insert(item.id);

    std::vector<VelmoraItem> kept;
    for (VelmoraItem item : result.items) {
        const ClipboardHistoryMetadata* const* found = current.find(item.id);
        // The lists may have changed during the read. A row no longer among the unloaded ones is
        // not brought back, and a clip already listed is not listed twice.
        if (found == nullptr || loaded.contains(item.id)) continue;
        const ClipboardHistoryMetadata* now = *found;
        const auto then = read.find(item.id);
        // The category changed while the clip was being read. The stored metadata's category is
        // preferred for rows that are not large without text; if there is none, the row's present
        // category is used.
        if (then != read.end() && then->second.category != now->category) {
            std::optional<std::string> category;
            if (!HistoryRowItems::isLargeWithoutText(*now) && collaborators_.storedMetadata) {
                if (auto stored = collaborators_.storedMetadata(item.id)) category = stored->category;
            }
            if (!category) category = now->category;
            if (item.metadata) {
                item.metadata = item.metadata->withCategory(category);
            } else {
                item.metadata = HistoryRowItems::metadataOverlayingCategory(
                    std::nullopt, now->withCategory(category), item.preview.type, std::nullopt);
            }
        }
        kept.push_back(std::move(item));
    }
    std::unordered_set<std::string> takeOut;
    for (const auto& item : kept) takeOut.insert(item.id);
    for (const auto& failure : result.failed) {
        // A row whose payload is missing leaves the unloaded rows without becoming a clip. Rows
        // that failed otherwise stay there, so a later load can try them again.
        if (HistoryLoadErrors::isPayloadMissing(failure.error) && current.contains(failure.row.id.unpacked())) takeOut.insert(failure.row.id);
    }
    // The index points into the unloaded rows, which are replaced below, so it is emptied first.
    current.clear();
    if (takeOut.empty()) return true;
    std::vector<VelmoraItem> items(clips.items().begin(), clips.items().end());
    // Appended without regard to order; sortClipboardItems() below puts the list right. Copied,
    // not moved, because the ids are still taken from kept.
    items.insert(items.end(), kept.begin(), kept.end());
    history_.replaceClipboardItems(std::move(items));
    std::vector<std::string> keptIDs;
    keptIDs.reserve(kept.size());
    for (const auto& item : kept) keptIDs.push_back(item.id);
    collaborators_.reads.registerSecretsPastTheBound(keptIDs);
    // Takes the id list over, so it must follow the secret registration, which reads the same
    // list.
    collaborators_.reads.indexLoadedItemsForSearch(std::move(keptIDs));
    HistoryRowList rows = clips.unloadedRows();
    rows.eraseIf([&takeOut](const ClipboardHistoryMetadata& row) { return takeOut.contains(row.id); });
    clips.setUnloadedRows(std::move(rows));
    history_.sortClipboardItems();
    // Dropping rows with missing payloads alone lists no new clip, so it posts nothing.
    if (!kept.empty()) history_.postChange();
    return true;
}

} // namespace velmora
