#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardManager.hpp"

#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

void HistoryRemoval::loadRecentlyDeleted() { manager_.recentlyDeletedBin_.load(manager_.launchLoad_.historyIndexAwaitsKey(), manager_.indexOpener(), manager_.now()); }

void HistoryRemoval::recoverRecentlyDeleted() {
    const std::unordered_set<std::string> toFinish = manager_.recentlyDeletedBin_.recover();
    if (toFinish.empty()) return;
    // Clips whose keep had not finished leave the history, as the keep meant.
    std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    std::erase_if(items, [&toFinish](const VelmoraItem& item) { return toFinish.contains(item.id); });
    manager_.replaceClipboardItems(std::move(items));
    HistoryRowList rows = history_.unloadedRows();
    std::erase_if(rows.pointers(), [&toFinish](const auto& row) { return toFinish.contains(row->id); });
    manager_.setUnloadedHistoryRows(std::move(rows));
    manager_.recordHistoryStoreDelete(toFinish, false);
    manager_.saveClipboardHistoryAsync();
    manager_.postChange(std::nullopt);
    for (const auto& id : toFinish) spawn(manager_.main_, manager_.removeItemData(id, true));
}
} // namespace velmora
