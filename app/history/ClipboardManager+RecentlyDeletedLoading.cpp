#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/SecureStorageManager.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {


struct FinishedKeeps {
    std::unordered_set<std::string> dropped;
    std::vector<std::string> renamed;
};

// Finishes keeps an interrupted run left behind, in the file and the payload folder.
FinishedKeeps finishKeeps(const std::unordered_set<std::string>& dropping, std::vector<RecentlyDeletedRow>& disk,
                          const fs::path& url, const EncryptionManager& encryption, SecureStorageManager& storage) {
    FinishedKeeps result;
    std::vector<RecentlyDeletedRow> rows;
    for (const auto& row : disk) {
        if (!dropping.contains(row.metadata.id)) rows.push_back(row);
    }
    const bool removedAny = rows.size() != disk.size();
    if (const auto listed = storage.storedFileIdentifiersIfListed()) {
        auto move = [&](const std::string& from, const std::string& to) {
            if (!listed->contains(from) || listed->contains(to)) return;
            try {
                if (storage.renameStoredFile(from, to)) result.renamed.push_back(from);
            } catch (...) {
                // The file stays under its former name; the next launch tries again.
                Logger("ClipboardManager").error("A kept clip's file could not be moved to its Recently Deleted "
                                                 "name ({})",
                                                 {pub(currentExceptionTypeName())});
            }
        };
        for (const auto& row : rows) {
            const bool own = listed->contains(row.metadata.id);
            const bool original = listed->contains(row.originalID);
            if (own && original) continue;
            if (own || original) {
                move(row.originalID, row.metadata.id);
                move(row.originalID + "#thumb", row.metadata.id + "#thumb");
            } else {
                result.dropped.insert(row.metadata.id);
            }
        }
        std::erase_if(rows, [&result](const RecentlyDeletedRow& row) { return result.dropped.contains(row.metadata.id); });
    }
    if ((removedAny || !result.dropped.empty()) && RecentlyDeletedFile::write(rows, url, encryption)) disk = rows;
    return result;
}

} // namespace


void ClipboardManager::loadRecentlyDeleted() {
    if (recentlyDeletedState_ != RecentlyDeletedState::notRead &&
        recentlyDeletedState_ != RecentlyDeletedState::leftUnread) {
        return;
    }
    const auto url = recentlyDeletedFileURL();
    if (!url) return;
    if (historyIndexAwaitsKey_) {
        recentlyDeletedState_ = RecentlyDeletedState::leftUnread;
        return;
    }
    std::error_code error;
    if (!fs::exists(fs::symlink_status(*url, error))) {
        recentlyDeletedOnDisk_->clear();
        recentlyDeletedRows.set({});
        recentlyDeletedState_ = RecentlyDeletedState::loaded;
        return;
    }
    const auto bytes = QuarantinedIndexRecovery::readWholeFile(*url);
    if (!bytes) {
        recentlyDeletedState_ = RecentlyDeletedState::leftUnread;
        return;
    }
    std::exception_ptr failure;
    std::vector<RecentlyDeletedRow> rows;
    try {
        rows = RecentlyDeletedFile::decode(*bytes, indexOpener());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        *recentlyDeletedOnDisk_ = rows;
        recentlyDeletedRows.set(std::move(rows));
        recentlyDeletedState_ = RecentlyDeletedState::loaded;
        return;
    }
    if (HistoryLoadErrors::isKeyNotAvailable(failure)) {
        recentlyDeletedState_ = RecentlyDeletedState::leftUnread;
        return;
    }
    const auto seconds = static_cast<std::int64_t>(now().timeIntervalSince1970());
    const fs::path aside = url->parent_path() / ("recently-deleted.unreadable-" + std::to_string(seconds) + ".json");
    fs::rename(*url, aside, error);
    recentlyDeletedState_ = error ? RecentlyDeletedState::leftUnread : RecentlyDeletedState::setAside;
    logger_.error("Recently Deleted could not be read and was {}", {pub(error ? "left in place" : "set aside")});
}

void ClipboardManager::recoverRecentlyDeleted() {
    const auto bin = recentlyDeletedRows.get();
    const auto url = recentlyDeletedFileURL();
    if (recentlyDeletedState_ != RecentlyDeletedState::loaded || bin.empty() || !url) return;
    const auto live = liveIDs();
    std::unordered_set<std::string> backInHistory;
    for (const auto& row : bin) {
        if (live.contains(row.metadata.id)) backInHistory.insert(row.metadata.id);
    }
    std::vector<const RecentlyDeletedRow*> unfinished;
    for (const auto& row : bin) {
        if (!backInHistory.contains(row.metadata.id) && live.contains(row.originalID)) unfinished.push_back(&row);
    }
    std::unordered_set<std::string> toFinish;
    for (const auto* row : unfinished) {
        const bool moved = storageManager_.exists(row->metadata.id);
        // Present under both names: the clip stays in the history and in the bin.
        if (moved && storageManager_.exists(row->originalID)) continue;
        toFinish.insert(row->originalID);
    }
    auto kept = bin;
    std::erase_if(kept, [&backInHistory](const RecentlyDeletedRow& row) { return backInHistory.contains(row.metadata.id); });
    if (kept.size() != bin.size()) recentlyDeletedRows.set(kept);
    if (!toFinish.empty()) {
        std::vector<VelmoraItem> items(clipboardItems_.begin(), clipboardItems_.end());
        std::erase_if(items, [&toFinish](const VelmoraItem& item) { return toFinish.contains(item.id); });
        replaceClipboardItems(std::move(items));
        std::vector<ClipboardHistoryMetadata> rows = unloadedHistoryRows_;
        std::erase_if(rows, [&toFinish](const ClipboardHistoryMetadata& row) { return toFinish.contains(row.id); });
        setUnloadedHistoryRows(std::move(rows));
    }
    std::weak_ptr<bool> alive = alive_;
    historyWriteQueue_.post([this, alive, backInHistory, disk = recentlyDeletedOnDisk_, url = *url,
                             &encryption = encryptionManager_, &storage = storageManager_] {
        auto finished = finishKeeps(backInHistory, *disk, url, encryption, storage);
        if (finished.dropped.empty() && finished.renamed.empty()) return;
        main_.post([this, alive, finished] {
            if (!alive.lock()) return;
            for (const auto& id : finished.renamed) storageManager_.evictFromCaches(id);
            if (finished.dropped.empty()) return;
            logger_.info("Recently Deleted: dropped {} rows whose clip is stored under neither id",
                         {pub(finished.dropped.size())});
            auto rows = recentlyDeletedRows.get();
            std::erase_if(rows, [&finished](const RecentlyDeletedRow& row) {
                return finished.dropped.contains(row.metadata.id);
            });
            recentlyDeletedRows.set(std::move(rows));
        });
    });
    if (toFinish.empty()) return;
    recordHistoryStoreDelete(toFinish, false);
    saveClipboardHistoryAsync();
    postChange(std::nullopt);
    for (const auto& id : toFinish) spawn(main_, removeItemData(id, true));
}

} // namespace velmora
