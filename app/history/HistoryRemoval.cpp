/*
 * Clears the clipboard history and remembers a clear that cannot be completed yet. A clear empties
 * the in-memory lists, records the deletions, and then removes store rows and payloads; a total
 * clear also removes the store and the history index. While the history is not loaded, the request
 * waits in `pendingHistoryErasure_` and, if the index still awaits its key, in a file tied to a
 * digest of the clip ids and the index. takeOwedHistoryErasure honours that file only while the
 * digest matches, and it is deleted once a store write has succeeded.
 */
#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/history/ErasureInFlight.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/StoredHistoryRows.hpp"
#include "core/history/HistoryStore.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

// `loadState_` is taken from `services_`, and C++ initializes members in the order of their
// declaration, so `services_` has to be declared before it in the class.
HistoryRemoval::HistoryRemoval(History& history, Collaborators collaborators, Services services)
    : owner_(history),
      lifetime_(std::move(collaborators.lifetime)),
      erasures_(collaborators.erasures),
      main_(collaborators.main),
      clock_(collaborators.clock),
      settings_(collaborators.settings),
      notificationCenter_(collaborators.notificationCenter),
      history_(collaborators.history),
      store_(collaborators.store),
      load_(collaborators.load),
      paging_(collaborators.paging),
      storedRows_(collaborators.storedRows),
      clipReads_(collaborators.clipReads),
      copyBack_(collaborators.copyBack),
      copyOutcomes_(collaborators.copyOutcomes),
      bin_(collaborators.bin),
      payloadStore_(collaborators.payloadStore),
      encryption_(collaborators.encryption),
      searchIndex_(collaborators.searchIndex),
      companions_(collaborators.companions),
      syncLedgers_(collaborators.syncLedgers),
      historyIndexURL_(std::move(collaborators.historyIndexURL)),
      services_(completed(std::move(services))),
      loadState_(services_.loadState) {}

Date HistoryRemoval::now() const { return Date::fromTimePoint(clock_.wallNow()); }

bool HistoryRemoval::isHistoryLoaded() const { return load_.isHistoryLoaded; }

bool HistoryRemoval::isHistoryStoreCutOver() const { return load_.isHistoryStoreCutOver; }

std::optional<std::filesystem::path> HistoryRemoval::historyStoreURL() const { return store_.storeURL(); }

// Replaces the loaded clips and refreshes the snippet count with them, so the two do not drift
// apart.
void HistoryRemoval::replaceClipboardItems(std::vector<VelmoraItem> items) {
    history_.replaceLoaded(std::move(items));
    owner_.refreshSnippetCount();
}

namespace {

// Upper bounds handed to the file reads: 65,536 bytes for a clear's record and 1,073,741,824 bytes
// for the index.
constexpr std::uint64_t maxRecordBytes = 64 * 1024;
constexpr std::uint64_t maxIndexBytes = 1ull << 30;

// An absent file and an unreadable one both give no value; only the unreadable one is logged. The
// `error_code` overload keeps the existence check from throwing.
std::optional<Bytes> readIfPresent(const std::filesystem::path& path, std::uint64_t maxBytes) {
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return std::nullopt;
    try {
        return Files::readFile(path, maxBytes);
    } catch (...) {
        Logger("ClipboardManager").error("{} could not be read ({}); it counts as absent",
                                         {pub(path.filename().string()), pub(currentExceptionTypeName())});
        return std::nullopt;
    }
}

std::optional<OwedHistoryErasureRecord> readRecord(const std::filesystem::path& path) {
    const auto bytes = readIfPresent(path, maxRecordBytes);
    if (!bytes) return std::nullopt;
    // The view borrows from `bytes`, which lives until the decoding is done.
    return OwedHistoryErasureRecord::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void removeQuietly(const std::filesystem::path& path) {
    // The error is dropped on purpose of the call form: a file that is already gone, or cannot be
    // removed, does not interrupt the caller.
    std::error_code error;
    std::filesystem::remove(path, error);
}

// A total clear keeps nothing: a pinned clip with `preservePinned` false gives false. Otherwise
// pinned or authored clips stay.
bool keptByClear(bool isPinned, bool isAuthored, bool preservePinned) {
    return preservePinned && (isPinned || isAuthored);
}

} // namespace

std::optional<std::filesystem::path> HistoryRemoval::owedErasureRecordURL() const {
    auto store = historyStoreURL();
    if (!store) return std::nullopt;
    // The suffix is added to the whole file name and replaces no extension, so history.sqlite
    // becomes history.sqlite.owed-erasure in the same folder.
    return std::filesystem::path(store->string() + ".owed-erasure");
}

std::optional<std::filesystem::path> HistoryRemoval::legacyOwedErasureRecordURL() const {
    if (!historyIndexURL_) return std::nullopt;
    return std::filesystem::path(historyIndexURL_->string() + ".owed-erasure");
}

// With `preservePinned`, pinned and authored clips survive; without it everything goes, the store
// and index files included. Memory is emptied and the deletions are recorded before the first
// suspension, and the file work follows. A failed removal does not stop the clear but is collected
// in the outcome.
Task<HistoryErasureOutcome> HistoryRemoval::clearHistory(bool preservePinned) {
    std::weak_ptr<bool> alive = lifetime_;
    ++erasures_.generation;
    // A total clear is under way until this frame ends, however it ends.
    std::optional<ErasureInFlight> inFlight;
    if (!preservePinned) inFlight.emplace(erasures_, lifetime_);

    if (!isHistoryLoaded()) {
        const PendingHistoryErasure requested{preservePinned, false};
        // Merges repeated requests towards the stricter one: a total clear followed by a sparing
        // one gives false && true, so it stays total. The flag about payloads already erased is
        // carried over from the earlier request.
        pendingHistoryErasure_ = pendingHistoryErasure_
                                     ? PendingHistoryErasure{pendingHistoryErasure_->preservePinned && preservePinned,
                                                             pendingHistoryErasure_->payloadsErasedByWipe}
                                     : requested;
        persistOwedErasureWhileIndexAwaitsKey();
    }
    settings_.set(historyLastClearedAtKey, now());

    std::vector<VelmoraItem> removedItems;
    ClipHistory::ClipList remaining;
    for (const VelmoraItem& item : history_.items()) {
        if (keptByClear(item.isPinned, item.isAuthored(), preservePinned)) {
            remaining.push_back(item);
        } else {
            removedItems.push_back(item);
        }
    }
    history_.keepLoaded(std::move(remaining));
    owner_.refreshSnippetCount();

    std::vector<ClipboardHistoryMetadata> removedRows;
    std::unordered_set<std::string> removedRowIDs;
    for (const auto& row : history_.unloadedRows()) {
        if (keptByClear(row.isPinned, row.isAuthoredRow(), preservePinned)) continue;
        removedRows.push_back(row);
        removedRowIDs.insert(row.id);
    }
    if (!removedRows.empty()) history_.removeUnloaded(removedRowIDs);

    std::unordered_set<std::string> additional = removedRowIDs;
    for (const auto& item : removedItems) additional.insert(item.id);
    // The ids found in both lists go in as additions, and the set that comes back is the one named
    // as erased and deleted from the store below.
    const std::unordered_set<std::string> clearedIDs = store_.applyClearToHistoryHeaderTable(preservePinned, additional);
    // On record before a row goes, whether row by row or with the whole store.
    store_.nameErasedClips(clearedIDs);

    // A clip without a sync revision counts as revision 1. One that is both loaded and among the
    // unloaded rows is recorded once with the higher number, so 3 and 5 give 5.
    std::map<std::string, std::int64_t> versions;
    for (const auto& item : removedItems) versions[item.id] = item.syncRevision.value_or(1);
    for (const auto& row : removedRows) {
        const std::int64_t version = row.syncRevision.value_or(1);
        auto [position, inserted] = versions.emplace(row.id, version);
        if (!inserted) position->second = std::max(position->second, version);
    }
    recordUserDeletions(versions);

    // Recognition work and paste stack entries are dropped before the payloads go, so neither
    // keeps pointing at a removed clip.
    for (const auto& item : removedItems) {
        companions_.cancelRecognitions(item.id);
        companions_.removeFromPasteStack(item.id);
    }
    for (const auto& row : removedRows) {
        companions_.cancelRecognitions(row.id);
        companions_.removeFromPasteStack(row.id);
    }

    // A clip both loaded and among the unloaded rows has one payload: it is
    // kept, and later erased, once.
    std::unordered_set<std::string> removedItemIDs;
    for (const auto& item : removedItems) removedItemIDs.insert(item.id);
    std::vector<ClipboardHistoryMetadata> rowsOnlyUnloaded;
    for (const auto& row : removedRows) {
        if (!removedItemIDs.contains(row.id)) rowsOnlyUnloaded.push_back(row);
    }
    // The loaded clips are converted to metadata and joined by the rows that are only unloaded, so
    // the bin is offered each clip once. The ids it returns later tell removeItemData which clips
    // were kept.
    std::vector<ClipboardHistoryMetadata> keptRows;
    for (const auto& item : removedItems) keptRows.push_back(ClipboardHistoryMetadata::fromItem(item));
    keptRows.insert(keptRows.end(), rowsOnlyUnloaded.begin(), rowsOnlyUnloaded.end());
    const auto keptIDs = keepInRecentlyDeleted(keptRows, RecentlyDeletedRow::Reason::cleared, now());

    // A sparing clear always records its row deletions. A total one does so only after the
    // cut-over to the store.
    if (preservePinned || isHistoryStoreCutOver()) store_.recordHistoryStoreDelete(clearedIDs, !preservePinned);
    // Sent before any file work, so listeners see the emptied list without waiting for the disk.
    owner_.postChange(HistoryChangeReason::userDelete);
    // Taken before the first suspension, because the load may finish during one; the store removal
    // below goes by the state at this point.
    const bool wasLoaded = isHistoryLoaded();
    HistoryErasureOutcome outcome;
    auto noteStoreRemoval = [this, &outcome] {
        // Judges the removal by whether the store file may still exist afterwards, and notes a
        // failed step if so.
        if (auto url = historyStoreURL(); url && Files::mayExist(*url)) outcome.noteFailedStep("historyStore");
    };
    {
        // The shortened history is saved before payloads are erased, so a stop in between should
        // leave files without a row rather than rows without a payload.
        auto save = store_.saveClipboardHistoryDurably(std::nullopt);
        co_await std::move(save);
    }
    if (!alive.lock()) co_return outcome;
    // A total clear takes every clip the store holds, those whose rows did not open at the load
    // too: the history does not hold them, but the store and the payload folder do.
    std::map<std::string, std::int64_t> unopened;
    if (!preservePinned && wasLoaded && loadState_ != nullptr && loadState_->rowsLeftUnopened() > 0) {
        // These ids and versions have to be read before the store is removed below. Clips already
        // cleared above are skipped, so no payload is erased twice.
        for (const auto& [id, version] : loadState_->storedClipVersions()) {
            if (!clearedIDs.contains(id)) unopened.emplace(id, version);
        }
        recordUserDeletions(unopened);
        store_.nameErasedClips(idsOf(unopened));
    }
    if (!preservePinned && wasLoaded) {
        auto removal = store_.removeHistoryStoreForTotalErasure();
        co_await std::move(removal);
        if (!alive.lock()) co_return outcome;
        noteStoreRemoval();
        if (loadState_ != nullptr) loadState_->unopenedRowsErased();
    }
    for (const auto& item : removedItems) {
        Task<bool> removal = removeItemData(item.id, keptIDs.contains(item.id));
        const bool removed = co_await std::move(removal);
        if (!alive.lock()) co_return outcome;
        // The loop goes on after a failed removal, and the id is reported as having data left.
        if (!removed) outcome.dataLeftFor.push_back(item.id);
    }
    for (const auto& row : rowsOnlyUnloaded) {
        const std::string id = HistoryRowItems::deferredItem(row).id;
        Task<bool> removal = removeItemData(id, keptIDs.contains(id));
        const bool removed = co_await std::move(removal);
        if (!alive.lock()) co_return outcome;
        if (!removed) outcome.dataLeftFor.push_back(id);
    }
    for (const auto& [id, version] : unopened) {
        // These clips were never offered to the bin, so their data is removed without keeping any.
        Task<bool> removal = removeItemData(id, false);
        const bool removed = co_await std::move(removal);
        if (!alive.lock()) co_return outcome;
        if (!removed) outcome.dataLeftFor.push_back(id);
    }
    {
        auto save = store_.saveClipboardHistoryDurably(std::nullopt);
        co_await std::move(save);
    }
    if (!alive.lock()) co_return outcome;

    if (!preservePinned) {
        if (!runErasureHook(services_.clearOriginDeviceNames, "Origin-device names not cleared")) {
            outcome.noteFailedStep("originDeviceNames");
        }
        loadState_->removeQuarantinedHistoryIndexes();
        // A total clear ends in one of three ways. If the load has not finished and the index was
        // left unread, the index, the store and the payloads they name are erased here. If the
        // load is merely unfinished, the load state does that work and its outcome is merged in.
        // If the history is loaded, the store is handled above and only the index remains.
        if (!isHistoryLoaded() && store_.historyIndexLeftUnread()) {
            // Read first, since after the two removals below nothing would name the payloads to
            // erase.
            const std::map<std::string, std::int64_t> stored = loadState_->storedClipVersions();
            recordUserDeletions(stored);
            store_.nameErasedClips(idsOf(stored));
            auto index = removeHistoryIndexForTotalErasure();
            const bool indexGone = co_await std::move(index);
            if (!indexGone) outcome.noteFailedStep("historyIndex");
            if (!alive.lock()) co_return outcome;
            auto store = store_.removeHistoryStoreForTotalErasure();
            co_await std::move(store);
            if (!alive.lock()) co_return outcome;
            noteStoreRemoval();
            for (const auto& [id, version] : stored) {
                Task<bool> removal = removeItemData(id, false);
                const bool removed = co_await std::move(removal);
                if (!alive.lock()) co_return outcome;
                if (!removed) outcome.dataLeftFor.push_back(id);
            }
        } else if (!isHistoryLoaded()) {
            auto erase = loadState_->eraseHistoryIndexBeforeTheMergeRuns();
            const HistoryErasureOutcome erased = co_await std::move(erase);
            if (!alive.lock()) co_return outcome;
            outcome.include(erased);
        } else {
            auto index = removeHistoryIndexForTotalErasure();
            const bool indexGone = co_await std::move(index);
            if (!indexGone) outcome.noteFailedStep("historyIndex");
            if (!alive.lock()) co_return outcome;
        }
    }

    owner_.refreshHistoryLimitNotice();
    logger_.info("Clipboard history cleared: purged {} loaded + {} unloaded items (preservePinned={}), remaining {}",
                 {pub(removedItems.size()), pub(removedRows.size()), pub(preservePinned), pub(history_.size())});
    if (!unopened.empty()) {
        logger_.info("The clear also erased {} clip(s) whose rows did not open", {pub(unopened.size())});
    }
    if (!outcome.succeeded()) {
        logger_.error("The clear left data behind: {} clip(s) kept their files; failed steps: {}",
                      {pub(outcome.dataLeftFor.size()), pub(outcome.failedStepsText())});
    }
    // Counts clears that ran to the end, including those that left data behind; the early returns
    // for a vanished object do not reach it.
    finishedHistoryClears.set(finishedHistoryClears.get() + 1);
    co_return outcome;
}

// Erases everything that is on disk before the launch load has merged it: first the index, then
// the store, then each payload. It does nothing once the history is loaded, because clearHistory
// covers that case.
Task<HistoryErasureOutcome> HistoryRemoval::eraseHistoryIndexBeforeTheMergeRuns() {
    std::weak_ptr<bool> alive = lifetime_;
    HistoryErasureOutcome outcome;
    if (isHistoryLoaded()) co_return outcome;
    // Every clip the store or the undrained index names.
    const std::map<std::string, std::int64_t> versions = storedRows_.storedClipVersions();
    if (!isHistoryLoaded()) {
        // Replaces an earlier request with a total one whose second flag says that the payloads
        // are being erased here.
        pendingHistoryErasure_ = PendingHistoryErasure{false, true};
        persistOwedErasureWhileIndexAwaitsKey();
    }
    // Deletions are recorded while the files still exist, ahead of the first suspension.
    recordUserDeletions(versions);
    store_.nameErasedClips(idsOf(versions));
    {
        auto index = removeHistoryIndexForTotalErasure();
        const bool indexGone = co_await std::move(index);
        if (!alive.lock()) co_return outcome;
        if (!indexGone) outcome.noteFailedStep("historyIndex");
    }
    {
        auto store = store_.removeHistoryStoreForTotalErasure();
        co_await std::move(store);
        if (!alive.lock()) co_return outcome;
        if (auto url = historyStoreURL(); url && Files::mayExist(*url)) outcome.noteFailedStep("historyStore");
    }
    logger_.notice("Total clear before the launch load merged: deleted the index naming {} pre-launch row(s); "
                   "erasing their payloads (CLIP-921)",
                   {pub(versions.size())});
    for (const auto& [id, version] : versions) {
        Task<bool> removal = removeItemData(id, false);
        const bool removed = co_await std::move(removal);
        if (!alive.lock()) co_return outcome;
        if (!removed) outcome.dataLeftFor.push_back(id);
    }
    co_return outcome;
}

// Asks whether a clear that spares pinned and authored clips would remove something. Before the
// load that cannot be known, so the answer is yes.
bool HistoryRemoval::clearHistoryWouldRemoveAClip() const {
    if (!isHistoryLoaded()) return true;
    for (const auto& item : history_.items()) {
        if (!keptByClear(item.isPinned, item.isAuthored(), true)) return true;
    }
    for (const auto& row : history_.unloadedRows()) {
        if (!keptByClear(row.isPinned, row.isAuthoredRow(), true)) return true;
    }
    // Clips that only the header table knows count as well.
    return !store_.headerTable().ids(true).empty();
}

std::unordered_set<std::string> HistoryRemoval::idsOf(const std::map<std::string, std::int64_t>& versions) {
    std::unordered_set<std::string> ids;
    for (const auto& [id, version] : versions) ids.insert(id);
    return ids;
}

// Every version is entered as a user deletion. Tombstones are added only when deletions propagate,
// and they are written first.
void HistoryRemoval::recordUserDeletions(const std::map<std::string, std::int64_t>& versions) {
    const bool propagates = syncLedgers_.deletionPropagates();
    if (versions.empty()) return;
    if (propagates) {
        for (const auto& [id, version] : versions) syncLedgers_.recordTombstone(id);
    }
    for (const auto& [id, version] : versions) syncLedgers_.recordUserDeletion(id, version);
}

// Fingerprints the history that a recorded clear belongs to, from the clip ids and the bytes of
// the index file. The ids are sorted, so the order in which they were read does not change the
// result.
std::optional<std::string> HistoryRemoval::historyIndexDigest(const std::vector<std::string>& storeIDs) const {
    std::vector<std::string> sorted = storeIDs;
    std::sort(sorted.begin(), sorted.end());
    std::optional<Bytes> index;
    if (historyIndexURL_) index = readIfPresent(*historyIndexURL_, maxIndexBytes);
    // With neither ids nor an index there is nothing to tie a record to. An index file that is
    // present but empty still gives a digest.
    if (sorted.empty() && !index) return std::nullopt;
    Sha256 hash;
    static constexpr std::uint8_t zero = 0;
    for (const auto& id : sorted) {
        hash.update(std::span(reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
        // A zero byte ends each id, so the ids "ab" and "c" do not hash like "a" and "bc".
        hash.update(std::span(&zero, 1));
    }
    if (index) hash.update(*index);
    return lowerHex(hash.finalize());
}

// Writes the pending clear to disk so that it can survive a quit, but only while the index waits
// for its key. If the store's ids cannot be read or the write fails, the request lives on in
// memory alone.
void HistoryRemoval::persistOwedErasureWhileIndexAwaitsKey() {
    if (loadState_ == nullptr || !loadState_->historyIndexAwaitsKey() || !pendingHistoryErasure_) {
        return;
    }
    const auto storeURL = historyStoreURL();
    const auto recordURL = owedErasureRecordURL();
    if (!storeURL || !recordURL) return;
    std::vector<std::string> ids;
    try {
        ids = HistoryStore::readClipIDs(*storeURL);
    } catch (...) {
        logger_.error("Could not read history.sqlite to record the clear owed to it ({}); a quit before the key is "
                      "read will forget it",
                      {pub(currentExceptionTypeName())});
        return;
    }
    const auto digest = historyIndexDigest(ids);
    if (!digest) return;
    OwedHistoryErasureRecord record{*pendingHistoryErasure_, *digest};
    // A record with the same digest speaks of the same history, so its request is combined with
    // the new one. A record with another digest is simply overwritten.
    if (auto existing = readRecord(*recordURL); existing && existing->indexDigest == *digest) {
        record.erasure = record.erasure.combined(existing->erasure);
    }
    try {
        Files::atomicWrite(*recordURL, record.encode());
    } catch (...) {
        logger_.error("Could not record the clear owed to the history index ({}); a quit before the key is read will "
                      "forget it",
                      {pub(currentExceptionTypeName())});
    }
}

// Hands over the clear still owed, joining the request in memory with the records beside the store
// and the index. The memory request is used up by this call, while matching record files stay on
// disk.
std::optional<PendingHistoryErasure> HistoryRemoval::takeOwedHistoryErasure() {
    std::optional<PendingHistoryErasure> taken = std::move(pendingHistoryErasure_);
    // Moving from an optional leaves it engaged, so without this reset a second call would find a
    // request again.
    pendingHistoryErasure_.reset();
    const auto stored = keptHistoryErasureForStore();
    const auto legacy = legacyKeptHistoryErasure();
    if (!stored && !legacy) return taken;
    PendingHistoryErasure recorded = stored && legacy ? stored->combined(*legacy) : stored ? *stored : *legacy;
    if (loadState_ != nullptr) loadState_->noteDeferredHistoryWrite();
    // With no request in memory, the mildest one is combined in: pinned clips spared and no
    // payloads erased.
    return recorded.combined(taken.value_or(PendingHistoryErasure{true, false}));
}

std::optional<PendingHistoryErasure> HistoryRemoval::keptHistoryErasureForStore() {
    const auto storeURL = historyStoreURL();
    const auto recordURL = owedErasureRecordURL();
    if (!storeURL || !recordURL) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(*recordURL, error)) return std::nullopt;
    const auto record = readRecord(*recordURL);
    // The file exists but gives no usable record, so it is removed and will not be tried again.
    if (!record) {
        removeQuietly(*recordURL);
        return std::nullopt;
    }
    std::vector<std::string> ids;
    std::optional<std::set<std::string>> held;
    // Ids already held from the launch are preferred; the store is read only when there are none.
    if (loadState_ != nullptr) held = loadState_->launchHeldStoreIDs();
    if (held) {
        ids.assign(held->begin(), held->end());
    } else {
        try {
            ids = HistoryStore::readClipIDs(*storeURL);
        } catch (...) {
            logger_.error(
                "The history could not be read to check a recorded clear; it is kept for the next launch (CLIP-1607)");
            // The check could not be made, so the record stays in place and can be tested at the
            // next launch.
            return std::nullopt;
        }
    }
    const auto digest = historyIndexDigest(ids);
    // A match returns the request but leaves the file, which goes only after a successful store
    // write. A mismatch means the history has changed since, and applying the old clear could
    // erase newer clips.
    if (digest && *digest == record->indexDigest) return record->erasure;
    removeQuietly(*recordURL);
    logger_.notice("Retired a recorded clear: the history index is no longer the one it was made against");
    return std::nullopt;
}

std::optional<PendingHistoryErasure> HistoryRemoval::legacyKeptHistoryErasure() {
    const auto recordURL = legacyOwedErasureRecordURL();
    if (!recordURL) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(*recordURL, error)) return std::nullopt;
    const auto record = readRecord(*recordURL);
    const auto index = readIfPresent(*historyIndexURL_, maxIndexBytes);
    // The digest here covers the bytes of the index alone, without clip ids, so it is compared
    // with a plain hash of the file. A missing index or an unusable record retires the file too.
    if (record && index && lowerHex(Sha256::hash(*index)) == record->indexDigest) return record->erasure;
    removeQuietly(*recordURL);
    logger_.notice("Retired a clear an earlier build recorded: history.json is no longer the file it was made "
                   "against (CLIP-1607)");
    return std::nullopt;
}

// Deletes the record files only when the store is known to hold the result of the clear. Each
// early return leaves them in place, so the clear can still be found at the next launch.
Task<void> HistoryRemoval::retireOwedHistoryErasureRecordAfterStoreWrites() {
    std::weak_ptr<bool> alive = lifetime_;
    bool anyRecord = false;
    std::error_code error;
    for (const auto& url : {owedErasureRecordURL(), legacyOwedErasureRecordURL()}) {
        if (url && std::filesystem::exists(*url, error)) anyRecord = true;
    }
    if (!anyRecord) co_return;
    // A cut-over that is still running is awaited first, since the check below depends on how it
    // ends.
    if (auto running = store_.cutOverTask()) {
        HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(std::move(running));
        co_await waiting;
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
    }
    if (!isHistoryStoreCutOver()) co_return;
    auto save = store_.saveClipboardHistoryViaStoreDurably(std::nullopt);
    const HistoryWriteOutcome outcome = co_await std::move(save);
    if (!alive.lock()) co_return;
    // Only a confirmed write allows the removal; after another outcome the record is still needed.
    if (outcome == HistoryWriteOutcome::written) removeOwedHistoryErasureRecord();
}

void HistoryRemoval::removeOwedHistoryErasureRecord() {
    if (auto url = owedErasureRecordURL()) removeQuietly(*url);
    if (auto url = legacyOwedErasureRecordURL()) removeQuietly(*url);
}
} // namespace velmora
