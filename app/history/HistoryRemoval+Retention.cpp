/*
 * Evicts non-durable clips that exceed the storage or count limit, once at the start and then
 * every hour. A sweep chooses the storage victims first and the count victims from what is left,
 * takes them out of the in-memory lists, and then deletes their store rows and payloads and saves.
 * It goes on to Recently Deleted even when it evicted nothing. A cheap check comes first, so a
 * history within both limits is not turned into items.
 */
#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <chrono>
#include <numeric>

namespace velmora {

namespace {

// 3600 seconds, so one hour passes between firings.
constexpr auto retentionPeriod = std::chrono::seconds(3600);

// The 64-bit start value sets the type of the running sum; a plain 0 would add up in `int` and
// could overflow on large histories.
std::int64_t bytesOf(const std::vector<VelmoraItem>& items) {
    return std::accumulate(items.begin(), items.end(), std::int64_t{0},
                           [](std::int64_t sum, const VelmoraItem& item) { return sum + item.size; });
}

} // namespace

// Rows in the bin are reason enough on their own: they must still expire when no limit is set and
// removed clips are no longer kept.
bool HistoryRemoval::retentionSweepIsNeeded() const {
    return ClipboardHistoryPolicy::maxStorageMB(settings_) > 0 || owner_.maxHistoryItems() > 0 || keepsRemovedClips_ ||
           !bin_.rows.get().empty();
}

void HistoryRemoval::stopPeriodicCleanup() {
    if (cleanupTimer_) cleanupTimer_->cancel();
    cleanupTimer_.reset();
    // Drops the lasting reference to the firing function, so a callback that still runs finds its
    // weak pointer expired and does nothing.
    cleanupFire_.reset();
}

void HistoryRemoval::startPeriodicCleanup() {
    if (!retentionSweepIsNeeded()) return;
    // Stopping first means that a second call replaces the timer instead of adding another.
    stopPeriodicCleanup();
    // A repeating timer: each firing schedules the next one and starts a sweep.
    auto fire = std::make_shared<std::function<void()>>();
    // The function holds `schedule`, which holds this pointer. A shared pointer here would make
    // the function own itself and never be freed, so `cleanupFire_` keeps it alive instead.
    std::weak_ptr<std::function<void()>> weakFire = fire;
    auto schedule = [this, weakFire] {
        cleanupTimer_ = main_.postAfter(retentionPeriod, [weakFire] {
            if (auto next = weakFire.lock()) (*next)();
        });
    };
    *fire = [this, schedule] {
        // The next firing is set before the sweep starts, so the interval does not depend on how
        // long the sweep takes.
        schedule();
        spawn(main_, performDataRetentionCleanup());
    };
    cleanupFire_ = fire;
    schedule();
    spawn(main_, performDataRetentionCleanup());
}

bool HistoryRemoval::retentionHasNoVictims(std::int64_t maxBytes, std::int64_t diskBytes) const {
    // The clips the sweep weighs: every loaded clip, then every unloaded row,
    // each counted as the policy counts it (durable ones never).
    std::int64_t count = 0;
    // A negative disk size counts as 0 and cannot hide an overrun.
    std::int64_t total = std::max<std::int64_t>(diskBytes, 0);
    for (const auto& item : history_.items()) {
        if (ClipboardHistoryPolicy::isDurable(item)) continue;
        ++count;
        total += item.size;
    }
    for (const auto& row : history_.unloadedRows()) {
        if (ClipboardHistoryPolicy::isDurable(row)) continue;
        ++count;
        total += row.size;
    }
    const std::int64_t cap = owner_.maxHistoryItems();
    // Reaching a limit exactly is still within it: with a limit of 100 bytes, 10 on disk and clips
    // of 60 and 30 give 100 and no victims, while one byte more gives some. A limit below 1 is no
    // limit, and the same holds for the cap.
    const bool withinStorage = maxBytes < 1 || total <= maxBytes;
    const bool withinCount = cap <= 0 || count <= cap;
    return withinStorage && withinCount;
}

Task<void> HistoryRemoval::performDataRetentionCleanup() {
    std::weak_ptr<bool> alive = lifetime_;
    const ClipboardHistoryPolicy policy = owner_.historyPolicy();
    const std::int64_t maxMB = ClipboardHistoryPolicy::maxStorageMB(settings_);
    const std::int64_t maxBytes = maxMB * ClipboardHistoryPolicy::bytesPerMegabyte;
    const std::int64_t diskBytes = paging_.historyStoreDiskBytes();
    // Within both limits nothing is evicted: the clips need not be turned into items to find that out.
    const bool noVictims = retentionHasNoVictims(maxBytes, diskBytes);
    std::vector<VelmoraItem> candidates;
    if (!noVictims) {
        // Unloaded rows are turned into deferred items so that the policy can weigh them in one
        // list with the loaded clips.
        candidates.assign(history_.items().begin(), history_.items().end());
        for (const auto& row : history_.unloadedRows()) {
            candidates.push_back(HistoryRowItems::deferredItem(row, services_.storedMetadata));
        }
    }
    const std::vector<VelmoraItem> storageVictims =
        noVictims ? std::vector<VelmoraItem>{} : policy.itemsOverStorageBudget(candidates, maxBytes, diskBytes);
    std::unordered_set<std::string> removedIDs;
    for (const auto& item : storageVictims) removedIDs.insert(item.id);
    if (!storageVictims.empty()) {
        logger_.info("Storage budget exceeded — evicting {} oldest unpinned items, freeing {} bytes",
                     {pub(storageVictims.size()), pub(bytesOf(storageVictims))});
    }
    // The count cap sees only what the storage budget left. With a cap of 100 and 110 non-durable
    // clips, a storage eviction of 15 leaves 95, so the cap evicts none.
    std::vector<VelmoraItem> remaining;
    for (auto& item : candidates) {
        if (!removedIDs.contains(item.id)) remaining.push_back(std::move(item));
    }
    candidates.clear();
    const std::int64_t cap = owner_.maxHistoryItems();
    std::vector<VelmoraItem> itemVictims =
        noVictims ? std::vector<VelmoraItem>{} : policy.itemsOverCountCap(remaining, cap);
    std::erase_if(itemVictims, [&removedIDs](const VelmoraItem& item) { return removedIDs.contains(item.id); });
    if (!itemVictims.empty()) {
        logger_.info("Item cap exceeded — evicting {} oldest unpinned items (cap {})",
                     {pub(itemVictims.size()), pub(cap)});
    }
    for (const auto& item : itemVictims) removedIDs.insert(item.id);

    if (!removedIDs.empty()) {
        logger_.info("Evicting {} clipboard items over configured limits (durable items preserved)",
                     {pub(removedIDs.size())});
        // Copied before the rows are erased below, because keepRetentionRemovals still needs their
        // metadata.
        std::unordered_map<std::string, ClipboardHistoryMetadata> unloadedRemoved;
        for (const auto& row : history_.unloadedRows()) {
            if (removedIDs.contains(row.id)) unloadedRemoved.emplace(row.id, row);
        }
        std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
        std::erase_if(items, [&removedIDs](const VelmoraItem& item) { return removedIDs.contains(item.id); });
        // Both in-memory lists lose the victims before the first suspension, so code that runs
        // while payloads are being removed no longer finds them.
        replaceClipboardItems(std::move(items));
        HistoryRowList rows = history_.unloadedRows();
        rows.eraseIf([&removedIDs](const ClipboardHistoryMetadata& row) { return removedIDs.contains(row.id); });
        history_.setUnloadedRows(std::move(rows));

        // Only the count victims are offered for keeping; the storage victims are not passed in.
        // The returned ids then tell removeItemData which clips were kept.
        const auto kept = keepRetentionRemovals(itemVictims, unloadedRemoved);
        store_.recordHistoryStoreDelete(removedIDs, false);
        // Storage victims come first, then count victims. The same sequence is used for removing
        // payloads and for the recorded evictions.
        std::vector<std::string> order;
        for (const auto& item : storageVictims) order.push_back(item.id);
        for (const auto& item : itemVictims) order.push_back(item.id);
        for (const auto& id : order) {
            Task<bool> removing = removeItemData(id, kept.contains(id));
            (void)co_await std::move(removing);
            // Each removal may outlive the object, so the lifetime is checked before the next
            // member is used.
            if (!alive.lock()) co_return;
        }
        if (const auto& record = services_.recordEvictions) record(order);
        store_.saveClipboardHistoryAsync();
        owner_.postChange(HistoryChangeReason::retentionPurge);
        if (!storageVictims.empty()) {
            ClipboardHistoryPolicy::recordStorageLimitReachedIfNeeded(ClipboardHistoryPolicy::maxStorageMB(settings_),
                                                                      settings_);
            owner_.refreshHistoryLimitNotice();
            if (services_.auditLogger != nullptr) {
                services_.auditLogger->logRetentionSweep("storage_budget",
                                                        static_cast<std::int64_t>(storageVictims.size()),
                                                        bytesOf(storageVictims),
                                                        "maxStorageBytes=" + std::to_string(maxBytes), false, {});
            }
        }
        if (!itemVictims.empty()) {
            // The notice about the item limit depends on whether at least one evicted clip was
            // kept.
            bool keptAny = false;
            for (const auto& item : itemVictims) keptAny = keptAny || kept.contains(item.id);
            ClipboardHistoryPolicy::recordItemLimitReachedIfNeeded(cap, keptAny, settings_);
            owner_.refreshHistoryLimitNotice();
            if (services_.auditLogger != nullptr) {
                services_.auditLogger->logRetentionSweep("item_count_cap", static_cast<std::int64_t>(itemVictims.size()),
                                                        bytesOf(itemVictims), "maxHistoryItems=" + std::to_string(cap),
                                                        false, {});
            }
        }
    }
    // The sweep ends with Recently Deleted: its expiry, then its share of the storage limit.
    {
        // Expired rows go first, so the storage check that follows weighs only the rows that
        // remain.
        Task<void> expiring = eraseExpiredRecentlyDeleted(now());
        co_await std::move(expiring);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
    }
    {
        // Measures the usage again, after the evictions above, against the same byte limit.
        Task<void> trimming = eraseRecentlyDeletedOverStorageLimit(maxBytes);
        co_await std::move(trimming);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
    }
    owner_.refreshHistoryLimitNotice();
}
} // namespace velmora
