#pragma once

#include "app/history/HistoryErasureOutcome.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class Executor;

// What the storage review tells the pane: the payload files no clip owns and the oversized entries.
struct StorageReviewSummary {
    std::int64_t orphanCount = 0;
    std::int64_t orphanBytes = 0;
    std::int64_t oversizedCount = 0;
    // The sum of the oversized entries' sizes.
    std::int64_t oversizedBytes = 0;
    bool operator==(const StorageReviewSummary&) const = default;
};

// Which published part of the history changed.
// What changed: the clips; a clear or erasure ended; the Recently Deleted bin; the storage review;
// an import ended (its log folded into history.sqlite, so the database's files shrank back).
enum class StorageHistoryChange { items, finishedClears, recentlyDeleted, storageReview, finishedImport };

// What the History & Storage pane reads of the history and changes through it: the clipboard
// manager's figures and operations, nothing of its own. Main executor only. The application's is made
// over the manager by HistoryPorts (app/shell/assembly).
class StorageSettingsHistory {
public:
    struct Figures {
        std::int64_t loadedCount = 0;
        std::int64_t loadedPinnedCount = 0;
        std::int64_t unloadedCount = 0;
        std::int64_t headerTableCount = 0;
        bool isHistoryStoreCutOver = false;
        std::int64_t unindexedOlderClipCount = 0;
    };
    // The dates of the history's oldest and newest clip.
    struct ClipDates {
        Date oldest;
        Date newest;
        bool operator==(const ClipDates&) const = default;
    };

    virtual ~StorageSettingsHistory() = default;

    // Cheap: counts the history keeps.
    virtual Figures figures() const = 0;
    // Walks the header table (up to every stored clip).
    virtual std::int64_t headerTablePinnedCount() const = 0;
    // Over every clip, loaded or stored (up to every stored clip); none while the history has none.
    virtual std::optional<ClipDates> clipDates() const = 0;
    virtual bool keepsRemovedClips() const = 0;
    virtual std::int64_t recentlyDeletedCount() const = 0;
    virtual StorageReviewSummary storageReview() const = 0;
    virtual bool clearHistoryWouldRemoveAClip() const = 0;
    virtual std::int64_t countableStorageBytes() const = 0;
    virtual std::int64_t historyStoreDiskBytes() const = 0;
    virtual SetAsideHistoryStatus setAsideHistoryStatus() const = 0;
    // Removes the stored restore notice ("setAsideHistoryRestoreNotice") from the history's settings.
    virtual void dismissSetAsideNotice() = 0;
    // Stops the retention sweep's timer, starts the sweep again (at once and hourly while a limit
    // needs it) and recomputes the history-limit notice.
    virtual void restartRetentionSweep() = 0;
    virtual Task<void> refreshStorageReview() = 0;
    // Whether an import is filing its batches: from its first batch until its end, which is told
    // as `finishedImport`.
    virtual bool isImportUnderWay() const = 0;
    // The total erasure started by "Clear All" (label "clear_all_stored_data").
    virtual Task<HistoryErasureOutcome> eraseAllStoredData() = 0;
    // Calls `changed` on `main` after each later change; the change stops being told when the
    // subscriptions go.
    virtual std::vector<Subscription> watch(Executor& main, std::function<void(StorageHistoryChange)> changed) = 0;
};

} // namespace velmora
