#include "app/automation/AgentHistory.hpp"

#include "app/history/ClipboardManager.hpp"

namespace velmora {

AgentHistory::Counts ClipboardManagerAgentHistory::counts() const {
    Counts counts;
    for (const auto& item : manager_.clipboardItems()) {
        ++counts.total;
        if (item.isSecure) ++counts.encrypted;
        if (item.isPinned) ++counts.pinned;
    }
    return counts;
}

bool ClipboardManagerAgentHistory::contains(const std::string& id) const {
    for (const auto& item : manager_.clipboardItems()) {
        if (item.id == id) return true;
    }
    return false;
}

std::optional<VelmoraItem> ClipboardManagerAgentHistory::lastReachableClip() const {
    const auto& items = manager_.clipboardItems();
    if (items.empty()) return std::nullopt;
    return items.front();
}

Task<ClipboardData> ClipboardManagerAgentHistory::retrieveClipboardData(std::string id) {
    auto retrieving = manager_.retrieveClipboardData(std::move(id));
    co_return co_await std::move(retrieving);
}

Task<std::vector<VelmoraItem>> ClipboardManagerAgentHistory::searchHistory(std::string query) {
    auto searching = manager_.searchHistoryViaStore(std::move(query));
    co_return co_await std::move(searching);
}

std::unordered_set<std::string> ClipboardManagerAgentHistory::allKnownHistoryIDs() const {
    return manager_.allKnownHistoryIDs();
}

Task<HistoryErasureOutcome> ClipboardManagerAgentHistory::clearHistory(bool preservePinned) {
    auto clearing = manager_.clearHistory(preservePinned);
    co_return co_await std::move(clearing);
}

void ClipboardManagerAgentHistory::pasteClipboardItem(VelmoraItem item, ClipboardData data,
                                                      std::function<bool()> shouldProceed) {
    manager_.pasteClipboardItem(std::move(item), std::move(data), PasteRoute::automation, std::move(shouldProceed));
}

} // namespace velmora
