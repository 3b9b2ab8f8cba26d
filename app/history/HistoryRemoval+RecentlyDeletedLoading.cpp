#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"

#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

void HistoryRemoval::loadRecentlyDeleted() { host_.recentlyDeletedBin().load(host_.historyIndexAwaitsKey(), host_.indexOpener(), host_.now()); }

void HistoryRemoval::recoverRecentlyDeleted() {
    const std::unordered_set<std::string> toFinish = host_.recentlyDeletedBin().recover();
    if (toFinish.empty()) return;
    // Clips whose keep had not finished leave the history, as the keep meant.
    std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    std::erase_if(items, [&toFinish](const VelmoraItem& item) { return toFinish.contains(item.id); });
    host_.replaceClipboardItems(std::move(items));
    HistoryRowList rows = history_.unloadedRows();
    std::erase_if(rows.pointers(), [&toFinish](const auto& row) { return toFinish.contains(row->id); });
    host_.setUnloadedHistoryRows(std::move(rows));
    host_.recordHistoryStoreDelete(toFinish, false);
    host_.saveClipboardHistoryAsync();
    host_.postChange(std::nullopt);
    for (const auto& id : toFinish) spawn(host_.mainExecutor(), host_.removeItemData(id, true));
}
} // namespace velmora
