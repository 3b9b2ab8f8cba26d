#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"

namespace velmora {

std::optional<std::filesystem::path> HistoryRemoval::recentlyDeletedFileURL() const {
    return bin_.fileURL();
}

bool HistoryRemoval::keepsRemovalsInRecentlyDeleted() const {
    return keepsRemovedClips_ && isHistoryLoaded() && bin_.isUsable();
}

std::unordered_set<std::string> HistoryRemoval::existingPayloadIdentifiers(const std::vector<std::string>& ids) {
    return bin_.existingPayloadIdentifiers(ids);
}

std::unordered_set<std::string> HistoryRemoval::keepInRecentlyDeleted(
    const std::vector<ClipboardHistoryMetadata>& removed, RecentlyDeletedRow::Reason reason, Date now,
    RenameFunction rename) {
    if (!keepsRemovalsInRecentlyDeleted() || removed.empty()) return {};
    return bin_.keep(removed, reason, now, std::move(rename));
}

std::unordered_set<std::string> HistoryRemoval::keepRetentionRemovals(
    const std::vector<VelmoraItem>& removed,
    const std::unordered_map<std::string, ClipboardHistoryMetadata>& unloadedRows) {
    std::vector<ClipboardHistoryMetadata> rows;
    for (const VelmoraItem& item : removed) {
        auto found = unloadedRows.find(item.id);
        rows.push_back(found != unloadedRows.end() ? found->second : ClipboardHistoryMetadata::fromItem(item));
    }
    return keepInRecentlyDeleted(rows, RecentlyDeletedRow::Reason::itemLimit, now());
}

void HistoryRemoval::leaveRecentlyDeletedToTheBuildThatWroteIt() { bin_.leaveToTheBuildThatWroteIt(); }
} // namespace velmora
