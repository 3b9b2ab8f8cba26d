/*
 * Previews, restores and erases clips in the Recently Deleted bin. The bin exists twice:
 * recentlyDeletedRows is what the manager shows, and recentlyDeletedOnDisk_ mirrors the file and
 * is changed on the history write queue. A restore saves the history before rows leave the bin,
 * while an erasure drops the rows first and rewrites the file last. Deletion on request, by age
 * and by size all end in eraseRecentlyDeletedRows, which passes over ids live in the history.
 * Restores and erasures hold a weak pointer to alive_ and stop once it has expired.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/SecureStorageManager.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "app/security/BrowserCopyHeuristic.hpp"
#include "app/security/PreviewMask.hpp"
#include "app/security/SecretRedactor.hpp"
#include "app/security/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

std::set<std::string> rowIDs(const std::vector<RecentlyDeletedRow>& rows) {
    std::set<std::string> ids;
    for (const auto& row : rows) ids.insert(row.metadata.id);
    return ids;
}

// Drops the rows named by `ids` from the bin as the file holds it and writes
// the file when that removed any; the held rows change only when the write
// succeeded. Runs on the history write queue.
void rewriteWithout(const std::shared_ptr<std::vector<RecentlyDeletedRow>>& onDisk, const std::set<std::string>& ids,
                    const std::filesystem::path& url, const EncryptionManager& encryption) {
    std::vector<RecentlyDeletedRow> rows = *onDisk;
    const auto removed = std::erase_if(rows, [&ids](const RecentlyDeletedRow& row) { return ids.contains(row.metadata.id); });
    if (removed == 0) return;
    if (RecentlyDeletedFile::write(rows, url, encryption)) *onDisk = std::move(rows);
}

// Negative sizes count as zero in the audit totals: rows of -1 and 200 bytes add up to 200.
std::int64_t sizeOf(const RecentlyDeletedRow& row) { return std::max<std::int64_t>(row.metadata.size, 0); }

} // namespace

// --- previews ------------------------------------------------------------------------------

Task<std::optional<ClipboardManager::RecentlyDeletedPreview>> ClipboardManager::recentlyDeletedPreview(std::string id) {
    // Works on a copy of the rows. An unknown id, or a clip whose content types do not include
    // text, gives no preview and its payload is not read.
    const auto rows = recentlyDeletedRows.get();
    auto found = std::find_if(rows.begin(), rows.end(), [&id](const RecentlyDeletedRow& row) { return row.metadata.id == id; });
    if (found == rows.end()) co_return std::nullopt;
    const auto& types = found->metadata.contentTypes;
    if (std::find(types.begin(), types.end(), ClipboardContentType::text) == types.end()) co_return std::nullopt;
    auto read = readRecentlyDeletedPreview(std::move(id));
    co_return co_await std::move(read);
}

// Reads the payload and returns the plain preview, plus a masked one if the clip holds a secret. A
// payload that cannot be read gives no preview instead of an exception.
Task<std::optional<ClipboardManager::RecentlyDeletedPreview>>
ClipboardManager::readRecentlyDeletedPreview(std::string id) {
    ClipboardData data;
    try {
        auto read = retrieveClipboardData(id);
        data = co_await std::move(read);
    } catch (...) {
        co_return std::nullopt;
    }
    const std::string full = data.text.value_or("");
    const std::string preview = previewOf(data).text;
    // The full text is examined and not just the preview, because a secret may start beyond the
    // preview's end or be cut by it. The password-shape test applies solely to clips copied from a
    // browser, where an unset flag counts as no.
    const bool holdsSecret = data.hasSensitiveData.value_or(false) || SecretScanner::firstContentFinding(full) ||
                             SecretScanner::registryFinding(full) ||
                             (data.copiedFromBrowser.wrappedValue().value_or(false) &&
                              BrowserCopyHeuristic::isPasswordShaped(full));
    if (!holdsSecret) co_return RecentlyDeletedPreview{preview, std::nullopt};
    // The redactor is given the full text as context only if the preview is its literal beginning;
    // a preview shortened or reworded in another way is redacted by itself.
    std::string masked = full.starts_with(preview) ? SecretRedactor::redactedPreview(preview, full)
                                                   : SecretRedactor::redactedPreview(preview);
    // The clip is known to hold a secret here, so an unchanged result means the redactor found
    // nothing to hide in the preview. The fixed mask text then replaces all of it.
    if (masked == preview) masked = std::string(PreviewMask::text);
    co_return RecentlyDeletedPreview{preview, masked};
}

// --- restore ------------------------------------------------------------------------------

Task<std::optional<VelmoraItem>> ClipboardManager::readKeptClip(ClipboardHistoryMetadata row) {
    // A failed read is not caught here: the exception reaches the restore, which counts the clip
    // as unreadable.
    auto read = retrieveClipboardData(row.id);
    const ClipboardData data = co_await std::move(read);
    // Starts from the row's metadata and fills in what comes from the payload: preview, text,
    // titles, note and rule category.
    VelmoraItem item = deferredItem(row);
    item.preview = previewOf(data);
    item.content = data.text.value_or("");
    item.title = data.title;
    item.linkTitle = data.linkTitle;
    item.note = data.note;
    item.contentRuleCategory = data.contentRuleCategory.label();
    if (item.metadata) {
        item.metadata->contentType = std::string(rawValue(data.primaryContentType()));
        item.metadata->hasSensitiveData = data.hasSensitiveData;
    }
    co_return item;
}

// Finds which of the given clips would fall beyond the item limit if they came back. A limit below
// 1 means no limit, so nothing is trimmed.
std::set<std::string> ClipboardManager::trimmedOnRestore(const std::vector<VelmoraItem>& items) const {
    const std::int64_t limit = maxHistoryItems();
    if (limit < 1 || items.empty()) return {};
    std::vector<VelmoraItem> combined(clipboardItems_.begin(), clipboardItems_.end());
    combined.insert(combined.end(), items.begin(), items.end());
    // Loaded and returning clips are ranked together, so a returning clip competes by its place in
    // the policy's order and not by being inserted last.
    historyPolicy().sortInPlace(combined);
    std::set<std::string> beyond;
    std::int64_t kept = 0;
    for (const VelmoraItem& item : combined) {
        // Durable clips neither use up the limit nor get trimmed. With a limit of 3, one durable
        // clip and four others, the last of the four is beyond the limit.
        if (ClipboardHistoryPolicy::isDurable(item)) continue;
        if (kept < limit) {
            ++kept;
            continue;
        }
        beyond.insert(item.id);
    }
    std::set<std::string> trimmed;
    // Loaded clips beyond the limit are left out of the answer; their eviction is reported by
    // insertIntoHistory.
    for (const VelmoraItem& item : items) {
        if (beyond.contains(item.id)) trimmed.insert(item.id);
    }
    return trimmed;
}

// Brings the named clips back into the history and reports how many were restored, trimmed by the
// limit, unreadable, or not saved. Without a loaded history, a loaded bin and both file locations,
// it does nothing and returns an empty outcome.
Task<ClipboardManager::RestoreOutcome> ClipboardManager::restoreFromRecentlyDeleted(std::set<std::string> ids) {
    std::weak_ptr<bool> alive = alive_;
    const auto fileURL = recentlyDeletedFileURL();
    const auto storeURL = getHistoryStoreURL();
    if (!isHistoryLoaded_ || recentlyDeletedState_ != RecentlyDeletedState::loaded || !fileURL || !storeURL) {
        co_return RestoreOutcome{};
    }
    {
        // History file writes already queued finish first, so the restore starts from a settled
        // state. Execution then returns to the main executor before the lists are read.
        auto drain = afterQueuedHistoryFileWrites();
        co_await std::move(drain);
        co_await resumeOn(main_);
    }
    if (!alive.lock()) co_return RestoreOutcome{};

    std::unordered_set<std::string> loaded;
    for (const auto& item : clipboardItems_) loaded.insert(item.id);
    const std::vector<RecentlyDeletedRow> snapshot = recentlyDeletedRows.get();
    std::vector<VelmoraItem> toInsert;
    std::vector<std::string> alreadyBack;
    std::int64_t unreadable = 0;
    // Iterates over a copy, because each payload read suspends and the bin can change meanwhile.
    // Ids that are not in the bin are passed over and not counted.
    for (const auto& row : snapshot) {
        if (!ids.contains(row.metadata.id)) continue;
        // A clip already in the list needs no payload read, but it still takes part in the save,
        // after which its row leaves the bin.
        if (loaded.contains(row.metadata.id)) {
            alreadyBack.push_back(row.metadata.id);
            continue;
        }
        std::optional<VelmoraItem> item;
        try {
            auto rehydrate = readKeptClip(row.metadata);
            item = co_await std::move(rehydrate);
        } catch (...) {
            // Counted as unreadable in the outcome; the row stays in the bin.
            if (alive.lock()) {
                logger_.error("A Recently Deleted clip could not be read to restore it ({})",
                              {pub(currentExceptionTypeName())});
            }
        }
        if (!alive.lock()) co_return RestoreOutcome{};
        if (item) {
            toInsert.push_back(std::move(*item));
        } else {
            ++unreadable;
        }
    }
    if (operations_.restoreReadObserver) {
        auto observe = operations_.restoreReadObserver();
        co_await std::move(observe);
        if (!alive.lock()) co_return RestoreOutcome{};
    }

    // Rows may have been erased during the reads. Their clips are dropped here, since inserting
    // them would bring back clips whose files are being erased.
    const std::set<std::string> stillKept = rowIDs(recentlyDeletedRows.get());
    std::erase_if(toInsert, [&stillKept](const VelmoraItem& item) { return !stillKept.contains(item.id); });
    std::erase_if(alreadyBack, [&stillKept](const std::string& id) { return !stillKept.contains(id); });

    // Trimmed clips are taken out before the insert, so their rows stay in the bin and they can be
    // restored later.
    const std::set<std::string> trimmed = trimmedOnRestore(toInsert);
    std::erase_if(toInsert, [&trimmed](const VelmoraItem& item) { return trimmed.contains(item.id); });
    const auto trimmedCount = static_cast<std::int64_t>(trimmed.size());
    // Nothing is left to insert or confirm, so no save is made and the outcome just carries the
    // trimmed and unreadable counts.
    if (toInsert.empty() && alreadyBack.empty()) co_return RestoreOutcome{0, trimmedCount, unreadable, 0};

    // Gathers what each insert pushed out, so that the data of evicted clips is removed in one go
    // after the save, together with the set of those the bin has kept.
    InsertResult evicted;
    for (const VelmoraItem& item : toInsert) {
        InsertResult result = insertIntoHistory(item);
        evicted.evicted.insert(evicted.evicted.end(), result.evicted.begin(), result.evicted.end());
        evicted.keptInRecentlyDeleted.insert(result.keptInRecentlyDeleted.begin(), result.keptInRecentlyDeleted.end());
    }
    // Text past the secret scanner's bound is scanned in the background, as after the launch load.
    registerSecretsPastTheBound(toInsert);
    // Records clips that were already back in the store once more, so the save below covers them
    // too. An id that has left the list by now is skipped.
    for (const auto& id : alreadyBack) {
        if (auto index = indexOfItem(id)) recordHistoryStoreUpsert(clipboardItems_[static_cast<std::size_t>(*index)], true, {});
    }
    // A set, so an id is counted once in the outcome and in the audit event.
    std::unordered_set<std::string> covered;
    for (const auto& item : toInsert) covered.insert(item.id);
    covered.insert(alreadyBack.begin(), alreadyBack.end());
    const auto coveredCount = static_cast<std::int64_t>(covered.size());

    auto save = saveClipboardHistoryDurably(covered);
    const HistoryWriteOutcome outcome = co_await std::move(save);
    if (!alive.lock()) co_return RestoreOutcome{};
    // The history was not written, so the rows stay in the bin and in its file. The inserted clips
    // remain in memory; as their ids are then live, stillErasable keeps the bin from erasing
    // payloads they share. The whole count moves from the first field of the outcome to the last.
    if (outcome != HistoryWriteOutcome::written) {
        removeEvictedItemData(evicted);
        postChange(std::nullopt);
        co_return RestoreOutcome{0, trimmedCount, unreadable, coveredCount};
    }
    // Read again and not taken from the earlier copy, which would undo changes made to the bin
    // during the waits.
    auto bin = recentlyDeletedRows.get();
    std::erase_if(bin, [&covered](const RecentlyDeletedRow& row) { return covered.contains(row.metadata.id); });
    recentlyDeletedRows.set(std::move(bin));
    const std::set<std::string> coveredSet(covered.begin(), covered.end());
    // The task takes copies of the paths and ids and shares ownership of the on-disk rows, so it
    // does not depend on this coroutine's frame. The encryption manager is held by reference and
    // must outlive the queued task.
    historyWriteQueue_.post([storeURL = *storeURL, coveredSet, url = *fileURL, onDisk = recentlyDeletedOnDisk_,
                             &encryption = encryptionManager_] {
        RecentlyDeletedFile::orderBeforeLaterWrites(storeURL);
        rewriteWithout(onDisk, coveredSet, url, encryption);
    });
    removeEvictedItemData(evicted);
    if (operations_.audit != nullptr) {
        operations_.audit->systemEvent("recently_deleted_restore", {{"itemCount", std::to_string(coveredCount)}});
    }
    postChange(std::nullopt);
    co_return RestoreOutcome{coveredCount, trimmedCount, unreadable, 0};
}

// --- erasing ------------------------------------------------------------------------------

std::vector<RecentlyDeletedRow> ClipboardManager::stillErasable(const std::vector<RecentlyDeletedRow>& rows) const {
    const auto bin = recentlyDeletedRows.get();
    if (rows.empty() || bin.empty()) return {};
    const std::set<std::string> inBin = rowIDs(bin);
    const auto live = liveIDs();
    std::vector<RecentlyDeletedRow> erasable;
    for (const auto& row : rows) {
        if (inBin.contains(row.metadata.id) && !live.contains(row.metadata.id)) erasable.push_back(row);
    }
    return erasable;
}

// For callers that want just the erased rows; the ids whose files are still on disk are dropped
// from the result.
Task<std::vector<RecentlyDeletedRow>> ClipboardManager::eraseRecentlyDeleted(std::vector<RecentlyDeletedRow> rows) {
    auto erase = eraseRecentlyDeletedRows(std::move(rows));
    RecentlyDeletedErasure result = co_await std::move(erase);
    co_return std::move(result.erased);
}

Task<ClipboardManager::RecentlyDeletedErasure>
ClipboardManager::eraseRecentlyDeletedRows(std::vector<RecentlyDeletedRow> rows) {
    std::weak_ptr<bool> alive = alive_;
    RecentlyDeletedErasure result;
    result.erased = stillErasable(rows);
    std::vector<RecentlyDeletedRow>& erasable = result.erased;
    if (erasable.empty()) co_return result;
    const auto url = recentlyDeletedFileURL();
    // Checked before the bin is changed: without a file location no row is removed, and the result
    // is empty.
    if (!url) co_return RecentlyDeletedErasure{};
    const std::set<std::string> ids = rowIDs(erasable);
    auto bin = recentlyDeletedRows.get();
    std::erase_if(bin, [&ids](const RecentlyDeletedRow& row) { return ids.contains(row.metadata.id); });
    // The rows disappear from the bin before the first wait, so a second erasure or a restore
    // started meanwhile no longer finds them.
    recentlyDeletedRows.set(std::move(bin));
    {
        auto drain = afterQueuedHistoryFileWrites();
        co_await std::move(drain);
        co_await resumeOn(main_);
    }
    if (!alive.lock()) co_return result;
    // The history may have taken one of these ids back while we waited (a
    // restore that landed, a sync ingest): such a payload is the clip's own now.
    const auto live = liveIDs();
    std::vector<std::string> files;
    for (const auto& id : ids) {
        if (live.contains(id)) continue;
        // A payload and its thumbnail are stored under two names. For an id "a1" these are "a1"
        // and "a1#thumb", and both leave the caches before their files are erased.
        for (const std::string& name : {id, id + "#thumb"}) {
            storageManager_.evictFromCaches(name);
            files.push_back(name);
        }
    }
    {
        // The bulk erase skips files it cannot erase without a word; what is
        // still there afterwards is reported.
        auto erase = storageManager_.eraseStoredFiles(files);
        co_await std::move(erase);
    }
    if (!alive.lock()) co_return result;
    for (const auto& name : files) {
        if (!storageManager_.payloadIsStored(name)) continue;
        // Takes off the 6 characters of "#thumb" to get back to the id: "a1#thumb" becomes "a1".
        // If payload and thumbnail are both left, the id is still listed once.
        const std::string id = name.ends_with("#thumb") ? name.substr(0, name.size() - 6) : name;
        if (std::find(result.dataLeftFor.begin(), result.dataLeftFor.end(), id) == result.dataLeftFor.end()) {
            result.dataLeftFor.push_back(id);
        }
    }
    if (!result.dataLeftFor.empty()) {
        logger_.error("Recently Deleted: the files of {} erased row(s) could not be erased",
                      {pub(result.dataLeftFor.size())});
    }
    // The bin's file is rewritten after the payload files were dealt with. If the process ends in
    // between, the file still lists the rows, so the clips are not forgotten while data may
    // remain.
    historyWriteQueue_.post([onDisk = recentlyDeletedOnDisk_, ids, url = *url, &encryption = encryptionManager_] {
        rewriteWithout(onDisk, ids, url, encryption);
    });
    refreshHistoryLimitNotice();
    co_return result;
}

std::vector<RecentlyDeletedRow>
ClipboardManager::recentlyDeletedRowsToErase(const std::optional<std::set<std::string>>& ids) const {
    // Picks the rows for a deletion on request. No set means the whole bin, whereas an empty set
    // selects nothing. Ids live in the history are left out in both cases.
    const auto bin = recentlyDeletedRows.get();
    if (recentlyDeletedState_ != RecentlyDeletedState::loaded || bin.empty()) return {};
    std::vector<RecentlyDeletedRow> taken;
    for (const auto& row : bin) {
        if (!ids || ids->contains(row.metadata.id)) taken.push_back(row);
    }
    const auto live = liveIDs();
    std::erase_if(taken, [&live](const RecentlyDeletedRow& row) { return live.contains(row.metadata.id); });
    return taken;
}

Task<HistoryErasureOutcome> ClipboardManager::eraseFromRecentlyDeleted(std::optional<std::set<std::string>> ids) {
    std::weak_ptr<bool> alive = alive_;
    auto erase = eraseRecentlyDeletedRows(recentlyDeletedRowsToErase(ids));
    RecentlyDeletedErasure result = co_await std::move(erase);
    HistoryErasureOutcome outcome;
    outcome.dataLeftFor = std::move(result.dataLeftFor);
    // Audited just when rows were erased. The event name tells a deletion of chosen clips from
    // emptying the bin.
    if (!alive.lock() || result.erased.empty() || operations_.audit == nullptr) co_return outcome;
    operations_.audit->systemEvent(ids ? "recently_deleted_delete_now" : "recently_deleted_empty",
                                   {{"itemCount", std::to_string(result.erased.size())}});
    co_return outcome;
}

void ClipboardManager::removeRecentlyDeletedForTotalErasure() {
    // Empties the shown bin at once and marks it as loaded, so it counts as known and empty even
    // if its file was not loaded before. Without a file location there is nothing to queue.
    recentlyDeletedRows.set({});
    recentlyDeletedState_ = RecentlyDeletedState::loaded;
    const auto url = recentlyDeletedFileURL();
    if (!url) return;
    auto removeFiles = [onDisk = recentlyDeletedOnDisk_, folder = url->parent_path()] {
        // The on-disk rows are cleared on the queue, where the rewrites also use them. A later
        // rewriteWithout then finds no row to remove and does not write the file again.
        onDisk->clear();
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        if (error) return;
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            // Copies set aside as unreadable may hold rows too, so they go with the bin's own
            // file. Other files in the folder are kept.
            const bool setAside = name.starts_with("recently-deleted.unreadable-") && name.ends_with(".json");
            if (name != RecentlyDeletedFile::fileName && !setAside) continue;
            std::error_code removal;
            // The error code overload does not throw, so a file that cannot be removed does not
            // stop the loop from reaching the rest.
            std::filesystem::remove(entry.path(), removal);
        }
    };
    // Queued behind every earlier write of the bin's file, so none of them can
    // bring the file back; callers that must see the files gone await the queue.
    historyWriteQueue_.post(std::move(removeFiles));
}

// --- expiry and the storage limit --------------------------------------------------------------

Task<void> ClipboardManager::eraseExpiredRecentlyDeleted(Date now) {
    std::weak_ptr<bool> alive = alive_;
    const auto bin = recentlyDeletedRows.get();
    if (recentlyDeletedState_ != RecentlyDeletedState::loaded || bin.empty()) co_return;
    // A row expires when it was removed strictly before the cutoff. One removed exactly the
    // retention time ago stays until a later sweep.
    const Date cutoff = now.addingTimeInterval(-static_cast<double>(recentlyDeletedRetentionSeconds));
    std::vector<RecentlyDeletedRow> expired;
    for (const auto& row : stillErasable(bin)) {
        if (row.removedAt < cutoff) expired.push_back(row);
    }
    auto erase = eraseRecentlyDeleted(std::move(expired));
    const auto erased = co_await std::move(erase);
    if (!alive.lock() || erased.empty() || operations_.audit == nullptr) co_return;
    std::int64_t bytes = 0;
    for (const auto& row : erased) bytes += sizeOf(row);
    operations_.audit->retentionSweep("recently_deleted_age", static_cast<std::int64_t>(erased.size()), bytes,
                                      "recentlyDeletedDays=30");
}

Task<void> ClipboardManager::eraseRecentlyDeletedOverStorageLimit(std::int64_t maxBytes) {
    std::weak_ptr<bool> alive = alive_;
    const auto bin = recentlyDeletedRows.get();
    // A limit of zero or less means no limit, so nothing is erased.
    if (maxBytes <= 0 || recentlyDeletedState_ != RecentlyDeletedState::loaded || bin.empty()) co_return;
    std::int64_t inUse = 0;
    // Adds up what counts toward the limit: loaded and unloaded clips that are not durable, the
    // store's files on disk and the bin's erasable rows. Durable clips are not charged.
    for (const auto& item : clipboardItems_) {
        if (!ClipboardHistoryPolicy::isDurable(item)) inUse += item.size;
    }
    for (const auto& row : unloadedHistoryRows_) {
        if (!ClipboardHistoryPolicy::isDurable(row)) inUse += row.size;
    }
    inUse += historyStoreDiskBytes();
    std::vector<RecentlyDeletedRow> erasable = stillErasable(bin);
    for (const auto& row : erasable) inUse += row.metadata.size;
    // Oldest removals come first, and rows removed at the same time keep their order in the bin.
    std::stable_sort(erasable.begin(), erasable.end(),
                     [](const RecentlyDeletedRow& a, const RecentlyDeletedRow& b) { return a.removedAt < b.removedAt; });
    std::vector<RecentlyDeletedRow> chosen;
    for (const auto& row : erasable) {
        // Stops as soon as the total fits. With a limit of 1000, 1300 in use and rows of 200, 200
        // and 50 bytes, the first two are chosen, which brings the total to 900, and the third
        // stays.
        if (inUse <= maxBytes) break;
        chosen.push_back(row);
        inUse -= row.metadata.size;
    }
    if (chosen.empty()) co_return;
    auto erase = eraseRecentlyDeleted(std::move(chosen));
    const auto erased = co_await std::move(erase);
    if (!alive.lock() || operations_.audit == nullptr) co_return;
    std::int64_t bytes = 0;
    // Counts the rows reported as erased and not the ones chosen, as some may have left the bin or
    // gone live by the time the erasure ran.
    for (const auto& row : erased) bytes += sizeOf(row);
    operations_.audit->retentionSweep("recently_deleted_size", static_cast<std::int64_t>(erased.size()), bytes,
                                      "maxStorageBytes=" + std::to_string(maxBytes));
}

} // namespace velmora
