/*
 * Stands between the manager and the Recently Deleted bin, which does the actual keeping. Removals
 * pass one gate, keepsRemovalsInRecentlyDeleted, so nothing is handed to the bin before the
 * history is loaded or while the bin is unusable. A refused or empty request returns an empty set.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

std::optional<std::filesystem::path> ClipboardManager::recentlyDeletedFileURL() const {
    return recentlyDeletedBin_.fileURL();
}

bool ClipboardManager::keepsRemovalsInRecentlyDeleted() const {
    return keepsRemovedClips_ && isHistoryLoaded_ && recentlyDeletedBin_.isUsable();
}

std::unordered_set<std::string> ClipboardManager::liveIDs() const {
    return history_.liveIDs();
}

std::unordered_set<std::string> ClipboardManager::existingPayloadIdentifiers(const std::vector<std::string>& ids) {
    return recentlyDeletedBin_.existingPayloadIdentifiers(ids);
}

std::unordered_set<std::string> ClipboardManager::keepInRecentlyDeleted(
    const std::vector<ClipboardHistoryMetadata>& removed, RecentlyDeletedRow::Reason reason, Date now,
    RenameFunction rename) {
    if (!keepsRemovalsInRecentlyDeleted() || removed.empty()) return {};
    return recentlyDeletedBin_.keep(removed, reason, now, std::move(rename));
}

std::unordered_set<std::string> ClipboardManager::keepRetentionRemovals(
    const std::vector<VelmoraItem>& removed,
    const std::unordered_map<std::string, ClipboardHistoryMetadata>& unloadedRows) {
    std::vector<ClipboardHistoryMetadata> rows;
    for (const VelmoraItem& item : removed) {
        // A clip with an unloaded row keeps that row's metadata as it is; for the others the
        // metadata is built from the clip. The order of the removed clips is preserved.
        auto found = unloadedRows.find(item.id);
        rows.push_back(found != unloadedRows.end() ? found->second : historyMetadata(item));
    }
    return keepInRecentlyDeleted(rows, RecentlyDeletedRow::Reason::itemLimit, now());
}

void ClipboardManager::leaveRecentlyDeletedToTheBuildThatWroteIt() { recentlyDeletedBin_.leaveToTheBuildThatWroteIt(); }

} // namespace velmora
