#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryStoreWriter.hpp"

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
    std::unordered_set<std::string> kept = bin_.keep(removed, reason, now, std::move(rename));
    // Their payload files move to the bin's own ids, which Recently Deleted's file names first: named
    // as taken out of the history too, so that one the bin no longer names never comes back as a clip.
    std::unordered_set<std::string> binIDs;
    for (const auto& row : bin_.rows.get()) {
        if (kept.contains(row.originalID)) binIDs.insert(row.metadata.id);
    }
    store_.nameErasedClips(binIDs);
    return kept;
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
