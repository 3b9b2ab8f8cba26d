#include "app/history/ClipboardManager.hpp"

#include "app/history/HistoryLoadErrors.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

constexpr double olderClipsBatchBudgetMs = 2000.0;


} // namespace

std::vector<ClipboardHistoryMetadata> ClipboardManager::olderClipsEligible(std::vector<ClipboardHistoryMetadata> history,
                                                                         const std::unordered_set<std::string>& unloadedIDs,
                                                                         std::int64_t maxHistoryItems) {
    std::stable_sort(history.begin(), history.end(), [](const ClipboardHistoryMetadata& a, const ClipboardHistoryMetadata& b) {
        return a.timestamp > b.timestamp;
    });
    const auto [window, rest] = ClipboardHistoryPolicy::partitionLoadWindow(
        history, captureBudget(maxHistoryItems), std::numeric_limits<double>::infinity());
    std::vector<ClipboardHistoryMetadata> eligible;
    for (const auto& row : window) {
        if (unloadedIDs.contains(row.id)) eligible.push_back(row);
    }
    return eligible;
}

std::vector<ClipboardHistoryMetadata> ClipboardManager::olderClipsEligible(std::optional<std::int64_t> limit) const {
    if (history_.unloadedRows().empty()) return {};
    std::unordered_set<std::string> candidates;
    if (isHistoryStoreCutOver_ && historyHeaderTable_->count() > 0) {
        std::unordered_set<std::string> missing;
        const auto entries = sharedHeaderTableEntries();
        for (const auto& entry : *entries) {
            if (!entry.hasOverview) missing.insert(entry.row.id);
        }
        for (const auto& row : history_.unloadedRows()) {
            if (missing.contains(row.id)) candidates.insert(row.id);
        }
    } else {
        for (const auto& row : history_.unloadedRows()) candidates.insert(row.id);
    }
    if (candidates.empty()) return {};
    return olderClipsEligible(ClipboardHistoryPolicy::mergedHistoryRows(loadedHistoryMetadata(), history_.unloadedRows()),
                              candidates, limit.value_or(maxHistoryItems()));
}

std::vector<std::vector<ClipboardHistoryMetadata>>
ClipboardManager::olderClipsBatches(const std::vector<ClipboardHistoryMetadata>& rows, double budgetMs) {
    std::vector<std::vector<ClipboardHistoryMetadata>> batches;
    std::vector<ClipboardHistoryMetadata> current;
    double sum = 0;
    for (const auto& row : rows) {
        const double cost = ClipboardHistoryPolicy::estimatedLoadCostMs(row);
        if (!current.empty() && sum + cost > budgetMs) {
            batches.push_back(std::move(current));
            current.clear();
            sum = 0;
        }
        current.push_back(row);
        sum += cost;
    }
    if (!current.empty()) batches.push_back(std::move(current));
    return batches;
}

void ClipboardManager::refreshOlderClipsLoadable() {
    const auto count = static_cast<std::int64_t>(olderClipsEligible(std::nullopt).size());
    if (count != olderClipsLoadable.get()) olderClipsLoadable.set(count);
}

void ClipboardManager::loadOlderClips(std::optional<std::int64_t> limit) {
    if (olderClipsLoadTask_) return;
    const auto eligible = olderClipsEligible(limit);
    if (eligible.empty()) {
        refreshOlderClipsLoadable();
        return;
    }
    const std::int64_t generation = ++olderClipsLoadGeneration_;
    const std::int64_t locksAtStart = vaultLocksSeen_->value();
    olderClipsRemaining.set(static_cast<std::int64_t>(eligible.size()));
    auto batches = olderClipsBatches(eligible, olderClipsBatchBudgetMs);
    auto link = std::make_shared<HistoryWriteLink>();
    olderClipsLoadTask_ = link;
    auto run = [](ClipboardManager* manager, std::weak_ptr<bool> alive,
                  std::vector<std::vector<ClipboardHistoryMetadata>> batches, std::int64_t generation,
                  std::int64_t locksAtStart, std::shared_ptr<HistoryWriteLink> link) -> Task<void> {
        if (alive.lock()) {
            Task<void> running = manager->runOlderClipsLoad(std::move(batches), generation, locksAtStart);
            co_await std::move(running);
        }
        link->finish();
    };
    spawn(main_, run(this, alive_, std::move(batches), generation, locksAtStart, link));
}

void ClipboardManager::stopLoadingOlderClips() {
    if (!olderClipsLoadTask_ && !olderClipsRemaining.get()) return;
    ++olderClipsLoadGeneration_;
    olderClipsLoadTask_.reset();
    olderClipsRemaining.set(std::nullopt);
    refreshOlderClipsLoadable();
}

HistoryLoadResult ClipboardManager::readOlderClipsBatch(const std::vector<ClipboardHistoryMetadata>& batch) const {
    HistoryLoadResult result;
    for (const auto& row : batch) {
        if (HistoryRowItems::isLargeWithoutText(row)) {
            result.items.push_back(HistoryRowItems::deferredItem(row, loading_.storedMetadata));
            continue;
        }
        try {
            result.items.push_back(rehydrateHistoryRow(row));
        } catch (...) {
            result.failed.push_back({row, std::current_exception()});
        }
    }
    return result;
}

Task<void> ClipboardManager::runOlderClipsLoad(std::vector<std::vector<ClipboardHistoryMetadata>> batches,
                                               std::int64_t generation, std::int64_t locksAtStart) {
    std::weak_ptr<bool> alive = alive_;
    Executor& background = loading_.background != nullptr ? *loading_.background : main_;
    auto moved = [this, locksAtStart] { return vaultLocksSeen_->value() != locksAtStart; };
    for (const auto& batch : batches) {
        if (generation != olderClipsLoadGeneration_) co_return;
        if (moved()) {
            stopLoadingOlderClips();
            co_return;
        }
        co_await resumeOn(background);
        HistoryLoadResult result = readOlderClipsBatch(batch);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
        if (!mergeOlderClipsBatch(result, batch, generation, locksAtStart)) co_return;
        const std::int64_t remaining =
            std::max<std::int64_t>(0, olderClipsRemaining.get().value_or(0) - static_cast<std::int64_t>(batch.size()));
        olderClipsRemaining.set(remaining);
    }
    if (generation != olderClipsLoadGeneration_) co_return;
    if (moved()) {
        stopLoadingOlderClips();
        co_return;
    }
    Task<std::int64_t> backfilling = backfillMissingOverviews(nullptr);
    (void)co_await std::move(backfilling);
    co_await resumeOn(main_);
    if (!alive.lock() || generation != olderClipsLoadGeneration_) co_return;
    if (moved()) {
        stopLoadingOlderClips();
        co_return;
    }
    olderClipsLoadTask_.reset();
    olderClipsRemaining.set(std::nullopt);
    refreshOlderClipsLoadable();
}

bool ClipboardManager::mergeOlderClipsBatch(const HistoryLoadResult& result,
                                            const std::vector<ClipboardHistoryMetadata>& readFrom,
                                            std::int64_t generation, std::int64_t locksAtStart) {
    if (generation != olderClipsLoadGeneration_) return false;
    if (vaultLocksSeen_->value() != locksAtStart) {
        stopLoadingOlderClips();
        return false;
    }
    // Views of the rows held in history_.unloadedRows(), unchanged until the end.
    std::unordered_map<std::string_view, const ClipboardHistoryMetadata*> current;
    current.reserve(history_.unloadedRows().size());
    for (const auto& row : history_.unloadedRows()) current.emplace(row.id, &row);
    std::unordered_map<std::string, ClipboardHistoryMetadata> read;
    for (const auto& row : readFrom) read.emplace(row.id, row);
    std::unordered_set<std::string> loaded;
    for (const auto& item : history_.items()) loaded.insert(item.id);

    std::vector<VelmoraItem> kept;
    for (VelmoraItem item : result.items) {
        const auto now = current.find(item.id);
        if (now == current.end() || loaded.contains(item.id)) continue;
        const auto then = read.find(item.id);
        if (then != read.end() && then->second.category != now->second->category) {
            std::optional<std::string> category;
            if (!HistoryRowItems::isLargeWithoutText(*now->second) && loading_.storedMetadata) {
                if (auto stored = loading_.storedMetadata(item.id)) category = stored->category;
            }
            if (!category) category = now->second->category;
            if (item.metadata) {
                item.metadata = item.metadata->withCategory(category);
            } else {
                item.metadata = HistoryRowItems::metadataOverlayingCategory(
                    std::nullopt, now->second->withCategory(category), item.preview.type, std::nullopt);
            }
        }
        kept.push_back(std::move(item));
    }
    std::unordered_set<std::string> takeOut;
    for (const auto& item : kept) takeOut.insert(item.id);
    for (const auto& failure : result.failed) {
        if (HistoryLoadErrors::isPayloadMissing(failure.error) && current.contains(failure.row.id)) takeOut.insert(failure.row.id);
    }
    current.clear();
    if (takeOut.empty()) return true;
    std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    items.insert(items.end(), kept.begin(), kept.end());
    replaceClipboardItems(std::move(items));
    registerSecretsPastTheBound(kept);
    indexLoadedItemsForSearch(kept);
    HistoryRowList rows = history_.unloadedRows();
    rows.eraseIf([&takeOut](const ClipboardHistoryMetadata& row) { return takeOut.contains(row.id); });
    setUnloadedHistoryRows(std::move(rows));
    sortClipboardItems();
    if (!kept.empty()) postChange(std::nullopt);
    return true;
}

} // namespace velmora
