#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/history/HistoryStoreWriter.hpp"

#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

void HistoryRemoval::loadRecentlyDeleted() {
    // Rows sealed under the index key open as the legacy index's did.
    RecentlyDeletedBin::Opener open = [&encryption = encryption_](const EncryptedData& envelope) {
        return encryption.decrypt(envelope);
    };
    bin_.load(load_.historyIndexAwaitsKey, std::move(open), now());
}

void HistoryRemoval::recoverRecentlyDeleted() {
    const std::unordered_set<std::string> toFinish = bin_.recover();
    if (toFinish.empty()) return;
    // Clips whose keep had not finished leave the history, as the keep meant.
    std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    std::erase_if(items, [&toFinish](const VelmoraItem& item) { return toFinish.contains(item.id); });
    replaceClipboardItems(std::move(items));
    HistoryRowList rows = history_.unloadedRows();
    rows.eraseIf([&toFinish](const ClipboardHistoryMetadata& row) { return toFinish.contains(row.id); });
    history_.setUnloadedRows(std::move(rows));
    store_.recordHistoryStoreDelete(toFinish, false);
    store_.saveClipboardHistoryAsync();
    owner_.postChange(HistoryChangeReason::unstated);
    for (const auto& id : toFinish) spawn(main_, removeItemData(id, true));
}
} // namespace velmora
