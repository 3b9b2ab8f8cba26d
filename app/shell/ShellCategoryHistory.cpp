/*
 * Lets category code read and change the clipboard history without knowing how the history is
 * divided up. Reads and the list of unloaded rows go to the manager, changes to loaded clips go to
 * the annotations, and saving goes to the store writer. The second class forwards clip metadata to
 * the keychain manager in the same way.
 */
#include "app/shell/ShellCategoryHistory.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/history/HistoryComponents.hpp"

namespace velmora {

ShellCategoryHistory::ShellCategoryHistory(HistoryComponents& history)
    : history_(history), manager_(history.manager()) {}

std::shared_ptr<const std::vector<VelmoraItem>> ShellCategoryHistory::loadedItems() const {
    return manager_.history().sharedItems();
}

// Scans the loaded clips from the front and returns a copy of the first match, so changing the
// result does not change the history. An id that is not loaded, even one that has an unloaded row,
// gives nullopt.
std::optional<VelmoraItem> ShellCategoryHistory::loadedItem(const std::string& id) const {
    for (const VelmoraItem& item : manager_.clipboardItems()) {
        if (item.id == id) return item;
    }
    return std::nullopt;
}

void ShellCategoryHistory::setLoadedMetadata(const std::string& id, const ClipboardMetadata& metadata) {
    history_.annotations().setLoadedItemMetadata(id, metadata);
}

void ShellCategoryHistory::setLoadedContentRuleCategory(const std::string& id, std::optional<std::string> label) {
    history_.annotations().setLoadedItemContentRuleCategory(id, std::move(label));
}

void ShellCategoryHistory::refreshSnippetCount() { manager_.refreshSnippetCount(); }

void ShellCategoryHistory::bumpSyncRevision(const std::string& id) { history_.annotations().bumpSyncRevisionOf(id); }

void ShellCategoryHistory::recordHistoryStoreUpsert(const VelmoraItem& item) {
    history_.storeWriter().recordHistoryStoreUpsert(item, false, {});
}

void ShellCategoryHistory::saveClipboardHistoryAsync() { history_.storeWriter().saveClipboardHistoryAsync(); }

std::vector<ClipboardHistoryMetadata> ShellCategoryHistory::unloadedHistoryRows() const {
    const auto& rows = manager_.unloadedHistoryRows();
    // Builds a separate vector, so a caller can edit the rows freely; the edits take effect only
    // when handed back through setUnloadedHistoryRows.
    return {rows.begin(), rows.end()};
}

void ShellCategoryHistory::setUnloadedHistoryRows(std::vector<ClipboardHistoryMetadata> rows) {
    manager_.setUnloadedHistoryRows(std::move(rows));
}

void ShellCategoryHistory::enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row) {
    history_.storeWriter().enqueueHistoryStoreUpsert(row, std::nullopt, {});
}

Task<void> ShellCategoryHistory::rewriteContentRuleCategory(std::string id, std::optional<std::string> label) {
    // The task is held in a local that lives in this coroutine's frame, and the caller's task
    // completes only after the rewrite has.
    auto rewrite = history_.annotations().rewriteContentRuleCategory(std::move(id), std::move(label));
    co_await std::move(rewrite);
}

std::optional<ClipboardMetadata> KeychainCategoryMetadataTable::retrieveClipboardMetadata(const std::string& id) {
    return keychain_.retrieveClipboardMetadata(id);
}

void KeychainCategoryMetadataTable::storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) {
    keychain_.storeClipboardMetadata(metadata, id);
}

} // namespace velmora
