/*
 * Fits the one set of history components to the narrow interfaces that automation, the capture,
 * the storage pane and the sync each work with. Three adapter classes hold the components by
 * reference and turn each call into calls on the manager, the removal, the store or the launch
 * load; the sync gets a struct of closures instead. The adapters keep no history state of their
 * own, so an answer reflects the components at the time of the call. Longer work is handed back as
 * a task, and the sync's removals and pass ends also flush the store's writes once the history is
 * cut over.
 */
#include "app/shell/assembly/HistoryPorts.hpp"

#include "app/automation/AgentHistory.hpp"
#include "app/capture/CaptureHistory.hpp"
#include "app/history/ClipboardOperation.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryImportFiling.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/settings/StorageSettingsHistory.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <iterator>

namespace velmora {
namespace {

// Automation's history: the loaded clips, the store search, the copy-backs, the paste and the clear.
class ManagerAgentHistory final : public AgentHistory {
public:
    // The manager and the removal are looked up once, here, and kept as references; the other
    // components are asked for through history_ at each call.
    explicit ManagerAgentHistory(HistoryComponents& history)
        : history_(history), manager_(history.manager()), removal_(history.removal()) {}

    Counts counts() const override;
    bool contains(const std::string& id) const override;
    std::optional<VelmoraItem> lastReachableClip() const override;
    Task<ClipboardData> retrieveClipboardData(std::string id) override;
    Task<std::vector<VelmoraItem>> searchHistory(std::string query) override;
    std::unordered_set<std::string> allKnownHistoryIDs() const override;
    Task<HistoryErasureOutcome> clearHistory(bool preservePinned) override;
    // Comes from the same launch load figure that the sync view reads as rowsLeftUnopened, so both
    // tell of the same rows.
    std::int64_t clipsThatDoNotOpen() const override { return history_.launchLoad().rowsLeftUnopened(); }
    void pasteClipboardItem(VelmoraItem item, ClipboardData data, std::function<bool()> shouldProceed) override;
    std::optional<std::string> clipboardUnavailableReason() const override;

private:
    HistoryComponents& history_;
    ClipboardManager& manager_;
    HistoryRemoval& removal_;
};

// Walks the loaded list only, so clips still waiting in the store are not in these numbers. The
// marks are counted independently: with three clips, one both secure and pinned and one only
// pinned, the result is total 3, encrypted 1, pinned 2.
AgentHistory::Counts ManagerAgentHistory::counts() const {
    Counts counts;
    for (const auto& item : manager_.clipboardItems()) {
        ++counts.total;
        if (item.isSecure) ++counts.encrypted;
        if (item.isPinned) ++counts.pinned;
    }
    return counts;
}

// A linear look through the loaded list. An id that only the store knows gives false here, while
// allKnownHistoryIDs asks the store paging instead.
bool ManagerAgentHistory::contains(const std::string& id) const {
    for (const auto& item : manager_.clipboardItems()) {
        if (item.id == id) return true;
    }
    return false;
}

// Gives a copy of the first clip in the list's own order. The empty check has to come first,
// because front() on an empty list is undefined.
std::optional<VelmoraItem> ManagerAgentHistory::lastReachableClip() const {
    const auto& items = manager_.clipboardItems();
    if (items.empty()) return std::nullopt;
    return items.front();
}

// The id is taken by value, so the coroutine owns it and the caller's string need not live until
// the task has finished.
Task<ClipboardData> ManagerAgentHistory::retrieveClipboardData(std::string id) {
    auto retrieving = history_.copyBack().retrieveClipboardData(std::move(id));
    co_return co_await std::move(retrieving);
}

// Joins two sources without repeating a clip. If the store finds B and A while the loaded list
// matches C and B, only C is missing from the store's answer, and the result is C, B, A.
Task<std::vector<VelmoraItem>> ManagerAgentHistory::searchHistory(std::string query) {
    auto searching = history_.storeSearch().searchHistoryViaStore(query);
    auto stored = co_await std::move(searching);
    // The history database takes a new clip a moment after the clip is in the loaded list: the
    // loaded clips the store does not know yet are the newest, and come first.
    std::unordered_set<std::string> inStore;
    // The ids are copied out while the stored clips are still whole; those clips are moved away at
    // the end.
    for (const auto& item : stored) inStore.insert(item.id);
    std::vector<VelmoraItem> found;
    // Read after the store has answered, so a clip that arrived during the search is still picked
    // up. An empty query takes the whole loaded list, and only a non-empty one goes through
    // searchLoaded. Either way this is a separate vector, not a view of the manager's list.
    const auto loaded =
        query.empty() ? std::vector<VelmoraItem>(manager_.clipboardItems().begin(), manager_.clipboardItems().end())
                      : manager_.history().searchLoaded(query);
    for (const auto& item : loaded) {
        // A clip found in both places is skipped here, so the store's copy of it is the one
        // returned.
        if (!inStore.contains(item.id)) found.push_back(item);
    }
    // Appended after the loaded-only clips and in the order the store gave them.
    std::move(stored.begin(), stored.end(), std::back_inserter(found));
    co_return found;
}

std::unordered_set<std::string> ManagerAgentHistory::allKnownHistoryIDs() const {
    return history_.storePaging().allKnownHistoryIDs();
}

// The removal decides what goes and reports the outcome; this only hands on whether pinned clips
// are to stay and waits for the answer.
Task<HistoryErasureOutcome> ManagerAgentHistory::clearHistory(bool preservePinned) {
    auto clearing = removal_.clearHistory(preservePinned);
    co_return co_await std::move(clearing);
}

// Marks the paste as coming by the automation route. shouldProceed is handed on without being
// asked here, and nothing is returned, so the caller learns no outcome from this call.
void ManagerAgentHistory::pasteClipboardItem(VelmoraItem item, ClipboardData data,
                                             std::function<bool()> shouldProceed) {
    history_.paste().pasteClipboardItem(std::move(item), std::move(data), PasteRoute::automation,
                                        std::move(shouldProceed));
}

std::optional<std::string> ManagerAgentHistory::clipboardUnavailableReason() const {
    return history_.copyBack().clipboardUnavailableReason();
}

// The capture's history: every call is passed on unchanged.
class ManagerCaptureHistory final : public CaptureHistory {
public:
    explicit ManagerCaptureHistory(HistoryComponents& history) : history_(history), manager_(history.manager()) {}

    void recordCopyOutcome(const CopyOutcome& outcome) override { history_.copyOutcomes().recordCopyOutcome(outcome); }
    // Asks the limiter that the copy outcomes hold, under the copy operation. The answer is only
    // returned: a caller that is refused passes it to recordCopyRefused to have the refusal noted.
    RateLimitResult allowCopy() override {
        return history_.copyOutcomes().rateLimiter().allow(ClipboardOperation::copy);
    }
    void recordCopyRefused(const RateLimitResult& answer) override {
        history_.copyOutcomes().recordCopyRefused(answer);
    }
    void recordRefusedCopyReadAgain() override { history_.copyOutcomes().recordRefusedCopyReadAgain(); }
    std::optional<std::string> duplicateItemID(const ClipboardData& data,
                                               const std::optional<std::string>& contentHash) const override {
        return manager_.duplicateItemID(data, contentHash);
    }
    // The manager's own task is returned as it is, with no coroutine in between, so its result and
    // any exception reach the caller directly.
    Task<HistoryWriteOutcome> promoteRecopiedItem(std::string id) override {
        return manager_.promoteRecopiedItem(std::move(id));
    }
    bool shouldIgnoreClipboardData(const ClipboardData& data) override {
        return manager_.shouldIgnoreClipboardData(data);
    }
    bool holdsCapturedItem(const std::string& id) const override { return manager_.holdsCapturedItem(id); }
    bool listingPushesOutAClip(const VelmoraItem& item) const override { return manager_.listingPushesOutAClip(item); }
    Task<HistoryWriteOutcome> finalizeClipboardItemProcessing(VelmoraItem item,
                                                              std::unordered_set<std::string> givingWayFirst,
                                                              bool floodCopy) override {
        return manager_.finalizeClipboardItemProcessing(std::move(item), std::move(givingWayFirst), floodCopy);
    }
    ClipsPushedOut takeClipsPushedOutBy(const std::string& itemID) override {
        return manager_.takeClipsPushedOutBy(itemID);
    }
    void recordClipsPushedOutByAFlood(const ClipsPushedOutByAFlood& pushedOut) override {
        history_.copyOutcomes().recordClipsPushedOutByAFlood(pushedOut);
    }
    // Shared ownership: whoever takes the journal keeps it alive, even after this adapter is gone.
    std::shared_ptr<CopyPayloadJournal> copyPayloadJournal() const override { return history_.copyPayloadJournal(); }

private:
    HistoryComponents& history_;
    ClipboardManager& manager_;
};

// The History & Storage pane's history: the manager's figures, its removal (the bin, the clears,
// the retention sweep) and its launch load (the set-aside copies).
class ManagerStorageHistory final : public StorageSettingsHistory {
public:
    // The launch load is looked up here along with the manager and the removal. The members are
    // initialized in the order they are declared, history_ first.
    explicit ManagerStorageHistory(HistoryComponents& history)
        : history_(history), manager_(history.manager()), removal_(history.removal()),
          launchLoad_(history.launchLoad()) {}

    Figures figures() const override;
    std::int64_t headerTablePinnedCount() const override;
    std::optional<ClipDates> clipDates() const override;
    bool keepsRemovedClips() const override;
    std::int64_t recentlyDeletedCount() const override;
    StorageReviewSummary storageReview() const override;
    bool clearHistoryWouldRemoveAClip() const override;
    std::int64_t countableStorageBytes() const override;
    std::int64_t historyStoreDiskBytes() const override;
    SetAsideHistoryStatus setAsideHistoryStatus() const override;
    void dismissSetAsideNotice() override;
    void restartRetentionSweep() override;
    Task<void> refreshStorageReview() override;
    bool isImportUnderWay() const override { return history_.importFiling().isImportUnderWay(); }
    Task<HistoryErasureOutcome> eraseAllStoredData() override;
    std::vector<Subscription> watch(Executor& main, std::function<void(StorageHistoryChange)> changed) override;

private:
    HistoryComponents& history_;
    ClipboardManager& manager_;
    HistoryRemoval& removal_;
    HistoryLaunchLoad& launchLoad_;
};

// The loaded, unloaded and header table counts are kept apart instead of added up, because a
// loaded clip can have a row in the header table as well and a sum would count it twice.
StorageSettingsHistory::Figures ManagerStorageHistory::figures() const {
    Figures figures;
    const auto& items = manager_.clipboardItems();
    figures.loadedCount = static_cast<std::int64_t>(items.size());
    for (const auto& item : items) {
        if (item.isPinned) ++figures.loadedPinnedCount;
    }
    figures.unloadedCount = static_cast<std::int64_t>(manager_.unloadedHistoryRows().size());
    figures.headerTableCount = static_cast<std::int64_t>(history_.storeWriter().headerTable().count());
    figures.isHistoryStoreCutOver = history_.launchLoad().isHistoryStoreCutOver();
    figures.unindexedOlderClipCount = history_.storePaging().unindexedOlderClipCount();
    return figures;
}

// Covers the pinned rows of the header table, whereas loadedPinnedCount in the figures covers only
// the loaded list.
std::int64_t ManagerStorageHistory::headerTablePinnedCount() const {
    return static_cast<std::int64_t>(history_.storeWriter().headerTable().pinnedCount());
}

// Finds the oldest and newest timestamps over the loaded clips, the unloaded rows and the header
// table in one pass. With no clip in any of them the result stays empty.
std::optional<StorageSettingsHistory::ClipDates> ManagerStorageHistory::clipDates() const {
    std::optional<ClipDates> dates;
    const auto take = [&dates](Date date) {
        // The first date seeds both ends, so no made-up starting value can leak into the result.
        // Dates 5, 2 and 9 give 5 to 5, then 2 to 5, then 2 to 9.
        if (!dates) {
            dates = ClipDates{date, date};
            return;
        }
        dates->oldest = std::min(dates->oldest, date);
        dates->newest = std::max(dates->newest, date);
    };
    // A clip may be in more than one of these (a loaded clip's landed row): it counts alike in each.
    for (const auto& item : manager_.clipboardItems()) take(item.timestamp);
    for (const auto& row : manager_.unloadedHistoryRows()) take(row.timestamp);
    for (const auto& entry : *history_.storeWriter().headerTable().sharedEntries()) take(entry.row.timestamp);
    return dates;
}

bool ManagerStorageHistory::keepsRemovedClips() const { return removal_.keepsRemovedClips(); }

std::int64_t ManagerStorageHistory::recentlyDeletedCount() const {
    return static_cast<std::int64_t>(history_.recentlyDeletedBin().rows.get().size());
}

// Boils the last published review down to counts and byte sums. It measures nothing anew;
// refreshStorageReview asks for that.
StorageReviewSummary ManagerStorageHistory::storageReview() const {
    // One copy of the review serves all the fields, so the counts and the bytes belong to the same
    // state.
    const auto review = history_.storageReview().review.get();
    StorageReviewSummary summary;
    summary.orphanCount = review.orphanCount;
    summary.orphanBytes = review.orphanBytes;
    summary.oversizedCount = static_cast<std::int64_t>(review.oversized.size());
    // Two oversized entries of 10 and 30 bytes give a count of 2 and 40 bytes.
    for (const auto& entry : review.oversized) summary.oversizedBytes += entry.size;
    return summary;
}

bool ManagerStorageHistory::clearHistoryWouldRemoveAClip() const { return removal_.clearHistoryWouldRemoveAClip(); }

std::int64_t ManagerStorageHistory::countableStorageBytes() const { return manager_.countableStorageBytes(); }

std::int64_t ManagerStorageHistory::historyStoreDiskBytes() const {
    return history_.storePaging().historyStoreDiskBytes();
}

SetAsideHistoryStatus ManagerStorageHistory::setAsideHistoryStatus() const {
    return launchLoad_.setAsideHistoryStatus();
}

void ManagerStorageHistory::dismissSetAsideNotice() {
    launchLoad_.dismissSetAsideNotice();
}

// The stop has to come before the start, as the other order would leave the sweep stopped. The
// limit notice is refreshed afterwards as part of the same call.
void ManagerStorageHistory::restartRetentionSweep() {
    removal_.stopPeriodicCleanup();
    removal_.startPeriodicCleanup();
    manager_.refreshHistoryLimitNotice();
}

// The refreshed review is not returned by this task; it is read through storageReview, and watch
// reports when it changes.
Task<void> ManagerStorageHistory::refreshStorageReview() { return history_.storageReview().refresh(); }

// Names the origin of the erasure to the removal, which carries out the whole deletion and reports
// how it went.
Task<HistoryErasureOutcome> ManagerStorageHistory::eraseAllStoredData() {
    return removal_.performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData);
}

// Funnels five separate sources into one callback, run through the given executor. The callback
// gets only the kind of change, not the new value, so the listener reads the figures again. Each
// subscription holds its own copy of the callback, and all of them are handed to the caller; the
// adapter keeps none.
std::vector<Subscription> ManagerStorageHistory::watch(Executor& main,
                                                       std::function<void(StorageHistoryChange)> changed) {
    std::vector<Subscription> subscriptions;
    // Follows the revision number of the clip list, not the list itself.
    subscriptions.push_back(manager_.clipboardItemsRevision.subscribe(
        main, [changed](const std::uint64_t&) { changed(StorageHistoryChange::items); }));
    subscriptions.push_back(history_.removal().finishedHistoryClears.subscribe(
        main, [changed](const std::int64_t&) { changed(StorageHistoryChange::finishedClears); }));
    subscriptions.push_back(history_.recentlyDeletedBin().rows.subscribe(
        main, [changed](const auto&) { changed(StorageHistoryChange::recentlyDeleted); }));
    subscriptions.push_back(history_.storageReview().review.subscribe(
        main, [changed](const auto&) { changed(StorageHistoryChange::storageReview); }));
    subscriptions.push_back(history_.importFiling().finishedImports.subscribe(
        main, [changed](const std::uint64_t&) { changed(StorageHistoryChange::finishedImport); }));
    return subscriptions;
}

// The bridge's error relay: the ingest leaves an item's failure in its
// failure slot, which is cleared before the item and thrown after it.
Task<void> ingestThroughErrorRelay(HistorySyncIngest& ingest, std::string id, EncryptedData encrypted,
                                   std::int64_t version, Date modifiedAt, std::vector<std::string> contentTypes,
                                   std::optional<SyncItemMutableState> mutableState) {
    // Without this, a failure left by an earlier item would be thrown as if it belonged to this
    // one. The slot is shared by the whole ingest, so items have to come through here one after
    // another.
    ingest.lastError = nullptr;
    auto ingesting = ingest.ingestSyncedItem(std::move(id), std::move(encrypted), version, modifiedAt,
                                             std::move(contentTypes), std::move(mutableState));
    co_await std::move(ingesting);
    // The exchange empties the slot before throwing, so the failure is reported once, through this
    // item's task, and the next item starts with an empty slot.
    if (ingest.lastError) std::rethrow_exception(std::exchange(ingest.lastError, nullptr));
}

// Before the cut-over this finishes at once and leaves the store writer alone, so callers need not
// check for themselves.
Task<void> flushHistoryStoreWritesIfCutOver(HistoryComponents& history) {
    if (!history.launchLoad().isHistoryStoreCutOver()) co_return;
    auto flushing = history.storeWriter().flushPendingHistoryStoreWrites();
    co_await std::move(flushing);
}

// The flush comes after the removal has finished, so that writes the removal queued are included
// in it. The task completes only when both steps are done; if the removal throws, the flush is not
// reached.
Task<void> removeSyncedItemsAndFlush(HistoryComponents& history, std::vector<std::string> ids) {
    auto removing = history.syncIngest().removeSyncedItems(std::move(ids));
    co_await std::move(removing);
    auto flushing = flushHistoryStoreWritesIfCutOver(history);
    co_await std::move(flushing);
}

// finishSyncPass is a plain call that returns before the flush begins, so what it leaves pending
// can go out with the same flush.
Task<void> finishSyncPassAndFlush(HistoryComponents& history) {
    history.syncIngest().finishSyncPass();
    auto flushing = flushHistoryStoreWritesIfCutOver(history);
    co_await std::move(flushing);
}

} // namespace

std::unique_ptr<AgentHistory> HistoryPorts::agentHistory(HistoryComponents& history) {
    return std::make_unique<ManagerAgentHistory>(history);
}

std::unique_ptr<CaptureHistory> HistoryPorts::captureHistory(HistoryComponents& history) {
    return std::make_unique<ManagerCaptureHistory>(history);
}

// Returned with shared ownership, unlike the other two adapters, which have a single owner.
std::shared_ptr<StorageSettingsHistory> HistoryPorts::storageSettingsHistory(HistoryComponents& history) {
    return std::make_shared<ManagerStorageHistory>(history);
}

// No adapter here: the caller gets the manager's own road by reference and must not use it after
// the manager is gone.
HistoryChangeRoad& HistoryPorts::historyChanges(HistoryComponents& history) { return history.manager().historyChanges(); }

// Every closure captures the components by reference and looks up the one it needs when it is
// called. Building the view therefore asks nothing of the history, and each call sees the current
// state.
HistorySyncItemStoreBinding::HistoryView HistoryPorts::syncHistoryView(HistoryComponents& history) {
    using HistoryView = HistorySyncItemStoreBinding::HistoryView;
    HistoryView view;
    view.databaseURL = [&history] { return history.storeWriter().storeURL(); };
    view.pendingWrites = [&history] { return history.storeWriter().writes().syncSnapshot(); };
    view.rowsBeforeCutOver = [&history] { return history.storedRows().storedHistoryRowsBeforeCutOver(); };
    view.whenLoaded = [&history] { return history.launchLoad().whenHistoryLoaded(); };
    view.rowsLeftUnopened = [&history] { return history.launchLoad().rowsLeftUnopened(); };
    // A single item goes through the error relay, so its failure reaches the sync as an exception
    // from the returned task.
    view.ingest = [&history](std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                             std::vector<std::string> contentTypes, std::optional<SyncItemMutableState> mutableState) {
        return ingestThroughErrorRelay(history.syncIngest(), std::move(id), std::move(encrypted), version, modifiedAt,
                                       std::move(contentTypes), std::move(mutableState));
    };
    // A batch goes straight to the ingest, without the relay: its outcome is whatever the ingest's
    // own task gives.
    view.ingestBatch = [&history](std::vector<SyncArrival> arrivals) {
        return history.syncIngest().ingestSyncedBatch(std::move(arrivals));
    };
    view.removeLocally = [&history](std::vector<std::string> ids) {
        return removeSyncedItemsAndFlush(history, std::move(ids));
    };
    view.finishApplying = [&history] { return finishSyncPassAndFlush(history); };
    return view;
}

} // namespace velmora
