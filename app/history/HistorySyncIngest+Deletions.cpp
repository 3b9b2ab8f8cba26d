#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryStoreWriter.hpp"

#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryRowItems.hpp"

namespace velmora {

// Deletions made on another computer. Every list, the bin and the store record
// change before the first wait, so whatever runs meanwhile already sees the clips
// gone; the sync ledgers are not written (the deletion came from sync).
Task<void> HistorySyncIngest::removeSyncedItems(std::vector<std::string> ids) {
    if (ids.empty()) co_return;
    std::weak_ptr<bool> alive = reads_.lifetime();
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());

    std::vector<VelmoraItem> removedItems;
    for (const VelmoraItem& item : history_.items()) {
        if (wanted.contains(item.id)) removedItems.push_back(item);
    }
    std::vector<ClipboardHistoryMetadata> removedRows;
    for (const ClipboardHistoryMetadata& row : history_.unloadedRows()) {
        if (wanted.contains(row.id)) removedRows.push_back(row);
    }

    history_.remove(wanted);
    clips_.refreshSnippetCount();
    if (!removedRows.empty()) history_.removeUnloaded(wanted);

    // A clip both loaded and among the unloaded rows has one payload: the bin keeps it once.
    std::vector<ClipboardHistoryMetadata> headers;
    std::unordered_set<std::string> headerIDs;
    headers.reserve(removedItems.size() + removedRows.size());
    for (const VelmoraItem& item : removedItems) {
        if (headerIDs.insert(item.id).second) headers.push_back(ClipboardHistoryMetadata::fromItem(item));
    }
    for (const ClipboardHistoryMetadata& row : removedRows) {
        if (headerIDs.insert(row.id).second) headers.push_back(row);
    }
    const std::unordered_set<std::string> kept =
        removal_.keepInRecentlyDeleted(headers, RecentlyDeletedRow::Reason::otherDevice, reads_.now());

    storeWriter_.recordHistoryStoreDelete(wanted, false);
    clips_.saveClipboardHistory();
    const std::size_t removedCount = removedItems.size() + removedRows.size();
    if (removedCount > 0) clips_.postChange(HistoryChangeReason::peerSync);

    for (const VelmoraItem& item : removedItems) {
        auto removal = removal_.removeItemData(item.id, kept.contains(item.id));
        (void)co_await std::move(removal);
        if (!alive.lock()) co_return;
    }
    for (const ClipboardHistoryMetadata& row : removedRows) {
        const VelmoraItem light = HistoryRowItems::deferredItem(row);
        auto removal = removal_.removeItemData(light.id, kept.contains(row.id));
        (void)co_await std::move(removal);
        if (!alive.lock()) co_return;
    }
    logger_.info("Applied peer deletions: {} of {} held locally",
                 {pub(static_cast<std::int64_t>(removedCount)), pub(static_cast<std::int64_t>(ids.size()))});
}

} // namespace velmora
