/*
 * Moves removed clips into a bin under new ids, restores its order after an interrupted run, and
 * erases rows on request, by age or by size. A change is made to the published rows on the main
 * executor first, and the matching file work is then queued on the history write queue. Results
 * come back to main, where a failed keep is undone and caches are evicted. The ids live in the
 * history are asked for again at each decision, because a clip may have returned there in the
 * meantime.
 */
#include "app/history/RecentlyDeletedBin.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::set<std::string> idsOf(const RecentlyDeletedBin::Rows& rows) {
    std::set<std::string> ids;
    for (const auto& row : rows) ids.insert(row.metadata.id);
    return ids;
}

// Drops the rows named by `ids` from the bin as the file holds it and writes
// the file when that removed any; the held rows change only when the write
// succeeded. Runs on the history write queue.
void rewriteWithout(const std::shared_ptr<RecentlyDeletedBin::Rows>& onDisk, const std::set<std::string>& ids,
                    const fs::path& url, const EncryptionManager& encryption) {
    RecentlyDeletedBin::Rows rows = *onDisk;
    const auto removed = std::erase_if(rows, [&ids](const RecentlyDeletedRow& row) { return ids.contains(row.metadata.id); });
    if (removed == 0) return;
    if (RecentlyDeletedFile::write(rows, url, encryption)) *onDisk = std::move(rows);
}

// The two lists hold different names: `dropped` has row ids, while `renamed` has the former file
// names, thumbnails included, so that main can evict exactly those from the caches.
struct FinishedKeeps {
    std::unordered_set<std::string> dropped;
    std::vector<std::string> renamed;
};

// Finishes keeps an interrupted run left behind, in the file and the payload
// folder. Runs on the history write queue.
FinishedKeeps finishKeeps(const std::unordered_set<std::string>& dropping, RecentlyDeletedBin::Rows& disk,
                          const fs::path& url, const EncryptionManager& encryption, SecureStorageManager& storage) {
    FinishedKeeps result;
    RecentlyDeletedBin::Rows rows;
    // Rows whose id is live again are left out of the list without touching their files, which
    // belong to the history now.
    for (const auto& row : disk) {
        if (!dropping.contains(row.metadata.id)) rows.push_back(row);
    }
    const bool removedAny = rows.size() != disk.size();
    // Each row's two names are asked of the folder, not the whole folder listed (a long history
    // holds many files); a name that cannot be told of leaves its row as it is.
    auto move = [&](const std::string& from, const std::string& to) {
        // A move is made only when the source is there and the target is free, so repeating one
        // that was already done changes nothing and no existing file is written over.
        if (!storage.payloadIsStored(from) || storage.payloadIsStored(to)) return;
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
        const std::optional<bool> own = storage.payloadEntryExists(row.metadata.id);
        const std::optional<bool> original = storage.payloadEntryExists(row.originalID);
        // A row is left alone when the folder gives no answer for either name, since dropping it
        // on a guess would lose the clip. It is also left alone when both names exist, as the clip
        // then stays in the history and in the bin.
        if (!own || !original || (*own && *original)) continue;
        // One name is enough to go on. If the run stopped between the two renames, the payload is
        // already under the row's id: the first move does nothing and the second brings the
        // thumbnail after it.
        if (*own || *original) {
            move(row.originalID, row.metadata.id);
            move(row.originalID + "#thumb", std::string(row.metadata.id) + "#thumb");
        } else {
            result.dropped.insert(row.metadata.id);
        }
    }
    std::erase_if(rows, [&result](const RecentlyDeletedRow& row) { return result.dropped.contains(row.metadata.id); });
    // Renames alone need no new file, because the row already names the new id. If the write
    // fails, `disk` keeps its old rows and so still matches the file.
    if ((removedAny || !result.dropped.empty()) && RecentlyDeletedFile::write(rows, url, encryption)) disk = rows;
    return result;
}

// Takes the identifiers by value because the coroutine is spawned and runs on after its caller has
// returned; `storage` is a reference and must outlive it. A failure is logged, as nobody awaits
// the result.
Task<void> eraseQuietly(SecureStorageManager& storage, std::vector<std::string> identifiers) {
    try {
        co_await storage.eraseStoredFiles(std::move(identifiers));
    } catch (const std::exception& error) {
        Logger("ClipboardManager").error("Failed to remove item data: {}", {priv(error.what())});
    }
}

// Payload and thumbnail share one clip id: "A1#thumb" has 8 characters, and cutting the 6 of the
// suffix gives "A1". Other names come back unchanged.
std::string clipIDOf(const std::string& identifier) {
    return identifier.ends_with("#thumb") ? identifier.substr(0, identifier.size() - 6) : identifier;
}

} // namespace

RecentlyDeletedBin::RecentlyDeletedBin(Environment environment)
    : main_(environment.main),
      historyWriteQueue_(environment.historyWriteQueue),
      encryption_(environment.encryption),
      storage_(environment.storage),
      fileURL_(std::move(environment.fileURL)),
      liveIDs_(std::move(environment.liveIDs)),
      keepUndone_(std::move(environment.keepUndone)) {}

// This is the only strong reference, so from here on the weak copies held by queued blocks no
// longer lock.
RecentlyDeletedBin::~RecentlyDeletedBin() { alive_.reset(); }

// --- reading --------------------------------------------------------------------------------

void RecentlyDeletedBin::leaveToTheBuildThatWroteIt() {
    if (state_ != RecentlyDeletedState::notRead || !fileURL_) return;
    std::weak_ptr<bool> alive = alive_;
    historyWriteQueue_.post([this, alive, url = *fileURL_] {
        std::error_code error;
        // When the file system cannot answer, the file counts as existing. The bin then stays
        // unread instead of becoming usable and writing over rows it has not seen.
        const bool exists = fs::exists(url, error) || error;
        main_.post([this, alive, exists] {
            // Checked again on main, because load may have settled the state while this block was
            // waiting.
            if (!alive.lock() || state_ != RecentlyDeletedState::notRead) return;
            state_ = exists ? RecentlyDeletedState::leftUnread : RecentlyDeletedState::loaded;
        });
    });
}

void RecentlyDeletedBin::load(bool historyIndexAwaitsKey, const Opener& open, Date now) {
    // A bin left unread may be tried again, for example once the key has arrived. One that is
    // loaded or set aside is not, since a second read would replace the rows held since.
    if (state_ != RecentlyDeletedState::notRead && state_ != RecentlyDeletedState::leftUnread) return;
    if (!fileURL_) return;
    const fs::path& url = *fileURL_;
    if (historyIndexAwaitsKey) {
        state_ = RecentlyDeletedState::leftUnread;
        return;
    }
    std::error_code error;
    // Asks about the entry itself and does not follow a link, so a link whose target is gone still
    // counts as a file and is not taken for an empty bin.
    if (!fs::exists(fs::symlink_status(url, error))) {
        onDisk_->clear();
        rows.set({});
        state_ = RecentlyDeletedState::loaded;
        return;
    }
    const auto bytes = QuarantinedIndexRecovery::readWholeFile(url);
    if (!bytes) {
        state_ = RecentlyDeletedState::leftUnread;
        return;
    }
    std::exception_ptr failure;
    Rows read;
    try {
        read = RecentlyDeletedFile::decode(*bytes, open);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        *onDisk_ = read;
        rows.set(std::move(read));
        state_ = RecentlyDeletedState::loaded;
        return;
    }
    // A missing key says nothing about the content, so the file keeps its name and a later load
    // can open it. Only other failures lead to the renaming below.
    if (HistoryLoadErrors::isKeyNotAvailable(failure)) {
        state_ = RecentlyDeletedState::leftUnread;
        return;
    }
    const auto seconds = static_cast<std::int64_t>(now.timeIntervalSince1970());
    // The seconds are cut, not rounded: a `now` of 1200.9 gives
    // "recently-deleted.unreadable-1200.json". removeForTotalErasure finds these copies by the
    // same beginning and ending, so the two must change together.
    const fs::path aside = url.parent_path() / ("recently-deleted.unreadable-" + std::to_string(seconds) + ".json");
    fs::rename(url, aside, error);
    state_ = error ? RecentlyDeletedState::leftUnread : RecentlyDeletedState::setAside;
    logger_.error("Recently Deleted could not be read and was {}", {pub(error ? "left in place" : "set aside")});
}

std::unordered_set<std::string> RecentlyDeletedBin::recover() {
    const auto bin = rows.get();
    if (state_ != RecentlyDeletedState::loaded || bin.empty() || !fileURL_) return {};
    const auto live = liveIDs_();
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
        // Tells how far the keep got. With the payload under the new id only, or still under the
        // old one only, the clip can leave the history, and the queued work below finishes the
        // renames.
        const bool moved = storage_.exists(row->metadata.id);
        // Present under both names: the clip stays in the history and in the bin.
        if (moved && storage_.exists(row->originalID)) continue;
        toFinish.insert(row->originalID);
    }
    auto kept = bin;
    std::erase_if(kept, [&backInHistory](const RecentlyDeletedRow& row) { return backInHistory.contains(row.metadata.id); });
    if (kept.size() != bin.size()) rows.set(kept);

    std::weak_ptr<bool> alive = alive_;
    // Only the ids that are live again are handed over. finishKeeps finds the unfinished renames
    // itself, by asking the folder about each row the file holds.
    historyWriteQueue_.post([this, alive, backInHistory, disk = onDisk_, url = *fileURL_, &encryption = encryption_,
                             &storage = storage_] {
        auto finished = finishKeeps(backInHistory, *disk, url, encryption, storage);
        if (finished.dropped.empty() && finished.renamed.empty()) return;
        main_.post([this, alive, finished] {
            if (!alive.lock()) return;
            for (const auto& id : finished.renamed) storage_.evictFromCaches(id);
            if (finished.dropped.empty()) return;
            logger_.info("Recently Deleted: dropped {} rows whose clip is stored under neither id",
                         {pub(finished.dropped.size())});
            // Read afresh, because rows may have been kept or erased while the queue was working;
            // setting the earlier copy would undo that.
            auto current = rows.get();
            std::erase_if(current, [&finished](const RecentlyDeletedRow& row) {
                return finished.dropped.contains(row.metadata.id);
            });
            rows.set(std::move(current));
        });
    });
    return toFinish;
}

void RecentlyDeletedBin::removeForTotalErasure() {
    rows.set({});
    state_ = RecentlyDeletedState::loaded;
    if (!fileURL_) return;
    // Holds the shared rows and a copy of the folder path but not the bin itself, so the removal
    // still runs if the bin is destroyed first.
    auto removeFiles = [onDisk = onDisk_, folder = fileURL_->parent_path()] {
        onDisk->clear();
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) return;
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            // The time in the name is unknown here, so set-aside copies are matched by beginning
            // and ending. Other files in the folder are left alone.
            const bool setAside = name.starts_with("recently-deleted.unreadable-") && name.ends_with(".json");
            if (name != RecentlyDeletedFile::fileName && !setAside) continue;
            std::error_code removal;
            fs::remove(entry.path(), removal);
        }
    };
    // Queued behind every earlier write of the bin's file, so none of them can
    // bring the file back; callers that must see the files gone await the queue.
    historyWriteQueue_.post(std::move(removeFiles));
}

// --- keeping --------------------------------------------------------------------------------

std::unordered_set<std::string> RecentlyDeletedBin::existingPayloadIdentifiers(const std::vector<std::string>& ids) {
    // Each id is asked of the cache and the folder in turn: a long history holds many files, and
    // a clip or a few are kept at a time.
    std::unordered_set<std::string> existing;
    for (const auto& id : ids) {
        if (storage_.isCached(id) || storage_.payloadIsStored(id)) existing.insert(id);
    }
    return existing;
}

// Does its work in two halves: the rows join the bin at once, so the caller can go on with the
// returned ids, while the file and the renames follow on the queue. finishKeep closes the keep on
// main, whether it succeeded or not.
std::unordered_set<std::string> RecentlyDeletedBin::keep(const std::vector<ClipboardHistoryMetadata>& removed,
                                                          RecentlyDeletedRow::Reason reason, Date now,
                                                          RenameFunction rename) {
    if (removed.empty() || !fileURL_) return {};
    std::vector<std::string> ids;
    for (const auto& row : removed) ids.push_back(row.id);
    const auto existing = existingPayloadIdentifiers(ids);

    Rows newRows;
    std::vector<std::pair<std::string, std::string>> moves;
    for (const auto& row : removed) {
        // A clip without a payload could not be restored, so it gets no row. Its id is missing
        // from the result, which tells the caller that it was not kept.
        if (!existing.contains(row.id)) continue;
        // With an id of its own, the bin's copy never shares a payload file with a clip that comes
        // back to the history under the original id.
        const std::string newID = Uuid::random().uuidString();
        ClipboardHistoryMetadata kept(
            newID, row.contentTypes, row.timestamp, row.size, row.accessCount, row.lastAccessed, row.checksum,
            row.isPinned, row.pinnedAt, std::nullopt, row.category, row.syncRevision, row.contentModifiedAt, row.kind,
            row.edit, ClipboardHistoryMetadata::boundedSourceField(row.sourceApplication(), 96),
            ClipboardHistoryMetadata::boundedSourceField(row.sourceBundleIdentifier(), 128),
            ClipboardHistoryMetadata::boundedASCIIField(row.originDeviceID(), 64));
        newRows.push_back({std::move(kept), row.id, now, reason});
        // Two moves for each clip: row A kept as B gives A to B and "A#thumb" to "B#thumb".
        moves.emplace_back(row.id, newID);
        moves.emplace_back(std::string(row.id) + "#thumb", newID + "#thumb");
    }
    if (newRows.empty()) return {};
    // The old names are about to lose their files, so the caches must not go on serving them.
    for (const auto& [source, target] : moves) storage_.evictFromCaches(source);

    auto bin = rows.get();
    // Adding at the end keeps the rows in the order of their keeps, oldest first.
    bin.insert(bin.end(), newRows.begin(), newRows.end());
    rows.set(std::move(bin));

    if (!rename) {
        rename = [&storage = storage_](const std::string& from, const std::string& to) {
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
    historyWriteQueue_.post([this, alive, newRows, moves, url = *fileURL_, onDisk = onDisk_,
                             &encryption = encryption_, rename, newRowIDs, reason]() {
        // Kept for the way back: if a rename throws, the file is written again with exactly these
        // rows.
        const Rows previous = *onDisk;
        Rows combined = previous;
        combined.insert(combined.end(), newRows.begin(), newRows.end());
        // The file is written before anything is renamed. Each new row holds both ids, so a run
        // that stops in between leaves enough for recover to finish. In the other order, payloads
        // could lie under ids that no list mentions.
        bool succeeded = RecentlyDeletedFile::write(combined, url, encryption);
        if (succeeded) {
            *onDisk = combined;
            try {
                // Only an exception undoes the keep; a false answer is passed over. A throw part
                // way leaves some files under new names and some under old ones, which is why
                // finishKeep erases under both.
                for (const auto& [source, target] : moves) (void)rename(source, target);
            } catch (...) {
                Logger("ClipboardManager").error("Kept clips' files could not be moved to their Recently Deleted "
                                                 "names ({}); the file goes back to its former rows",
                                                 {pub(currentExceptionTypeName())});
                succeeded = false;
                // If this write fails as well, `onDisk` keeps the new rows, because the file still
                // lists them.
                if (RecentlyDeletedFile::write(previous, url, encryption)) *onDisk = previous;
            }
        }
        main_.post([this, alive, moves, newRowIDs, reason, succeeded] {
            if (alive.lock()) finishKeep(moves, newRowIDs, reason, succeeded);
        });
    });
    return keptIDs;
}

void RecentlyDeletedBin::finishKeep(std::vector<std::pair<std::string, std::string>> moves,
                                    std::vector<std::string> newRowIDs, RecentlyDeletedRow::Reason reason,
                                    bool succeeded) {
    // Evicted a second time, since a read between the keep and the rename may have filled the
    // caches under the old names again.
    for (const auto& [source, target] : moves) storage_.evictFromCaches(source);
    if (succeeded) return;
    logger_.error("Could not keep {} removed clips in Recently Deleted; erased them as before",
                  {pub(newRowIDs.size())});
    // Changes only the published rows; the queue has already dealt with the file's rows.
    removeRows(std::set<std::string>(newRowIDs.begin(), newRowIDs.end()));
    // Whoever said these clips were kept says so no more.
    if (keepUndone_) {
        keepUndone_(reason);
    } else {
        logger_.error("Nobody was told that {} removed clips were not kept in Recently Deleted",
                      {pub(newRowIDs.size())});
    }

    // Both names of every move, so the payload is found whether or not it was
    // moved. An id that is live in the history again owns its payload file, so
    // it is left alone: erasing it would destroy a clip the user still has.
    const auto live = liveIDs_();
    std::vector<std::string> identifiers;
    for (const auto& [source, target] : moves) {
        for (const std::string& identifier : {source, target}) {
            // A thumbnail is judged by its clip: for "A#thumb" the question is whether A is live.
            // Without this, the thumbnail of a live clip would be erased, as live ids carry no
            // suffix.
            if (live.contains(clipIDOf(identifier))) continue;
            storage_.evictFromCaches(identifier);
            identifiers.push_back(identifier);
        }
    }
    spawn(main_, eraseQuietly(storage_, std::move(identifiers)));
}

void RecentlyDeletedBin::removeRows(const std::set<std::string>& ids) {
    auto bin = rows.get();
    std::erase_if(bin, [&ids](const RecentlyDeletedRow& row) { return ids.contains(row.metadata.id); });
    rows.set(std::move(bin));
}

// --- restoring ------------------------------------------------------------------------------

std::optional<RecentlyDeletedRow> RecentlyDeletedBin::row(const std::string& id) const {
    for (auto& row : rows.get()) {
        if (row.metadata.id == id) return row;
    }
    return std::nullopt;
}

std::set<std::string> RecentlyDeletedBin::rowIDs() const { return idsOf(rows.get()); }

// The rows leave the published list now and the file later, on the queue, through a block that
// does not need the bin to exist still.
void RecentlyDeletedBin::forgetRestored(const std::set<std::string>& ids, const fs::path& storeURL) {
    removeRows(ids);
    if (!fileURL_) return;
    historyWriteQueue_.post([storeURL, ids, url = *fileURL_, onDisk = onDisk_, &encryption = encryption_] {
        // The history must be on disk before the row leaves the file. If the run stops in between,
        // the clip is listed in both places and recover can settle that; the other way round it
        // could be listed in neither.
        RecentlyDeletedFile::orderBeforeLaterWrites(storeURL);
        rewriteWithout(onDisk, ids, url, encryption);
    });
}

// --- erasing --------------------------------------------------------------------------------

RecentlyDeletedBin::Rows RecentlyDeletedBin::stillErasable(const Rows& candidates) const {
    const auto bin = rows.get();
    if (candidates.empty() || bin.empty()) return {};
    const std::set<std::string> inBin = idsOf(bin);
    const auto live = liveIDs_();
    Rows erasable;
    for (const auto& row : candidates) {
        if (inBin.contains(row.metadata.id) && !live.contains(row.metadata.id)) erasable.push_back(row);
    }
    return erasable;
}

// Picks from the bin itself, so the check against the bin that stillErasable makes is not needed,
// only the one against live ids.
RecentlyDeletedBin::Rows RecentlyDeletedBin::rowsToErase(const std::optional<std::set<std::string>>& ids) const {
    const auto bin = rows.get();
    if (state_ != RecentlyDeletedState::loaded || bin.empty()) return {};
    Rows taken;
    for (const auto& row : bin) {
        if (!ids || ids->contains(row.metadata.id)) taken.push_back(row);
    }
    const auto live = liveIDs_();
    std::erase_if(taken, [&live](const RecentlyDeletedRow& row) { return live.contains(row.metadata.id); });
    return taken;
}

RecentlyDeletedBin::Rows RecentlyDeletedBin::expiredAt(Date now) const {
    const auto bin = rows.get();
    if (state_ != RecentlyDeletedState::loaded || bin.empty()) return {};
    // With `now` at 2,600,000 s the cutoff is 8,000 s: a row removed at 7,999 has expired, while
    // one removed at exactly 8,000 stays.
    const Date cutoff = now.addingTimeInterval(-static_cast<double>(retentionSeconds));
    Rows expired;
    for (const auto& row : stillErasable(bin)) {
        if (row.removedAt < cutoff) expired.push_back(row);
    }
    return expired;
}

RecentlyDeletedBin::Rows RecentlyDeletedBin::overStorageLimit(std::int64_t inUseOutsideBin, std::int64_t maxBytes) const {
    const auto bin = rows.get();
    // A maximum of zero or less chooses nothing; it does not mean that everything must go.
    if (maxBytes <= 0 || state_ != RecentlyDeletedState::loaded || bin.empty()) return {};
    std::int64_t inUse = inUseOutsideBin;
    Rows erasable = stillErasable(bin);
    // Rows whose id is live again are not in `erasable`, so their bytes are neither added here nor
    // freed below.
    for (const auto& row : erasable) inUse += row.metadata.size;
    // Rows of one keep share the same removal time, so a stable sort is what holds them in bin
    // order.
    std::stable_sort(erasable.begin(), erasable.end(),
                     [](const RecentlyDeletedRow& a, const RecentlyDeletedRow& b) { return a.removedAt < b.removedAt; });
    Rows chosen;
    for (const auto& row : erasable) {
        // With 70 bytes outside, a maximum of 100 and rows of 20, 30 and 10 from oldest to newest,
        // the sum starts at 130. The first row brings it to 110 and the second to 80, so the third
        // stays.
        if (inUse <= maxBytes) break;
        chosen.push_back(row);
        inUse -= row.metadata.size;
    }
    return chosen;
}

Task<RecentlyDeletedBin::Erasure> RecentlyDeletedBin::erase(Rows candidates) {
    std::weak_ptr<bool> alive = alive_;
    Erasure result;
    result.erased = stillErasable(candidates);
    if (result.erased.empty()) co_return result;
    if (!fileURL_) co_return Erasure{};
    const fs::path url = *fileURL_;
    const std::set<std::string> ids = idsOf(result.erased);
    // Taken out before the first wait, so that a second call made meanwhile no longer finds these
    // rows and cannot erase them twice.
    removeRows(ids);
    // Going through the queue and back lets the work queued earlier finish first. A rename from a
    // recent keep may still be waiting there, and the files must be under the row ids before they
    // are looked up and erased.
    co_await resumeOn(historyWriteQueue_);
    co_await resumeOn(main_);
    // The bin may have been destroyed during the wait, so this comes before any further use of its
    // members.
    if (!alive.lock()) co_return result;
    // The history may have taken one of these ids back while we waited (a
    // restore that landed, a sync ingest): such a payload is the clip's own now.
    const auto live = liveIDs_();
    std::vector<std::string> files;
    for (const auto& id : ids) {
        if (live.contains(id)) continue;
        for (const std::string& name : {id, id + "#thumb"}) {
            storage_.evictFromCaches(name);
            files.push_back(name);
        }
    }
    {
        // The bulk erase skips files it cannot erase without a word; what is
        // still there afterwards is reported.
        auto erasing = storage_.eraseStoredFiles(files);
        co_await std::move(erasing);
    }
    if (!alive.lock()) co_return result;
    for (const auto& name : files) {
        if (!storage_.payloadIsStored(name)) continue;
        const std::string id = clipIDOf(name);
        // Payload and thumbnail lead to the same id, so a row with both files left is reported
        // once.
        if (std::find(result.dataLeftFor.begin(), result.dataLeftFor.end(), id) == result.dataLeftFor.end()) {
            result.dataLeftFor.push_back(id);
        }
    }
    if (!result.dataLeftFor.empty()) {
        logger_.error("Recently Deleted: the files of {} erased row(s) could not be erased",
                      {pub(result.dataLeftFor.size())});
    }
    // The list is rewritten last. If the run stops before this, the file still names rows whose
    // payloads are gone, and recover drops those; rewriting first could leave payloads that no
    // list names. Rows with files left on disk leave the list too, so `dataLeftFor` is how the
    // caller learns of them.
    historyWriteQueue_.post([onDisk = onDisk_, ids, url, &encryption = encryption_] {
        rewriteWithout(onDisk, ids, url, encryption);
    });
    co_return result;
}

} // namespace velmora

