/*
 * Gives automation its view of the clipboard history by forwarding to the clipboard manager and to
 * the history removal. Counts, the id lookup and the last clip come from the loaded list alone,
 * while a search joins the stored history with that list. Nothing here checks permission or
 * redacts: clips leave this class as they are.
 */
#include "app/automation/AgentHistory.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/history/HistoryRemoval.hpp"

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

// Sees only loaded clips; for ids known beyond the loaded list there is allKnownHistoryIDs.
bool ClipboardManagerAgentHistory::contains(const std::string& id) const {
    for (const auto& item : manager_.clipboardItems()) {
        if (item.id == id) return true;
    }
    return false;
}

std::optional<VelmoraItem> ClipboardManagerAgentHistory::lastReachableClip() const {
    const auto& items = manager_.clipboardItems();
    // front() on an empty list is undefined, so an empty history returns none first.
    if (items.empty()) return std::nullopt;
    return items.front();
}

Task<ClipboardData> ClipboardManagerAgentHistory::retrieveClipboardData(std::string id) {
    auto retrieving = manager_.copyBack().retrieveClipboardData(std::move(id));
    co_return co_await std::move(retrieving);
}

Task<std::vector<VelmoraItem>> ClipboardManagerAgentHistory::searchHistory(std::string query) {
    auto searching = manager_.storeSearch().searchHistoryViaStore(query);
    auto stored = co_await std::move(searching);
    // The history database takes a new clip a moment after the clip is in the loaded list: the
    // loaded clips the store does not know yet are the newest, and come first.
    std::unordered_set<std::string> inStore;
    for (const auto& item : stored) inStore.insert(item.id);
    std::vector<VelmoraItem> found;
    // Read after the await, so clips that arrived during the store search are included. An empty
    // query takes the whole loaded list.
    const auto loaded =
        query.empty() ? std::vector<VelmoraItem>(manager_.clipboardItems().begin(), manager_.clipboardItems().end())
                      : manager_.searchClipboardHistory(query);
    for (const auto& item : loaded) {
        // With C and A loaded and A and B stored, only C is added here, and the result is C, A, B
        // without a duplicate.
        if (!inStore.contains(item.id)) found.push_back(item);
    }
    std::move(stored.begin(), stored.end(), std::back_inserter(found));
    co_return found;
}

std::unordered_set<std::string> ClipboardManagerAgentHistory::allKnownHistoryIDs() const {
    return manager_.storePaging().allKnownHistoryIDs();
}

Task<HistoryErasureOutcome> ClipboardManagerAgentHistory::clearHistory(bool preservePinned) {
    auto clearing = removal_.clearHistory(preservePinned);
    co_return co_await std::move(clearing);
}

void ClipboardManagerAgentHistory::pasteClipboardItem(VelmoraItem item, ClipboardData data,
                                                      std::function<bool()> shouldProceed) {
    // The automation route and the shouldProceed callback are handed on; this class never calls
    // the callback itself.
    manager_.paste().pasteClipboardItem(std::move(item), std::move(data), PasteRoute::automation,
                                        std::move(shouldProceed));
}

std::optional<std::string> ClipboardManagerAgentHistory::clipboardUnavailableReason() const {
    return manager_.copyBack().clipboardUnavailableReason();
}

} // namespace velmora
