/*
 * Carries changes of the clipboard history into history.sqlite and keeps the in-memory header
 * table in step. Each upsert or delete changes memory at once and is then run as a link of the
 * chain in writes_, which waits for the link before it. A change that finds the gate closed or
 * fails after the cut-over is marked as pending, and the next save retries it. The coroutines hold
 * a weak lifetime token and look at it after waits before they go on using the writer. Durable
 * saves, the quit and the first page's record are built on flushing that chain, while total
 * erasure detaches it and removes the files.
 */
#include "app/history/HistoryStoreWriter.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ErasedClipRecord.hpp"
#include "app/history/ErasureInFlight.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Answers a quit request once, whichever comes first.
struct QuitReplyGate {
    std::function<void()> reply;
    void answer() {
        if (!reply) return;
        // The callback is taken out and the member emptied before the call, so an answer given
        // from inside the reply, or later by the other coroutine, finds nothing to call. A
        // moved-from std::function is not sure to be empty, hence the explicit null.
        auto taken = std::move(reply);
        reply = nullptr;
        taken();
    }
};

// With no load attached, no record of the first page is written.
Task<bool> noLaunchPageRecorded() { co_return false; }

} // namespace

HistoryStoreWriter::HistoryStoreWriter(Collaborators collaborators)
    : main_(collaborators.main),
      historyWriteQueue_(collaborators.historyWriteQueue),
      opener_(collaborators.opener),
      storeURL_(std::move(collaborators.storeURL)),
      history_(collaborators.history),
      load_(collaborators.load),
      erasures_(collaborators.erasures),
      lifetime_(std::move(collaborators.lifetime)),
      promoteRestoredItems_(std::move(collaborators.promoteRestoredItems)),
      headerTableChanged_(std::move(collaborators.headerTableChanged)),
      currentKeyMaterial_(std::move(collaborators.currentKeyMaterial)),
      erasedClips_(std::move(collaborators.erasedClips)),
      headerTable_(std::move(collaborators.headerTable)),
      writes_(collaborators.main) {}

bool HistoryStoreWriter::isHistoryLoaded() const { return load_.isHistoryLoaded; }

bool HistoryStoreWriter::isCutOver() const { return load_.isHistoryStoreCutOver; }

void HistoryStoreWriter::reportWriteAsked() {
    // Asked before the history is loaded, a write is not reported.
    if (writeReports_ && isHistoryLoaded()) writeReports_->historyStoreWriteAsked();
}

void HistoryStoreWriter::reportWriteFailure(const std::exception_ptr& failure) {
    if (storeReports_) storeReports_->noteHistoryStoreWriteFailure(failure);
}

Task<bool> HistoryStoreWriter::writeLaunchPageRecord(HistoryStoreEnvelope::SealFunction seal) {
    if (writeReports_) return writeReports_->writeLaunchPage(std::move(seal));
    // A false answer also ends the quit's attempts, which go on only while a record was written.
    return noLaunchPageRecorded();
}

void HistoryStoreWriter::headerTableChanged() const {
    if (headerTableChanged_) headerTableChanged_();
}

std::shared_ptr<HistoryStore> HistoryStoreWriter::database() const { return store_ ? store_->database() : nullptr; }

// Links already in the chain hold their own pointer to the store. Once store_ no longer equals it,
// they stop before their first write and, after the cut-over, mark their rows as pending.
std::shared_ptr<HistoryRowStore> HistoryStoreWriter::detachStore() {
    auto store = std::move(store_);
    store_.reset();
    return store;
}

// Answers null when there is no location or the opening failed; the failure goes to storeReports_
// and is not thrown. The steps after the opening run at each successful call, also when the store
// was open already.
std::shared_ptr<HistoryRowStore> HistoryStoreWriter::openHistoryStoreIfNeeded(bool activateForMutations) {
    if (!store_) {
        if (!storeURL_) return nullptr;
        try {
            store_ = opener_.open(*storeURL_);
        } catch (...) {
            // Kept by the recovery, which logs it and decides whether it is tried again.
            if (storeReports_) storeReports_->historyStoreOpenFailed(std::current_exception());
            return nullptr;
        }
        if (storeReports_) storeReports_->historyStoreOpened();
        writes_.storeOpened(store_);
        if (const std::shared_ptr<HistoryStore> database = store_->database()) {
            // The handler does not touch the writer itself: it posts to the main executor, and
            // only there, once the lifetime token still holds, is the writer used.
            database->setLaunchPageRemovedHandler([&main = main_, alive = lifetime_, this] {
                main.post([alive, this] {
                    if (alive.lock()) scheduleLaunchPageWrite();
                });
            });
        }
    }
    // Only ever switched on here: a later opening with false leaves writes allowed, while a store
    // opened just for reading before the first activation takes none.
    if (activateForMutations) activated_ = true;
    // Lifts the mark that vaultLocked sets. The table stays as empty as the lock left it until
    // rows are put in again.
    headerTableLocked_ = false;
    headerTableChanged();
    return store_;
}

bool HistoryStoreWriter::takesWrites() const {
    // During a cut-over the gate stays shut, because the cut-over itself writes what the history
    // holds once it has replaced the store.
    return activated_ && isHistoryLoaded() && erasures_.inFlight == 0 && !cutOverTask_;
}

// For a caller that kept the store across a wait: the same store must still be in place, with no
// erasure begun and the header table not locked since.
bool HistoryStoreWriter::stillWritesTo(const std::shared_ptr<HistoryRowStore>& store) const {
    return isHistoryLoaded() && erasures_.inFlight == 0 && store_ == store && !headerTableLocked_;
}

// More than a question: it opens the store if it was detached. takesWrites comes first and needs
// an earlier activation, so this call cannot be the one that first allows writes.
bool HistoryStoreWriter::writeGateOpen() { return takesWrites() && openHistoryStoreIfNeeded(true) != nullptr; }

// A clip counts as held if any of the three places knows it, since a stored clip need not be
// loaded. runUpsert relies on this to tell a row still wanted from one deleted while it waited.
bool HistoryStoreWriter::holdsHistoryRowInMemory(const std::string& id) const {
    return history_.holdsLoaded(id) || history_.holdsUnloaded(id) || headerTable_->contains(id);
}

void HistoryStoreWriter::noteLandedRow(const ClipboardHistoryMetadata& row, const HistoryRowWrite& landed) {
    // The lock emptied the table, and a row landing afterwards must not begin to fill it again.
    if (headerTableLocked_) return;
    headerTable_->setPromoteRestoredItems(promoteRestoredItems_());
    headerTable_->upsert({landed.rid, row, landed.overviewRevision, landed.hasOverview});
    headerTableChanged();
}

void HistoryStoreWriter::recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview,
                                                  const std::vector<VelmoraItem>& evicted) {
    std::unordered_set<std::string> evictedIDs;
    for (const VelmoraItem& clip : evicted) evictedIDs.insert(clip.id);
    // Only with bumpOverview does the clip itself travel along, so that its overview is written
    // too; without it the header row is written alone. The evicted ids go with the same link, so
    // their deletion comes before this row.
    enqueueHistoryStoreUpsert(ClipboardHistoryMetadata::fromItem(item),
                              bumpOverview ? std::optional<VelmoraItem>(item) : std::nullopt, evictedIDs);
}

void HistoryStoreWriter::enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row,
                                                   std::optional<VelmoraItem> overviewOf,
                                                   const std::unordered_set<std::string>& evictedIDs) {
    reportWriteAsked();
    if (!evictedIDs.empty()) {
        // Memory changes now and the file later: the evicted rows vanish from the header table
        // before their deletion has reached the disk.
        headerTable_->remove(evictedIDs);
        headerTableChanged();
        nameErasedClips(evictedIDs);
    }
    // A row of a clip the history holds again (restored, come back from sync) is no longer one taken
    // out: its id leaves the record before the row lands. A late write of a clip gone stays named.
    const bool afterRecord = erasedClips_ && holdsHistoryRowInMemory(row.id) && erasedClips_->remove(row.id);
    // True only if the record really lost this id. The row must then wait in runUpsert for the
    // write queued here, or the file could hold the row while the record on disk still names the
    // clip as erased.
    if (afterRecord) {
        historyWriteQueue_.post([record = erasedClips_] { (void)record->write(); });
    }
    // A deletion still owed for this id is dropped, so that a retry does not take away the row
    // about to be written.
    writes_.markDeleted(row.id);
    if (isCutOver()) writes_.notePendingUpsert(row, evictedIDs);
    if (writeGateOpen()) {
        auto store = store_;
        // The number of locks is kept because the flag alone can miss one: a lock that came and
        // went before the write landed leaves the flag false. Kept as 3 and found as 4, the count
        // tells runUpsert to save the row but leave it out of the header table.
        const std::int64_t locks = vaultLocksSeen();
        const bool promote = promoteRestoredItems_();
        writes_.start([this, store, row, overviewOf = std::move(overviewOf), evictedIDs, locks, promote,
                       afterRecord](std::shared_ptr<HistoryWriteLink> previous) mutable {
            return runUpsert(std::move(previous), store, row, std::move(overviewOf), evictedIDs, locks, promote,
                             afterRecord);
        });
        return;
    }
    // With the gate closed no link is started. After the cut-over both halves of the change are
    // marked, so retryPendingHistoryStoreWrites can ask for them again.
    if (isCutOver()) {
        writes_.markUnsaved(row.id);
        writes_.markUndeleted(evictedIDs);
    }
}

// Runs in order: wait for the link before, delete the evicted rows, write the row, then show it in
// the header table. After a wait the state may have changed, so lifetime, store and need for the
// row are looked at again on the way.
Task<void> HistoryStoreWriter::runUpsert(std::shared_ptr<HistoryWriteLink> previous,
                                         std::shared_ptr<HistoryRowStore> store, ClipboardHistoryMetadata row,
                                         std::optional<VelmoraItem> overviewOf,
                                         std::unordered_set<std::string> evictedIDs, std::int64_t locksSeen,
                                         bool promote, bool afterRecord) {
    std::weak_ptr<bool> alive = lifetime_;
    co_await HistoryWriteLink::after(std::move(previous));
    if (!alive.lock()) co_return;
    // The store may have been detached or replaced while this link waited. The change is then not
    // written to the old one but, after the cut-over, kept as pending for the next.
    if (store_ != store || erasures_.inFlight != 0) {
        if (isCutOver()) {
            writes_.markUnsaved(row.id);
            writes_.markUndeleted(evictedIDs);
        }
        co_return;
    }
    if (!evictedIDs.empty()) {
        // The record naming the evicted clips was queued when the change was asked for. Waiting
        // here puts it on disk before the rows go.
        co_await afterQueuedHistoryFileWrites();
        if (!alive.lock()) co_return;
        bool deleted = false;
        std::exception_ptr failure;
        try {
            auto deletion = store->deleteRows(std::vector<std::string>(evictedIDs.begin(), evictedIDs.end()));
            co_await std::move(deletion);
            deleted = true;
        } catch (...) {
            failure = std::current_exception();
            logger_.error("Failed to delete evicted rows from history.sqlite: {}", {pub(currentExceptionTypeName())});
        }
        if (!alive.lock()) co_return;
        if (failure) reportWriteFailure(failure);
        if (deleted) {
            writes_.markDeleted(evictedIDs);
            writes_.deletesLanded(evictedIDs);
        } else {
            // A failed deletion does not stop the upsert: the evicted ids stay marked for a retry
            // and the new row is still written.
            writes_.markUndeleted(evictedIDs);
        }
    }
    // The clip was deleted while this link waited. Writing it now would put back a row whose
    // deletion may already have been asked for, so it counts as saved and is not retried.
    if (!holdsHistoryRowInMemory(row.id)) {
        writes_.markSaved(row.id);
        writes_.upsertLanded(row);
        co_return;
    }
    // With evicted rows the queue was already waited for above; this covers the case where only
    // the record lost an id.
    if (afterRecord && evictedIDs.empty()) {
        co_await afterQueuedHistoryFileWrites();
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
    }
    std::optional<HistoryRowWrite> written;
    std::exception_ptr failure;
    try {
        written = co_await store->upsertRow(row, std::move(overviewOf));
    } catch (...) {
        failure = std::current_exception();
        logger_.error("Failed to upsert row in history.sqlite: {}", {pub(currentExceptionTypeName())});
    }
    if (!alive.lock()) co_return;
    // Empty only when the write threw. The row stays marked as unsaved, and the header table keeps
    // whatever it held for it.
    if (!written) {
        writes_.markUnsaved(row.id);
        reportWriteFailure(failure);
        co_return;
    }
    writes_.markSaved(row.id);
    writes_.upsertLanded(row);
    // A store detached meanwhile (total erasure) no longer holds what landed in it.
    if (!headerTableLocked_ && store_ == store && vaultLocksSeen() == locksSeen && holdsHistoryRowInMemory(row.id)) {
        headerTable_->setPromoteRestoredItems(promote);
        headerTableChanged();
        headerTable_->upsert({written->rid, row, written->overviewRevision, written->hasOverview});
        headerTableChanged();
    }
}

void HistoryStoreWriter::recordHistoryStoreDelete(const std::unordered_set<std::string>& ids, bool clearAll) {
    // An empty set still counts when everything is cleared, since the clear itself has to be noted
    // as pending.
    if (ids.empty() && !clearAll) return;
    reportWriteAsked();
    nameErasedClips(ids);
    if (!ids.empty()) {
        headerTable_->remove(ids);
        headerTableChanged();
        // A deleted clip is owed no upsert any more. Left as unsaved, it would come up again at
        // the next retry.
        for (const auto& id : ids) writes_.markSaved(id);
    }
    if (isCutOver()) writes_.notePendingDeletes(ids, clearAll);
    std::shared_ptr<HistoryRowStore> store = writeGateOpen() ? store_ : nullptr;
    if (!store && isCutOver()) writes_.markUndeleted(ids);
    // A link is started without a store as well: it waits for its turn and then ends, its ids
    // having been marked as undeleted above.
    writes_.start([this, store, ids, clearAll](std::shared_ptr<HistoryWriteLink> previous) {
        return runDelete(std::move(previous), store, ids, clearAll);
    });
}

Task<void> HistoryStoreWriter::runDelete(std::shared_ptr<HistoryWriteLink> previous,
                                         std::shared_ptr<HistoryRowStore> store, std::unordered_set<std::string> ids,
                                         bool clearAll) {
    std::weak_ptr<bool> alive = lifetime_;
    co_await HistoryWriteLink::after(std::move(previous));
    if (!alive.lock() || !store) co_return;
    // As for an upsert, a store that changed during the wait gets nothing, and the ids are kept
    // for a later deletion.
    if (store_ != store || erasures_.inFlight != 0) {
        if (isCutOver()) writes_.markUndeleted(ids);
        co_return;
    }
    // Puts the record of the erased clips on disk before their rows leave the database.
    co_await afterQueuedHistoryFileWrites();
    if (!alive.lock() || ids.empty()) co_return;
    bool deleted = false;
    std::exception_ptr failure;
    try {
        auto deletion = store->deleteRows(std::vector<std::string>(ids.begin(), ids.end()));
        co_await std::move(deletion);
        deleted = true;
    } catch (...) {
        failure = std::current_exception();
        logger_.error("Failed to delete rows from history.sqlite: {}", {pub(currentExceptionTypeName())});
    }
    if (!alive.lock()) co_return;
    if (!deleted) {
        writes_.markUndeleted(ids);
        reportWriteFailure(failure);
        co_return;
    }
    writes_.markDeleted(ids);
    if (!clearAll) writes_.deletesLanded(ids);
}

void HistoryStoreWriter::nameErasedClips(const std::unordered_set<std::string>& ids) {
    // A write is queued only if add reports a change, so naming the same clips twice costs one
    // write. The queued task holds the record itself, not the writer, and can run after the writer
    // is gone.
    if (!erasedClips_ || ids.empty() || !erasedClips_->add(ids)) return;
    historyWriteQueue_.post([record = erasedClips_] { (void)record->write(); });
}

// The queue's order does the waiting: the coroutine gets its turn behind the file writes queued
// before it. Writes queued later are not waited for.
Task<void> HistoryStoreWriter::afterQueuedHistoryFileWrites() { co_await resumeOn(historyWriteQueue_); }

bool HistoryStoreWriter::historyFileWritesIdle() const { return historyWriteQueue_.isIdle(); }

// Asks again for each change still owed, from what the history holds now and not from what it held
// at the failure. Before the cut-over, or with nothing owed, it does nothing.
void HistoryStoreWriter::retryPendingHistoryStoreWrites() {
    if (!isCutOver() || writes_.nothingPending()) return;
    std::unordered_set<std::string> held;
    for (const auto& item : history_.items()) held.insert(item.id);
    for (const auto& row : history_.unloadedRows()) held.insert(row.id);
    // A clip held again, for instance restored after its deletion failed, must keep its row, so
    // its old deletion is forgotten before the rest is sent.
    writes_.forgetUndeletedIf([&held](const std::string& id) { return held.contains(id); });
    if (!writes_.undeletedRowIDs().empty()) {
        const std::unordered_set<std::string> undeleted = writes_.undeletedRowIDs();
        recordHistoryStoreDelete(undeleted, false);
    }
    // The loop goes over a copy, because the calls inside change the set of unsaved ids. With a
    // loaded, b unloaded and c in neither list, a is written with its overview, b as a bare row,
    // and c is dropped as having nothing left to write.
    const std::unordered_set<std::string> unsaved = writes_.unsavedRowIDs();
    for (const auto& id : unsaved) {
        auto loaded = std::find_if(history_.items().begin(), history_.items().end(),
                                   [&id](const VelmoraItem& item) { return item.id == id; });
        if (loaded != history_.items().end()) {
            // The overview is written again too, since the mark does not tell whether the failed
            // write carried one.
            recordHistoryStoreUpsert(*loaded, true, {});
            continue;
        }
        auto unloaded = std::find_if(history_.unloadedRows().begin(), history_.unloadedRows().end(),
                                     [&id](const ClipboardHistoryMetadata& row) { return row.id == id; });
        if (unloaded != history_.unloadedRows().end()) {
            enqueueHistoryStoreUpsert(*unloaded, std::nullopt, {});
            continue;
        }
        writes_.markSaved(id);
    }
}

Task<void> HistoryStoreWriter::flushPendingHistoryStoreWrites() {
    Task<void> flushing = writes_.flush();
    co_await std::move(flushing);
}

Task<HistoryWriteOutcome>
HistoryStoreWriter::saveClipboardHistoryViaStoreDurably(std::optional<std::unordered_set<std::string>> covering) {
    // The order matters: retried changes join the chain first, the flush then waits for them, and
    // the queued file writes are let through before the marks are read.
    retryPendingHistoryStoreWrites();
    co_await flushPendingHistoryStoreWrites();
    co_await afterQueuedHistoryFileWrites();
    // With a set given, only its ids decide. If b is pending, a save covering {a} answers written,
    // while a save without a set answers notWritten. An empty set answers written.
    if (covering) {
        for (const auto& id : *covering) {
            if (writes_.isPending(id)) co_return HistoryWriteOutcome::notWritten;
        }
        co_return HistoryWriteOutcome::written;
    }
    co_return writes_.nothingPending() ? HistoryWriteOutcome::written : HistoryWriteOutcome::notWritten;
}

Task<HistoryWriteOutcome>
HistoryStoreWriter::saveClipboardHistoryDurably(std::optional<std::unordered_set<std::string>> covering) {
    if (!isHistoryLoaded() && historyIndexLeftUnread_ && storeReports_ && storeReports_->reopenIsDue()) {
        // history.sqlite was refused by the disk: it may take this write now.
        std::weak_ptr<bool> alive = lifetime_;
        Task<bool> reopening = storeReports_->reopenHistoryStoreAndLoad();
        (void)co_await std::move(reopening);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return HistoryWriteOutcome::notWritten;
    }
    // Nothing is written before the load. The two answers tell a history whose load is still
    // awaited from one whose index was left unread.
    if (!isHistoryLoaded()) {
        co_return historyIndexLeftUnread_ ? HistoryWriteOutcome::deferredIndexUnread
                                          : HistoryWriteOutcome::deferredUntilLoaded;
    }
    reportWriteAsked();
    if (auto running = cutOverTask_) {
        // The cut-over writes what the history holds once it has replaced the
        // store: this save reports on those writes, not on the moment before.
        std::weak_ptr<bool> alive = lifetime_;
        HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(std::move(running));
        co_await waiting;
        co_await resumeOn(main_);
        if (!alive.lock()) co_return HistoryWriteOutcome::notWritten;
    }
    if (isCutOver()) {
        ++writeCounts_.awaited;
        // The set is copied here and not moved, because a replaced database makes a second save
        // with the same ids necessary.
        Task<HistoryWriteOutcome> saving = saveClipboardHistoryViaStoreDurably(covering);
        HistoryWriteOutcome outcome = co_await std::move(saving);
        if (outcome == HistoryWriteOutcome::notWritten && cutOverTask_) {
            // The database turned out damaged and is being replaced: every
            // clip held here is written into the new one, this change too.
            std::weak_ptr<bool> alive = lifetime_;
            HistoryWriteLink::Awaiter replacing = HistoryWriteLink::after(cutOverTask_);
            co_await replacing;
            co_await resumeOn(main_);
            if (!alive.lock()) co_return HistoryWriteOutcome::notWritten;
            Task<HistoryWriteOutcome> again = saveClipboardHistoryViaStoreDurably(std::move(covering));
            outcome = co_await std::move(again);
        }
        co_return outcome;
    }
    // Reached with a loaded history that is not cut over, even after any running cut-over was
    // waited for: no store can take the change.
    logger_.error("history.sqlite is not open, so this change was not saved (CLIP-1607)");
    co_return HistoryWriteOutcome::notWritten;
}

void HistoryStoreWriter::saveClipboardHistoryAsync() {
    // A change made before the load is left to the load and not reported as asked here.
    if (writeReports_ && writeReports_->deferHistoryWriteUntilLoaded()) return;
    reportWriteAsked();
    if (!isCutOver()) return;
    ++writeCounts_.background;
    // Starts the writes and returns. What fails stays marked and is asked for again by the next
    // save.
    retryPendingHistoryStoreWrites();
}

// False means the quit need not wait, and the reply is then not called. With true the reply comes
// once, from the save when it ends or from the timer when writes stop ending, whichever is first.
bool HistoryStoreWriter::holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply,
                                                        std::function<void()> progressed) {
    // An import begins no batch once the quit is asked; the batches it has under way land
    // before the save below, so the quit saves a history that no import is still adding to.
    std::optional<Task<void>> importsSettling;
    if (stopImportsAtQuit_) importsSettling.emplace(stopImportsAtQuit_());
    // While the launch load still runs, the copies made meanwhile wait for it
    // to merge: the quit waits for the load, then for their writes.
    const bool loading = !isHistoryLoaded() && writeReports_ && writeReports_->historyLoadUnderWay();
    if (!isHistoryLoaded() && !loading) return false;
    // A running cut-over is waited for: the durable save below waits for it.
    if (!loading && !isCutOver() && !cutOverTask_) return false;
    // Shared by both coroutines, so it lives until the later one ends and its emptied reply tells
    // the timer that the quit was answered.
    auto gate = std::make_shared<QuitReplyGate>();
    gate->reply = std::move(reply);
    auto save = [](HistoryStoreWriter* writer, std::weak_ptr<bool> alive, std::shared_ptr<QuitReplyGate> gate,
                   bool loading, std::optional<Task<void>> importsSettling) -> Task<void> {
        if (importsSettling && alive.lock()) {
            co_await std::move(*importsSettling);
            co_await resumeOn(writer->main_);
        }
        if (loading && alive.lock()) {
            Task<void> waiting = writer->writeReports_->loadClipboardHistory();
            co_await std::move(waiting);
            co_await resumeOn(writer->main_);
        }
        const HistoryStoreEnvelope::SealFunction seal = writer->launchPageSeal();
        // With every change in the store, the next launch can show the first page
        // before the rest. A change that lands after the record removes it: the
        // record is written again after such changes, a few times at most.
        for (int attempt = 0; attempt < 3 && alive.lock() && writer->isHistoryLoaded(); ++attempt) {
            Task<HistoryWriteOutcome> saving = writer->saveClipboardHistoryDurably(std::nullopt);
            const HistoryWriteOutcome saved = co_await std::move(saving);
            // An incomplete save ends the attempts, as a first page must not be recorded for a
            // store lacking changes. The quit is still answered below.
            if (saved != HistoryWriteOutcome::written || !alive.lock()) break;
            // Counted as progress, so the timer does not take the steps between two saves for a
            // stuck write.
            writer->writes_.noteWriteEnded();
            if (attempt > 0) {
                const std::shared_ptr<HistoryStore> database = writer->database();
                if (!database) break;
                bool kept = false;
                try {
                    Task<std::optional<Bytes>> reading = database->storeInfo(HistoryStore::launchPageKey);
                    const std::optional<Bytes> record = co_await std::move(reading);
                    kept = record.has_value();
                } catch (...) {
                    writer->logger_.error("The first page's record could not be read back at the quit ({})",
                                          {pub(currentExceptionTypeName())});
                    break;
                }
                co_await resumeOn(writer->main_);
                if (kept || !alive.lock()) break;
            }
            Task<bool> recording = writer->writeLaunchPageRecord(seal);
            const bool recorded = co_await std::move(recording);
            if (!recorded) break;
            co_await resumeOn(writer->main_);
            if (!alive.lock()) break;
            writer->writes_.noteWriteEnded();
        }
        gate->answer();
    };
    // A write that is slow (a large import's batch on a busy machine) still ends now and then; one
    // that has ended nothing for `timeout` is stuck, and only then does the quit go ahead without it.
    auto timer = [](HistoryStoreWriter* writer, std::weak_ptr<bool> alive, std::chrono::nanoseconds timeout,
                    std::shared_ptr<QuitReplyGate> gate, std::function<void()> progressed,
                    Logger logger) -> Task<void> {
        Executor& main = writer->main_;
        // Compares the count of ended writes once per timeout. With 5 s and counts of 10, 12 and
        // 12 at 0, 5 and 10 s, the first look goes on waiting and the second lets the quit go. The
        // wait after the last ended write can therefore come close to two timeouts.
        std::uint64_t seen = writer->writes_.writesEnded();
        for (;;) {
            co_await sleepFor(main, timeout);
            if (!gate->reply || !alive.lock()) co_return;
            const std::uint64_t ended = writer->writes_.writesEnded();
            if (ended == seen) break;
            seen = ended;
            if (progressed) progressed();
        }
        logger.error("Quit went ahead before every change reached history.sqlite: no write ended in {} ms "
                     "(CLIP-1607)",
                     {pub(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count())});
        gate->answer();
    };
    spawn(main_, save(this, lifetime_, gate, loading, std::move(importsSettling)));
    spawn(main_, timer(this, lifetime_, timeout, gate, std::move(progressed), logger_));
    return true;
}

HistoryStoreEnvelope::SealFunction HistoryStoreWriter::launchPageSeal() const {
    HistoryStoreEnvelope::SealFunction seal;
    if (auto keys = currentKeyMaterial_) {
        // The seal holds the key source and not the writer, and asks it at each use, so a record
        // is sealed with the key current at that moment. Without a source the returned function is
        // empty.
        seal = [keys](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> associatedData) {
            const KeyMaterial material = keys();
            return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, associatedData);
        };
    }
    return seal;
}

void HistoryStoreWriter::scheduleLaunchPageWrite() {
    // Counted even when a write is already scheduled: the running coroutine sees the number move
    // and starts its quiet period again.
    ++launchPageChanges_;
    if (launchPageWriteScheduled_) return;
    launchPageWriteScheduled_ = true;
    spawn(main_, writeLaunchPageWhenQuiet(this, lifetime_));
}

// Writes the record only after a spell without changes. If the count was 4 before the sleep and is
// 5 after it, the loop starts over; the same comparison follows the longer waits, so a record is
// not begun for rows that have since changed.
Task<void> HistoryStoreWriter::writeLaunchPageWhenQuiet(HistoryStoreWriter* writer, std::weak_ptr<bool> alive) {
    for (;;) {
        const std::uint64_t seen = writer->launchPageChanges_;
        co_await sleepFor(writer->main_, launchPageQuietPeriod);
        if (!alive.lock()) co_return;
        if (writer->launchPageChanges_ != seen) continue;
        if (!writer->historyFileWritesIdle()) {
            Task<void> queued = writer->afterQueuedHistoryFileWrites();
            co_await std::move(queued);
            if (!alive.lock()) co_return;
        }
        // The rows have to be in the store first, since the record names a page the next launch
        // will read from it.
        Task<void> landing = writer->writes_.flush();
        co_await std::move(landing);
        if (!alive.lock()) co_return;
        if (writer->launchPageChanges_ != seen) continue;
        // Only a loaded history with its rows in the store and its key at hand names the first page.
        const std::shared_ptr<HistoryStore> database = writer->database();
        // Ends the attempt without rescheduling: the next removal of a record calls
        // scheduleLaunchPageWrite again.
        if (!database || !writer->isHistoryLoaded() || !writer->isCutOver() || writer->headerTableLocked_ ||
            writer->cutOverTask_ || !writer->writes_.nothingPending()) {
            break;
        }
        bool stored = false;
        try {
            Task<std::optional<Bytes>> reading = database->storeInfo(HistoryStore::launchPageKey);
            const std::optional<Bytes> record = co_await std::move(reading);
            stored = record.has_value();
        } catch (...) {
            writer->logger_.error("The first page's record could not be read ({})", {pub(currentExceptionTypeName())});
            if (!alive.lock()) co_return;
            break;
        }
        if (!alive.lock()) co_return;
        if (writer->launchPageChanges_ != seen) continue;
        // A record there is as new as the rows: it stays.
        if (!stored) {
            Task<bool> recording = writer->writeLaunchPageRecord(writer->launchPageSeal());
            (void)co_await std::move(recording);
            if (!alive.lock()) co_return;
        }
        // A change that came in during the write may have removed the new record, so the loop goes
        // round once more. Its own schedule call started nothing, as the flag was still set.
        if (writer->launchPageChanges_ == seen) break;
    }
    writer->launchPageWriteScheduled_ = false;
}

void HistoryStoreWriter::vaultLocked() {
    // The flag goes up before the table is emptied, so an upsert landing after the lock is saved
    // without putting its row back in memory.
    headerTableLocked_ = true;
    headerTableChanged();
    headerTable_->clear();
    headerTableChanged();
}

Task<void> HistoryStoreWriter::removeHistoryStoreForTotalErasure() {
    std::weak_ptr<bool> alive = lifetime_;
    headerTable_->clear();
    headerTableChanged();
    // The chain and the store are taken away before the wait. Links that have not begun to write
    // then see another store and stop, and the close below comes after the last of them has ended.
    auto tail = writes_.detachChain();
    auto store = std::move(store_);
    store_.reset();
    writes_.storeDetached();
    co_await HistoryWriteLink::after(std::move(tail));
    if (!alive.lock()) co_return;
    // Only now, because links that stopped during the wait may have marked their rows as pending.
    // Forgotten earlier, those erased rows could be asked for again by a later save.
    writes_.forgetPendingRows();
    if (store) co_await store->close();
    if (!alive.lock()) co_return;
    // The clips named as erased meanwhile are on record before their rows go with the file.
    co_await afterQueuedHistoryFileWrites();
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    if (storeURL_) {
        try {
            // The files go only after the store has been closed and the queued writes are through.
            // A failure is logged and does not reach the caller.
            opener_.destroyFiles(*storeURL_);
        } catch (const std::exception& error) {
            logger_.error("Failed to remove history.sqlite files during total erasure: {}", {priv(error.what())});
        }
    }
}

std::unordered_set<std::string>
HistoryStoreWriter::applyClearToHistoryHeaderTable(bool preservePinned,
                                                   const std::unordered_set<std::string>& additional) {
    // The ids are collected before the table is emptied, since the caller gets them back. With
    // pinned a and unpinned b in the table and c given as additional, preserving pins removes and
    // returns b and c; otherwise all three are returned and the table is cleared.
    std::unordered_set<std::string> removed(additional);
    const auto ids = headerTable_->ids(preservePinned);
    removed.insert(ids.begin(), ids.end());
    if (preservePinned) {
        headerTable_->remove(removed);
    } else {
        headerTable_->clear();
    }
    headerTableChanged();
    return removed;
}

} // namespace velmora
