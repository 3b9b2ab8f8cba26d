#include "app/history/ClipboardManager.hpp"

#include "app/crypto/SecureStorageManager.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

std::optional<std::filesystem::path> ClipboardManager::recentlyDeletedFileURL() const {
    if (!historyIndexURL_) return std::nullopt;
    return historyIndexURL_->parent_path() / RecentlyDeletedFile::fileName;
}

bool ClipboardManager::keepsRemovalsInRecentlyDeleted() const {
    return keepsRemovedClips_ && isHistoryLoaded_ && recentlyDeletedState_ == RecentlyDeletedState::loaded &&
           recentlyDeletedFileURL().has_value();
}

std::unordered_set<std::string> ClipboardManager::liveIDs() const {
    std::unordered_set<std::string> live;
    live.reserve(clipboardItems_.size() + unloadedHistoryRows_.size());
    for (const auto& item : clipboardItems_) live.insert(item.id);
    for (const auto& row : unloadedHistoryRows_) live.insert(row.id);
    return live;
}

std::unordered_set<std::string> ClipboardManager::existingPayloadIdentifiers(const std::vector<std::string>& ids) {
    std::unordered_set<std::string> existing;
    if (auto listed = storageManager_.storedFileIdentifiersIfListed()) {
        for (const auto& id : ids) {
            if (listed->contains(id) || storageManager_.getCachedData(id)) existing.insert(id);
        }
        return existing;
    }
    for (const auto& id : ids) {
        if (storageManager_.exists(id)) existing.insert(id);
    }
    return existing;
}

std::unordered_set<std::string> ClipboardManager::keepInRecentlyDeleted(
    const std::vector<ClipboardHistoryMetadata>& removed, RecentlyDeletedRow::Reason reason, Date now,
    RenameFunction rename) {
    if (!keepsRemovalsInRecentlyDeleted() || removed.empty()) return {};
    const auto url = recentlyDeletedFileURL();
    if (!url) return {};
    std::vector<std::string> ids;
    for (const auto& row : removed) ids.push_back(row.id);
    const auto existing = existingPayloadIdentifiers(ids);

    std::vector<RecentlyDeletedRow> newRows;
    std::vector<std::pair<std::string, std::string>> moves;
    for (const auto& row : removed) {
        if (!existing.contains(row.id)) continue;
        const std::string newID = Uuid::random().uuidString();
        ClipboardHistoryMetadata kept(
            newID, row.contentTypes, row.timestamp, row.size, row.accessCount, row.lastAccessed, row.checksum,
            row.isPinned, row.pinnedAt, std::nullopt, row.category, row.syncRevision, row.contentModifiedAt, row.kind,
            row.edit, ClipboardHistoryMetadata::boundedSourceField(row.sourceApplication(), 96),
            ClipboardHistoryMetadata::boundedSourceField(row.sourceBundleIdentifier(), 128),
            ClipboardHistoryMetadata::boundedASCIIField(row.originDeviceID(), 64));
        newRows.push_back({std::move(kept), row.id, now, reason});
        moves.emplace_back(row.id, newID);
        moves.emplace_back(row.id + "#thumb", newID + "#thumb");
    }
    if (newRows.empty()) return {};
    for (const auto& [source, target] : moves) storageManager_.evictFromCaches(source);

    auto bin = recentlyDeletedRows.get();
    bin.insert(bin.end(), newRows.begin(), newRows.end());
    recentlyDeletedRows.set(std::move(bin));

    if (!rename) {
        rename = [&storage = storageManager_](const std::string& from, const std::string& to) {
            return storage.renameStoredFile(from, to);
        };
    }
    std::vector<std::string> newRowIDs;
    std::unordered_set<std::string> keptIDs;
    for (const auto& row : newRows) {
        newRowIDs.push_back(row.metadata.id);
        keptIDs.insert(row.originalID);
    }
    std::weak_ptr<bool> alive = alive_;
    historyWriteQueue_.post([this, alive, newRows, moves, url = *url, onDisk = recentlyDeletedOnDisk_,
                             &encryption = encryptionManager_, rename, newRowIDs]() {
        const std::vector<RecentlyDeletedRow> previous = *onDisk;
        std::vector<RecentlyDeletedRow> combined = previous;
        combined.insert(combined.end(), newRows.begin(), newRows.end());
        bool succeeded = RecentlyDeletedFile::write(combined, url, encryption);
        if (succeeded) {
            *onDisk = combined;
            try {
                for (const auto& [source, target] : moves) (void)rename(source, target);
            } catch (...) {
                succeeded = false;
                if (RecentlyDeletedFile::write(previous, url, encryption)) *onDisk = previous;
            }
        }
        main_.post([this, alive, moves, newRowIDs, succeeded] {
            if (alive.lock()) finishKeep(moves, newRowIDs, succeeded);
        });
    });
    return keptIDs;
}

void ClipboardManager::finishKeep(std::vector<std::pair<std::string, std::string>> moves,
                                  std::vector<std::string> newRowIDs, bool succeeded) {
    for (const auto& [source, target] : moves) storageManager_.evictFromCaches(source);
    if (succeeded) return;
    logger_.error("Could not keep {} removed clips in Recently Deleted; erased them as before",
                  {pub(newRowIDs.size())});
    const std::unordered_set<std::string> dropped(newRowIDs.begin(), newRowIDs.end());
    auto bin = recentlyDeletedRows.get();
    std::erase_if(bin, [&dropped](const RecentlyDeletedRow& row) { return dropped.contains(row.metadata.id); });
    recentlyDeletedRows.set(std::move(bin));

    // Both names of every move, so the payload is found whether or not it was
    // moved. An id that is live in the history again owns its payload file, so
    // it is left alone: erasing it would destroy a clip the user still has.
    const auto live = liveIDs();
    std::vector<std::string> identifiers;
    for (const auto& [source, target] : moves) {
        for (const std::string& identifier : {source, target}) {
            const std::string clipID = identifier.ends_with("#thumb") ? identifier.substr(0, identifier.size() - 6)
                                                                     : identifier;
            if (live.contains(clipID)) continue;
            storageManager_.evictFromCaches(identifier);
            identifiers.push_back(identifier);
        }
    }
    spawn(main_, eraseAfterFailedKeep(std::move(identifiers)));
}

Task<void> ClipboardManager::eraseAfterFailedKeep(std::vector<std::string> identifiers) {
    try {
        co_await storageManager_.eraseStoredFiles(std::move(identifiers));
    } catch (const std::exception& error) {
        logger_.error("Failed to remove item data: {}", {priv(error.what())});
    }
}

std::unordered_set<std::string> ClipboardManager::keepRetentionRemovals(
    const std::vector<VelmoraItem>& removed,
    const std::unordered_map<std::string, ClipboardHistoryMetadata>& unloadedRows) {
    std::vector<ClipboardHistoryMetadata> rows;
    for (const VelmoraItem& item : removed) {
        auto found = unloadedRows.find(item.id);
        rows.push_back(found != unloadedRows.end() ? found->second : historyMetadata(item));
    }
    return keepInRecentlyDeleted(rows, RecentlyDeletedRow::Reason::itemLimit, now());
}

void ClipboardManager::leaveRecentlyDeletedToTheBuildThatWroteIt() {
    if (recentlyDeletedState_ != RecentlyDeletedState::notRead) return;
    const auto url = recentlyDeletedFileURL();
    if (!url) return;
    std::weak_ptr<bool> alive = alive_;
    historyWriteQueue_.post([this, alive, url = *url] {
        std::error_code error;
        const bool exists = std::filesystem::exists(url, error) || error;
        main_.post([this, alive, exists] {
            if (!alive.lock() || recentlyDeletedState_ != RecentlyDeletedState::notRead) return;
            recentlyDeletedState_ = exists ? RecentlyDeletedState::leftUnread : RecentlyDeletedState::loaded;
        });
    });
}

} // namespace velmora
