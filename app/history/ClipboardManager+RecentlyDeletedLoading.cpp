/*
 * Loads the bin and completes removals that its recovery reports as unfinished. The reported ids
 * leave the loaded clips, the unloaded rows and the history store before the save is requested, so
 * that none of these brings a clip back.
 */
#include "app/history/ClipboardManager.hpp"

#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

void ClipboardManager::loadRecentlyDeleted() { recentlyDeletedBin_.load(launchLoad_.historyIndexAwaitsKey(), indexOpener(), now()); }

void ClipboardManager::recoverRecentlyDeleted() {
    const std::unordered_set<std::string> toFinish = recentlyDeletedBin_.recover();
    if (toFinish.empty()) return;
    // Clips whose keep had not finished leave the history, as the keep meant.
    std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    std::erase_if(items, [&toFinish](const VelmoraItem& item) { return toFinish.contains(item.id); });
    replaceClipboardItems(std::move(items));
    HistoryRowList rows = history_.unloadedRows();
    std::erase_if(rows.pointers(), [&toFinish](const auto& row) { return toFinish.contains(row->id); });
    setUnloadedHistoryRows(std::move(rows));
    recordHistoryStoreDelete(toFinish, false);
    saveClipboardHistoryAsync();
    postChange(std::nullopt);
    // Started last, once no list names the clips; the tasks are not awaited here.
    for (const auto& id : toFinish) spawn(main_, removeItemData(id, true));
}

} // namespace velmora
