#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryStoreWriter.hpp"

#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

void HistoryRemoval::loadRecentlyDeleted() { bin_.load(state_.historyIndexAwaitsKey(), files_.indexOpener(), state_.now()); }

void HistoryRemoval::recoverRecentlyDeleted() {
    const std::unordered_set<std::string> toFinish = bin_.recover();
    if (toFinish.empty()) return;
    // Clips whose keep had not finished leave the history, as the keep meant.
    std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    std::erase_if(items, [&toFinish](const VelmoraItem& item) { return toFinish.contains(item.id); });
    clips_.replaceClipboardItems(std::move(items));
    HistoryRowList rows = history_.unloadedRows();
    std::erase_if(rows.pointers(), [&toFinish](const auto& row) { return toFinish.contains(row->id); });
    clips_.setUnloadedHistoryRows(std::move(rows));
    store_.recordHistoryStoreDelete(toFinish, false);
    store_.saveClipboardHistoryAsync();
    clips_.postChange(std::nullopt);
    for (const auto& id : toFinish) spawn(main_, clips_.removeItemData(id, true));
}
} // namespace velmora
