/*
 * Answers the History & Storage pane's questions from the clipboard manager, the removal object
 * and the launch load, and passes the pane's operations on to them. Reads go to those objects at
 * the time of the call and nothing is cached here, so two calls can differ once the history has
 * changed. The pane model calls watch() first and reads the figures again when it is told of a
 * change.
 */
#include "app/settings/StorageSettingsHistory.hpp"

#include "app/history/ClipboardManager.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

// The counts are handed over side by side and not merged: unloaded rows and header table entries
// can stand for the same clips, and the pane model decides how to combine them.
StorageSettingsHistory::Figures ClipboardManagerStorageHistory::figures() const {
    Figures figures;
    const auto& items = manager_.clipboardItems();
    // Sizes become signed here because the pane model subtracts from them and stops at zero. An
    // unsigned 5 - 8 would wrap to a huge count instead of giving -3.
    figures.loadedCount = static_cast<std::int64_t>(items.size());
    for (const auto& item : items) {
        if (item.isPinned) ++figures.loadedPinnedCount;
    }
    figures.unloadedCount = static_cast<std::int64_t>(manager_.unloadedHistoryRows().size());
    figures.headerTableCount = static_cast<std::int64_t>(manager_.historyHeaderTable().count());
    figures.isHistoryStoreCutOver = manager_.isHistoryStoreCutOver();
    figures.unindexedOlderClipCount = manager_.storePaging().unindexedOlderClipCount();
    return figures;
}

// The pane model asks for this only after the cut-over and with at least one header entry;
// otherwise it uses the loaded clips' pins from figures().
std::int64_t ClipboardManagerStorageHistory::headerTablePinnedCount() const {
    std::int64_t pinned = 0;
    for (const auto& entry : *manager_.historyHeaderTable().sharedEntries()) {
        if (entry.row.isPinned) ++pinned;
    }
    return pinned;
}

bool ClipboardManagerStorageHistory::keepsRemovedClips() const { return removal_.keepsRemovedClips(); }

std::int64_t ClipboardManagerStorageHistory::recentlyDeletedCount() const {
    return static_cast<std::int64_t>(manager_.recentlyDeletedRows.get().size());
}

StorageReviewSummary ClipboardManagerStorageHistory::storageReview() const {
    // One copy of the review feeds all four figures, so counts and sizes belong to the same
    // result. Two oversized entries of 3 and 5 bytes give a count of 2 and 8 bytes.
    const auto review = manager_.storageReview().review.get();
    StorageReviewSummary summary;
    summary.orphanCount = review.orphanCount;
    summary.orphanBytes = review.orphanBytes;
    summary.oversizedCount = static_cast<std::int64_t>(review.oversized.size());
    for (const auto& entry : review.oversized) summary.oversizedBytes += entry.size;
    return summary;
}

bool ClipboardManagerStorageHistory::clearHistoryWouldRemoveAClip() const {
    return removal_.clearHistoryWouldRemoveAClip();
}

std::int64_t ClipboardManagerStorageHistory::countableStorageBytes() const { return manager_.countableStorageBytes(); }

std::int64_t ClipboardManagerStorageHistory::historyStoreDiskBytes() const {
    return manager_.storePaging().historyStoreDiskBytes();
}

SetAsideHistoryStatus ClipboardManagerStorageHistory::setAsideHistoryStatus() const {
    return launchLoad_.setAsideHistoryStatus();
}

void ClipboardManagerStorageHistory::dismissSetAsideNotice() {
    manager_.setAsideHistoryDefaults().removeObject(SetAsideHistoryNotice::defaultsKey);
}

void ClipboardManagerStorageHistory::restartRetentionSweep() {
    removal_.stopPeriodicCleanup();
    removal_.startPeriodicCleanup();
    manager_.refreshHistoryLimitNotice();
}

Task<void> ClipboardManagerStorageHistory::refreshStorageReview() { return manager_.storageReview().refresh(); }

Task<HistoryErasureOutcome> ClipboardManagerStorageHistory::eraseAllStoredData() {
    return removal_.performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData);
}

// The delivered values are dropped: the listener learns only which part changed and reads the
// history itself, so it works on the present state. Each lambda keeps its own copy of the
// callback.
std::vector<Subscription> ClipboardManagerStorageHistory::watch(Executor& main,
                                                                std::function<void(StorageHistoryChange)> changed) {
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(manager_.clipboardItemsRevision.subscribe(
        main, [changed](const std::uint64_t&) { changed(StorageHistoryChange::items); }));
    subscriptions.push_back(manager_.finishedHistoryClears.subscribe(
        main, [changed](const std::int64_t&) { changed(StorageHistoryChange::finishedClears); }));
    subscriptions.push_back(manager_.recentlyDeletedRows.subscribe(
        main, [changed](const auto&) { changed(StorageHistoryChange::recentlyDeleted); }));
    subscriptions.push_back(manager_.storageReview().review.subscribe(
        main, [changed](const auto&) { changed(StorageHistoryChange::storageReview); }));
    return subscriptions;
}

} // namespace velmora
