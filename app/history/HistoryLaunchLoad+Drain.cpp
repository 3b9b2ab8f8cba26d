/*
 * Moves the rows of history.json and its set-aside copies into the history database, and ends the
 * drain by removing those files once the rows have been read back. readHistoryJSONDrainSource
 * gathers the rows, cutOverToHistoryStore opens the store and queues what it lacks, and
 * finishHistoryJSONDrain waits for the writes, compares and checkpoints before
 * removeDrainedHistoryFiles runs. The coroutines go back to main_ after waiting and test the weak
 * lifetime token there, because the object may be gone by then. An index that cannot be read is
 * renamed aside, removed if it proves empty, or left in place when the key is missing.
 */
#include "app/history/HistoryLaunchLoad.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ErasedClipRecord.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistoryStoreRepair.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistoryStoreWrites.hpp"
#include "app/history/StoredClipReads.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A row without a revision counts as version 1, the same default the cut-over uses for loaded
// items, so both sides of a comparison agree.
std::int64_t versionOf(const ClipboardHistoryMetadata& row) { return row.syncRevision.value_or(1); }

// Whether a sealed index opens to an empty list; an index that does not open
// is not known to be empty (it is set aside like any unreadable index).
bool unwrapsToEmptyIndex(const Bytes& bytes, const HistoryIndexCodec::Opener& open) {
    try {
        const auto unwrapped = HistoryIndexCodec::rowsJSON(bytes, open);
        // The caller has already tested the raw bytes for emptiness, so a readable form that gets
        // this far is not empty and only the sealed form can answer yes.
        return !unwrapped.wasReadableForm && HistoryLaunchLoad::indexPayloadIsEmpty(unwrapped.json);
    } catch (...) {
        const Logger logger{"ClipboardManager"};
        logger.info("The unreadable history index does not open to look inside ({}); it is set aside, not removed",
                    {pub(currentExceptionTypeName())});
        return false;
    }
}

} // namespace

// Compares text and does not parse. Zero bytes, blanks and " []" followed by a newline count as
// empty, while "[ ]" does not and is then set aside instead of removed. Bytes that are not valid
// UTF-8 are never taken as empty, which keeps sealed or damaged content from being deleted here.
bool HistoryLaunchLoad::indexPayloadIsEmpty(const Bytes& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!Text::isValidUtf8(text)) return false;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    return trimmed.empty() || trimmed == "[]";
}

HistoryLaunchLoad::UnreadableIndexOutcome
HistoryLaunchLoad::quarantineUnreadableHistoryIndex(const fs::path& index, Date now,
                                                   const HistoryIndexCodec::Opener& open) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and is dealt with below.
    if (!fs::exists(fs::symlink_status(index, error))) return {UnreadableIndexDisposition::absent, std::nullopt};
    const auto bytes = QuarantinedIndexRecovery::readWholeFile(index);
    auto removeEmpty = [&index] {
        std::error_code ignored;
        fs::remove(index, ignored);
        return UnreadableIndexOutcome{UnreadableIndexDisposition::removedEmpty, std::nullopt};
    };
    // The plain test comes first because it needs no opener. The opener may be an empty function,
    // so it is tested before use. When the file could not be read at all, both tests are passed
    // over and the file is renamed, since nothing shows that it is empty.
    if (bytes && indexPayloadIsEmpty(*bytes)) return removeEmpty();
    if (bytes && open && unwrapsToEmptyIndex(*bytes, open)) return removeEmpty();
    const fs::path destination = HistoryIndexCopies::setAsideName(index.parent_path(), now);
    fs::rename(index, destination, error);
    if (error) return {UnreadableIndexDisposition::failed, std::nullopt};
    // Pruning waits until the rename has succeeded, so a failed move leaves the earlier copies
    // untouched.
    HistoryIndexCopies::pruneQuarantinedHistoryIndexes(index.parent_path());
    return {UnreadableIndexDisposition::quarantined, destination};
}

// Tells the caller whether an unread index is still at its path. The result is empty when the file
// is absent, removed or set aside, so loading can go on without it; it is leftUnread when the key
// is missing (true) or the rename failed (false).
HistoryLoadResult HistoryLaunchLoad::handleUnreadableHistoryIndex(std::exception_ptr error) {
    const auto index = getHistoryFileURL();
    std::error_code ignored;
    if (!index || !fs::exists(fs::symlink_status(*index, ignored))) {
        logger_.info("No clipboard history index yet — first launch or a cleared vault");
        return HistoryLoadResult::empty();
    }
    // This has to come before the quarantine: without the key a sound sealed index fails to open
    // as well, so the failure says nothing about the file.
    if (HistoryLoadErrors::isKeyNotAvailable(error)) {
        logger_.error("The clipboard history index is sealed and the encryption key is not available; left it in "
                      "place, unread");
        return HistoryLoadResult::leftUnread(true);
    }
    logger_.error("The clipboard history index exists but could not be read ({}). Quarantining it instead of "
                  "overwriting it — rename it back to history.json to retry.",
                  {pub(HistoryLoadErrors::typeName(error))});
    const auto outcome = quarantineUnreadableHistoryIndex(*index, now(), indexOpener());
    std::weak_ptr<bool> alive = collaborators_.lifetime;
    switch (outcome.disposition) {
    case UnreadableIndexDisposition::removedEmpty:
        // The audit entry is posted and may run after this object is destroyed. The task therefore
        // holds a weak token beside the raw this and does nothing once the token has expired.
        main_.post([this, alive] {
            if (alive.lock()) auditIndexDisposition("removedEmpty", {});
        });
        return HistoryLoadResult::empty();
    case UnreadableIndexDisposition::absent:
        return HistoryLoadResult::empty();
    case UnreadableIndexDisposition::failed:
        logger_.error("Could not move the unreadable history index aside; left it in place");
        return HistoryLoadResult::leftUnread(false);
    case UnreadableIndexDisposition::quarantined:
        // The file name is copied into the task because outcome ends with this function.
        main_.post([this, alive, name = outcome.destination->filename().string()] {
            if (alive.lock()) auditIndexDisposition("quarantinedUnreadable", name);
        });
        return HistoryLoadResult::empty();
    }
    return HistoryLoadResult::empty();
}

// Collects what the recovery needs to judge the rows in the copies: the live ids, the ids with a
// stored payload, the deleted ids and the date of the last clear. With no copies it returns before
// listing the stored clips.
QuarantinedIndexRecovery HistoryLaunchLoad::recoverQuarantinedHistoryRows(const std::vector<fs::path>& copies,
                                                                         const std::unordered_set<std::string>& liveIDs,
                                                                         std::optional<Date> lastClearedAt) {
    if (copies.empty()) return QuarantinedIndexRecovery::none();
    const auto listed = payloadStore_.storedClipIdentifiersIfListed();
    // A listing that failed differs from an empty one: taking it as empty would make each row look
    // as if its payload were gone. All copies are reported as unopened instead, and since
    // removeDrainedHistoryFiles deletes opened copies only, they stay on disk.
    if (!listed) {
        logger_.error(
            "Could not list stored clips; kept {} set-aside history index copies for the next launch (CLIP-1181)",
            {pub(copies.size())});
        QuarantinedIndexRecovery kept;
        kept.unopenedCopies = copies;
        return kept;
    }
    const std::unordered_set<std::string> stored(listed->begin(), listed->end());
    std::unordered_set<std::string> deleted;
    if (services_.deletedVersions) {
        for (const auto& [id, version] : services_.deletedVersions()) deleted.insert(id);
    }
    // A clear names every clip it takes: with the record complete no date needs to stand in for it
    // (the copy the repair writes now holds the pins and the later copies a clear made just before
    // kept, which the second its name gives could not tell from those before).
    if (const auto& record = collaborators_.erasedClips) {
        deleted.merge(record->erasedIDs());
        if (record->complete()) lastClearedAt.reset();
    }
    auto recovery = QuarantinedIndexRecovery::recover(copies, liveIDs, stored, deleted, lastClearedAt, indexOpener());
    logger_.info("Restoring {} clips from {} set-aside history index copies; {} rows named there have no stored "
                 "payload; {} copies could not be opened and are kept (CLIP-1181)",
                 {pub(recovery.rows.size()), pub(recovery.openedCopies.size()), pub(recovery.rowsWithoutPayload),
                  pub(recovery.unopenedCopies.size())});
    return recovery;
}

// Reads the live index and the set-aside copies into one source. indexURL is set only when the
// index was decoded and its rows accepted; in the other cases it stays unset, and a later removal
// has no live file to delete.
HistoryLaunchLoad::HistoryJSONDrainSource
HistoryLaunchLoad::readHistoryJSONDrainSource(const std::function<std::unordered_set<std::string>()>& storeIDs,
                                             std::optional<Date> lastClearedAt) {
    const auto index = getHistoryFileURL();
    if (!index) return {};
    // The copies are listed before the live index is read. An index that is set aside further down
    // in this same call is therefore not in the list and waits for a later launch.
    const auto copies = HistoryIndexCopies::quarantinedHistoryIndexes(index->parent_path());
    std::error_code error;
    const bool indexExists = fs::exists(fs::symlink_status(*index, error));
    if (!indexExists && copies.empty()) return {};

    HistoryJSONDrainSource source;
    std::vector<ClipboardHistoryMetadata> rows;
    std::int64_t dropped = 0;
    if (indexExists) {
        std::exception_ptr failure;
        HistoryIndexCodec::Decoded decoded;
        try {
            const auto bytes = QuarantinedIndexRecovery::readWholeFile(*index);
            if (!bytes) throw std::runtime_error("history.json could not be read");
            decoded = HistoryIndexCodec::decode(*bytes, indexOpener(), now());
        } catch (...) {
            // The exception is kept and handled after the catch block, so one chain of branches
            // decides between unreadable, key missing and accepted.
            failure = std::current_exception();
        }
        if (failure) {
            if (handleUnreadableHistoryIndex(failure).leavesIndexUnread) {
                logger_.error("history.json is left in place and not drained this launch (CLIP-1607)");
            }
        } else if (decoded.wasReadableForm && !keyAvailable()) {
            // This form decodes without a key, so the key has to be asked about separately. The
            // decoded rows are not taken over and indexURL stays unset, which leaves the file as
            // it is.
            logger_.error("history.json is in the earlier form and the key is not available; not drained this launch");
        } else {
            rows = std::move(decoded.rows);
            dropped = decoded.droppedRowCount;
            source.indexURL = index;
        }
    }
    // dropped is copied only when the rows are accepted, so an index that is not drained this
    // launch does not report its bad rows.
    if (dropped > 0) {
        logger_.error("Dropped {} unreadable row(s) from history.json", {pub(dropped)});
        std::weak_ptr<bool> alive = collaborators_.lifetime;
        main_.post([this, alive] {
            if (alive.lock()) auditIndexDisposition("droppedUnreadableRows", {});
        });
    }
    if (source.indexURL) {
        const auto listed = payloadStore_.storedClipIdentifiersIfListed();
        if (!listed) {
            logger_.error("Could not list stored clips; history.json is not drained this launch (CLIP-1607)");
            // Rows and indexURL are given up together: without a listing no row can be matched to
            // a stored clip, and the file must stay so that the rows can be read again.
            rows.clear();
            source.indexURL.reset();
        } else {
            const std::unordered_set<std::string> stored(listed->begin(), listed->end());
            const std::size_t before = rows.size();
            // Only rows with a stored clip are kept. With rows A, B, C and stored clips A, C,
            // before is 3, two rows remain and the log reports 1.
            std::erase_if(rows, [&stored](const ClipboardHistoryMetadata& row) { return !stored.contains(row.id); });
            if (rows.size() < before) {
                logger_.info("{} rows in history.json have no stored clip and are not drained (CLIP-1607)",
                             {pub(before - rows.size())});
            }
        }
    }
    std::unordered_set<std::string> live = storeIDs();
    // Rows just read from the index count as live beside those of the store. With A in the store
    // and B in the index, the recovery is told that A and B are live before it looks into the
    // copies.
    for (const auto& row : rows) live.insert(row.id);
    source.recovery = recoverQuarantinedHistoryRows(copies, live, lastClearedAt);
    source.rows = std::move(rows);
    source.rows.insert(source.rows.end(), source.recovery.rows.begin(), source.recovery.rows.end());
    return source;
}

// Goes on after a file that cannot be removed, so one failure does not keep the others. The
// returned number counts index copies only; the damaged databases are counted for the log.
std::int64_t HistoryLaunchLoad::removeSetAsideIndexCopies() {
    std::int64_t removed = 0;
    if (const auto index = getHistoryFileURL()) {
        for (const auto& copy : HistoryIndexCopies::quarantinedHistoryIndexes(index->parent_path())) {
            std::error_code error;
            if (fs::remove(copy, error)) {
                ++removed;
            } else {
                logger_.error("Failed to remove a quarantined history index during erasure");
            }
        }
        // The damaged databases set aside hold the same history.
        std::int64_t databases = 0;
        for (const auto& database : HistoryStoreRepair::setAsideDatabases(index->parent_path())) {
            if (HistoryStoreRepair::removeSetAside(database)) {
                ++databases;
            } else {
                logger_.error("Failed to remove a set-aside damaged history.sqlite during erasure");
            }
        }
        if (databases > 0) logger_.info("Erasure removed {} set-aside damaged history databases", {pub(databases)});
    }
    // The notice goes even when there is no index path or a removal failed, because it speaks of
    // history that is being erased.
    settings_.removeObject(SetAsideHistoryNotice::defaultsKey);
    if (removed > 0) logger_.info("Erasure removed {} quarantined history index copies", {pub(removed)});
    return removed;
}

void HistoryLaunchLoad::dismissSetAsideNotice() { settings_.removeObject(SetAsideHistoryNotice::defaultsKey); }

// Looks at the files and the saved notice without changing either. With no index path only the
// notice is filled in, and with no copies waitingSince stays unset; otherwise it is the date of
// the first copy listed.
SetAsideHistoryStatus HistoryLaunchLoad::setAsideHistoryStatus() const {
    SetAsideHistoryStatus status;
    status.notice = SetAsideHistoryNotice::load(settings_);
    if (!collaborators_.historyIndexURL) return status;
    const auto copies = HistoryIndexCopies::quarantinedHistoryIndexes(collaborators_.historyIndexURL->parent_path());
    status.waitingCopies = static_cast<std::int64_t>(copies.size());
    if (!copies.empty()) status.waitingSince = QuarantinedIndexRecovery::setAsideDate(copies.front());
    return status;
}

std::vector<std::string> HistoryLaunchLoad::setAsideCopyNames() const {
    std::vector<std::string> names;
    if (!collaborators_.historyIndexURL) return names;
    for (const auto& copy : HistoryIndexCopies::quarantinedHistoryIndexes(collaborators_.historyIndexURL->parent_path())) {
        names.push_back(copy.filename().string());
    }
    return names;
}

// Returns false when the file cannot be opened or when both sync calls fail. O_NOFOLLOW makes the
// open fail if the last part of the path is a symbolic link, so a link's target is not flushed in
// its place.
bool HistoryLaunchLoad::flushToPermanentStorage(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return false;
    // Linux has no separate full flush: fsync reaches the device, fdatasync is the fallback.
    const bool flushed = ::fsync(descriptor) == 0 || ::fdatasync(descriptor) == 0;
    (void)::close(descriptor);
    return flushed;
}

// Queues the rows named in the plan as the history holds them now, not as the plan read them, so a
// clip deleted in between is not written back. Loaded items go with their content, unloaded rows
// with the header only. Before the cut-over it does nothing, as finishCutOverToHistoryStore does
// the writing then.
void HistoryLaunchLoad::writeDrainedRowsAfterReload(const HistoryJSONDrainPlan& plan) {
    if (!progress_.isHistoryStoreCutOver || plan.writeIDs.empty()) return;
    // The items are copied first, so the loop does not depend on history_ staying unchanged while
    // writes are queued.
    const std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    for (const auto& item : items) {
        if (plan.writeIDs.contains(item.id)) storeWriter_.enqueueHistoryStoreUpsert(ClipboardHistoryMetadata::fromItem(item), item, {});
    }
    const HistoryRowList rows = history_.unloadedRows();
    for (const auto& row : rows) {
        if (plan.writeIDs.contains(row.id)) storeWriter_.enqueueHistoryStoreUpsert(row, std::nullopt, {});
    }
}

// --- cut-over -------------------------------------------------------------------------

void HistoryLaunchLoad::cutOverToHistoryStore() {
    progress_.cutsOverOnFirstWrite = false;
    // A replacement under way ends in finishCutOverToHistoryStore by itself. Returning before the
    // erasure flag is read leaves that flag for a later call.
    if (storeWriter_.cutOverTask()) return;
    // The flag is taken and cleared in one go, so one erasure causes one replacement. If it was
    // set, or an erasure is still in flight, the database is replaced even after an earlier
    // cut-over; otherwise a second call changes nothing.
    const bool consumed = mergeConsumedTotalErasure_;
    mergeConsumedTotalErasure_ = false;
    if (!consumed && removal_.erasuresInFlight() == 0) {
        if (progress_.isHistoryStoreCutOver) return;
        finishCutOverToHistoryStore();
        return;
    }
    // The database may hold rows of the erased history: it is replaced.
    replaceHistoryStore([this]() -> Task<void> {
        // When this runs, replaceHistoryStore has waited for the old write chain and closed the
        // detached store, so the files are no longer in use by it.
        if (auto url = storeWriter_.storeURL()) {
            // The finish opens whatever database remains.
            try {
                storeOpener_.destroyFiles(*url);
            } catch (...) {
                logger_.error("The history store being replaced could not be removed ({})",
                              {pub(currentExceptionTypeName())});
            }
        }
        co_return;
    });
}

// Works in two halves. The first runs before this returns: it forgets the state tied to the old
// database and detaches its store. The second is a task that waits for the old writes, closes the
// store, runs disposeOfFiles and cuts over again.
void HistoryLaunchLoad::replaceHistoryStore(std::function<Task<void>()> disposeOfFiles) {
    // Every clip and row held here is written again into the database that replaces this one.
    storeWriter_.headerTable().clear();
    listing_.refreshSnippetCount();
    storeWrites_.forgetPendingRows();
    // These entries describe the old database. If they were kept, finishCutOverToHistoryStore
    // would find them missing from the cleared table, take them for stale and record deletes for
    // clips that are still held.
    launchStoreEntries_.reset();
    launchDrainWriteIDs_.clear();
    auto tail = storeWrites_.detachChain();
    auto store = storeWriter_.detachStore();
    storeWrites_.storeDetached();
    auto link = std::make_shared<HistoryWriteLink>();
    // The link is published before the task starts, so a cut-over or a drain that comes in
    // meanwhile sees that a replacement is pending.
    storeWriter_.cutOverTask() = link;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are moved or
    // copied into the coroutine frame, whereas captures would stay in the lambda object, which
    // ends when this function returns.
    auto replace = [](HistoryLaunchLoad* load, std::weak_ptr<bool> alive, std::shared_ptr<HistoryWriteLink> tail,
                      std::shared_ptr<HistoryRowStore> store, std::shared_ptr<HistoryWriteLink> link,
                      std::function<Task<void>()> disposeOfFiles) -> Task<void> {
        Executor& main = load->main_;
        // Writes already queued use the old store, so the chain has to end before the store is
        // closed.
        if (tail) {
            HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(tail);
            co_await waiting;
        }
        if (store) {
            Task<void> closing = store->close();
            co_await std::move(closing);
        }
        co_await resumeOn(main);
        if (alive.lock()) {
            Task<void> disposing = disposeOfFiles();
            co_await std::move(disposing);
            co_await resumeOn(main);
        }
        // The token is tested a second time because disposeOfFiles may have suspended and the
        // owner may have gone meanwhile.
        if (alive.lock()) {
            load->storeWriter_.cutOverTask().reset();
            load->finishCutOverToHistoryStore();
        }
        // The link is finished even when the owner is gone, otherwise a coroutine waiting on it
        // would never resume.
        link->finish();
    };
    spawn(main_,
          replace(this, collaborators_.lifetime, std::move(tail), std::move(store), link, std::move(disposeOfFiles)));
}

// Opens and activates the store, then brings it level with memory: deletes for rows that went away
// since the launch read, upserts for rows it lacks or holds in an older version. If the open
// fails, isHistoryStoreCutOver is not set here, and a drain that finds it unset keeps its files.
void HistoryLaunchLoad::finishCutOverToHistoryStore() {
    if (!storeWriter_.openHistoryStoreIfNeeded(true)) {
        logger_.error("history.sqlite could not be opened; this session's changes are not saved (CLIP-1607)");
        return;
    }
    storeWriter_.activate();
    progress_.isHistoryStoreCutOver = true;
    storeWrites_.cutOver();
    // Once the history settles, the store names its first page (if it does not already), so a
    // launch after a crash shows it early too.
    storeWriter_.scheduleLaunchPageWrite();
    listing_.refreshSnippetCount();
    // The table holds one row per id: its version and checksum are the stored ones.
    // A table still holding the very list the launch read has lost none of
    // its rows, and every unloaded row is its own stored row.
    const bool tableAsLaunchRead =
        launchStoreEntries_ && storeWriter_.headerTable().sharedEntries() == launchStoreEntries_;
    // Finds rows that left the table after the launch read. With A, B, C read at launch and A, C,
    // D in the table now, only B is stale; D was not in the launch read and is left to the version
    // check below.
    std::unordered_set<std::string> stale;
    if (launchStoreEntries_ && !tableAsLaunchRead) {
        for (const auto& entry : *launchStoreEntries_) {
            if (!storeWriter_.headerTable().contains(entry.row.id)) stale.insert(entry.row.id);
        }
    }
    launchStoreEntries_.reset();
    if (!stale.empty()) storeWriter_.recordHistoryStoreDelete(stale, false);
    const std::unordered_set<std::string> mustWrite = std::move(launchDrainWriteIDs_);
    // A moved-from set has no specified content, so it is cleared. Ids left behind would force the
    // same writes again at a later cut-over.
    launchDrainWriteIDs_.clear();
    auto skip = [&](const std::string& id, std::int64_t version) {
        const auto stored = storeWriter_.headerTable().sharedRow(id);
        // True when the stored row is good enough. Stored version 3 against held version 3 is
        // skipped and against 4 is written; an id from the drain or one without a stored row is
        // written whatever its version.
        return stored && !mustWrite.contains(id) && versionOf(*stored) >= version;
    };
    const std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    for (const auto& item : items) {
        if (skip(item.id, item.syncRevision.value_or(1))) continue;
        const auto stored = storeWriter_.headerTable().sharedRow(item.id);
        // With equal checksums only the header is queued and the content is left out. A missing
        // stored row or a different checksum sends the whole item.
        const bool sameContent = stored && stored->checksum == item.checksum;
        storeWriter_.enqueueHistoryStoreUpsert(ClipboardHistoryMetadata::fromItem(item), sameContent ? std::nullopt : std::optional<VelmoraItem>(item),
                                  {});
    }
    // mustWrite has to be empty as well, because a drained row may be among the unloaded ones and
    // needs its write even if the table has not changed.
    if (tableAsLaunchRead && mustWrite.empty() && unloadedRowsAreLaunchRows()) return;
    const HistoryRowList rows = history_.unloadedRows();
    for (const auto& row : rows) {
        if (!skip(row.id, versionOf(row))) storeWriter_.enqueueHistoryStoreUpsert(row, std::nullopt, {});
    }
}

// --- finishing the drain ---------------------------------------------------------------

Task<bool> HistoryLaunchLoad::finishHistoryJSONDrain(HistoryJSONDrainPlan plan, Date now) {
    // The plan is taken by value and so lives in the coroutine frame across the waits. Each false
    // is returned before removeDrainedHistoryFiles is called, so a drain that stops early leaves
    // history.json and the copies in place. An empty plan has nothing to remove and counts as
    // done.
    std::weak_ptr<bool> alive = collaborators_.lifetime;
    if (plan.isEmpty()) co_return true;
    if (auto replacing = storeWriter_.cutOverTask()) {
        HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(replacing);
        co_await waiting;
        co_await resumeOn(main_);
        if (!alive.lock()) co_return false;
    }
    // The end of a replacement does not prove that it worked, since the link is finished even when
    // the database could not be opened.
    if (!progress_.isHistoryStoreCutOver) co_return false;
    Task<HistoryWriteOutcome> saving = storeWriter_.saveClipboardHistoryViaStoreDurably(std::nullopt);
    const HistoryWriteOutcome saved = co_await std::move(saving);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return false;
    // Any other outcome means that drained rows may not have reached the database, and removing
    // the files now could lose them.
    if (saved != HistoryWriteOutcome::written) {
        logger_.error("history.json was not removed: a write to history.sqlite is still owed (CLIP-1607)");
        co_return false;
    }
    if (!plan.blockedIDs.empty()) {
        logger_.error(
            "history.json was kept: {} of its clips have a row in history.sqlite that does not open (CLIP-1607)",
            {pub(plan.blockedIDs.size())});
        co_return false;
    }
    auto store = storeWriter_.database();
    // An erasure in flight changes the very rows that would be compared, so no read-back is
    // started.
    if (!store || removal_.erasuresInFlight() != 0) co_return false;
    std::unordered_map<std::string, ClipboardHistoryMetadata> expected;
    for (auto& row : ClipboardHistoryPolicy::mergedHistoryRows(collaborators_.clipReads.loadedHistoryMetadata(),
                                                               history_.unloadedRows())) {
        // The map's pair builds its key before its value, so the id is copied before the row is
        // moved from.
        expected.emplace(row.id, std::move(row));
    }
    // Only drained ids the history still holds are checked. If A, B, C were drained and B was
    // deleted since, A and C are read back and B does not count as missing.
    std::vector<std::string> toCheck;
    for (const auto& id : plan.drainedIDs) {
        if (expected.contains(id)) toCheck.push_back(id);
    }
    const auto open = envelopeOpener();
    for (const auto& id : toCheck) {
        std::optional<HistoryStore::StoredRow> stored;
        // A catch block cannot contain co_await, so the exception is kept here and looked at after
        // the return to main_.
        std::exception_ptr failure;
        try {
            Task<std::optional<HistoryStore::StoredRow>> reading = store->row(id);
            stored = co_await std::move(reading);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await resumeOn(main_);
        if (!alive.lock()) co_return false;
        std::optional<ClipboardHistoryMetadata> readBack;
        if (!failure && stored) {
            // A row that is found but does not open goes into the same failure as a failed read,
            // so either one keeps the files.
            try {
                readBack = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(stored->meta, id,
                                                                                    HistoryStoreEnvelope::metaLabel, open)
                               .row;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            logger_.error("history.json was not removed: the read-back failed ({}) (CLIP-1607)",
                          {pub(HistoryLoadErrors::typeName(failure))});
            co_return false;
        }
        if (!stored) {
            logger_.error("history.json was not removed: a drained row is not in history.sqlite (CLIP-1607)");
            co_return false;
        }
        // The lookup cannot throw, as toCheck holds only ids found in expected. readBack has a
        // value here, because a failure or a missing row has already returned.
        const auto& want = expected.at(id);
        // A newer version in the database is accepted, an older one is not: where version 2 is
        // wanted, 3 passes and 1 fails. The checksum has to match in either case.
        if (versionOf(*readBack) < versionOf(want) || readBack->checksum != want.checksum) {
            logger_.error("history.json was not removed: a drained row read back different from history (CLIP-1607)");
            co_return false;
        }
    }
    // A matching read-back alone does not release the files; the checkpoint has to return without
    // an error too.
    std::exception_ptr checkpointFailure;
    try {
        Task<void> checkpointing = store->checkpointToDisk();
        co_await std::move(checkpointing);
    } catch (...) {
        checkpointFailure = std::current_exception();
    }
    co_await resumeOn(main_);
    if (!alive.lock()) co_return false;
    if (checkpointFailure) {
        logger_.error("history.json was not removed: the read-back failed ({}) (CLIP-1607)",
                      {pub(HistoryLoadErrors::typeName(checkpointFailure))});
        co_return false;
    }
    removeDrainedHistoryFiles(plan, static_cast<std::int64_t>(toCheck.size()), now);
    co_return true;
}

void HistoryLaunchLoad::removeDrainedHistoryFiles(const HistoryJSONDrainPlan& plan, std::int64_t restoredCount,
                                                 Date now) {
    if (plan.indexURL) {
        // A failed removal is logged and does not undo the drain. A path that no longer exists is
        // not an error for fs::remove.
        std::error_code error;
        fs::remove(*plan.indexURL, error);
        if (error) {
            logger_.error("Drained history.json could not be removed ({}); the next launch drains it again (CLIP-1607)",
                          {pub(error.category().name())});
        }
    }
    // Only copies that were opened are deleted. The unopened ones may still name clips nobody has
    // read, so they stay and are logged below.
    for (const auto& copy : plan.recovery.openedCopies) {
        std::error_code ignored;
        fs::remove(copy, ignored);
    }
    std::unordered_set<std::string> held;
    for (const auto& item : history_.items()) held.insert(item.id);
    for (const auto& row : history_.unloadedRows()) held.insert(row.id);
    std::int64_t restored = 0;
    for (const auto& row : plan.recovery.rows) {
        // Counts recovered rows the history still holds. If A, B, C were recovered and B was
        // deleted during the drain, restored is 2; at 0 no notice is saved.
        if (held.contains(row.id)) ++restored;
    }
    if (restored > 0) {
        const SetAsideHistoryNotice notice{plan.recovery.setAsideOn.value_or(now), now, restored};
        const std::string encoded = notice.encode();
        settings_.set(SetAsideHistoryNotice::defaultsKey, Bytes(encoded.begin(), encoded.end()));
    }
    if (!plan.recovery.unopenedCopies.empty()) {
        logger_.error("{} set-aside history copies could not be opened and are kept (CLIP-1181, CLIP-1607)",
                      {pub(plan.recovery.unopenedCopies.size())});
    }
    logger_.info("Drained history.json into history.sqlite: {} rows read back, {} written, {} deleted since and left "
                 "out, {} set-aside copies removed (CLIP-1607)",
                 {pub(restoredCount), pub(plan.writeIDs.size()), pub(plan.skippedDeletedCount),
                  pub(plan.recovery.openedCopies.size())});
    // Called directly and not posted, because finishHistoryJSONDrain has gone back to main_ just
    // before.
    auditIndexDisposition("drainedIntoStore", {});
}

} // namespace velmora
