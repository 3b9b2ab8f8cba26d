#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SleepFor.hpp"

namespace velmora {

namespace {

// Answers a quit request once, whichever comes first.
struct QuitReplyGate {
    std::function<void()> reply;
    void answer() {
        if (!reply) return;
        auto taken = std::move(reply);
        reply = nullptr;
        taken();
    }
};

} // namespace

std::shared_ptr<HistoryStore> ClipboardManager::databaseOf(const std::shared_ptr<HistoryRowStore>& store) {
    return store ? store->database() : nullptr;
}

HistoryIndexCodec::Opener ClipboardManager::indexOpener() const {
    return [&encryption = encryptionManager_](const EncryptedData& envelope) { return encryption.decrypt(envelope); };
}

HistoryStoreEnvelope::OpenFunction ClipboardManager::envelopeOpener() const {
    return [&encryption = encryptionManager_](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
}

bool ClipboardManager::keyAvailable() const {
    return loading_.activeKeyAvailable ? loading_.activeKeyAvailable() : true;
}

void ClipboardManager::audit(const std::string& disposition, const std::optional<std::string>& destinationName) {
    if (loading_.auditLogger != nullptr) loading_.auditLogger->logHistoryIndexQuarantine(disposition, destinationName);
}

void ClipboardManager::replaceClipboardItems(std::vector<VelmoraItem> items) {
    history_.replaceLoaded(std::move(items));
    refreshSnippetCount();
}

std::optional<std::filesystem::path> ClipboardManager::getHistoryStoreURL() const {
    if (!historyIndexURL_) return std::nullopt;
    return historyIndexURL_->parent_path() / "history.sqlite";
}

ClipboardManager::SyncHistoryStoreSnapshot ClipboardManager::syncHistoryStoreState() const {
    return writes_.syncSnapshot();
}

std::int64_t ClipboardManager::vaultLocksSeen() const { return vaultLocksSeen_->value(); }

std::shared_ptr<HistoryRowStore> ClipboardManager::openHistoryStoreIfNeeded(bool activateForMutations) {
    if (!historyStore_) {
        auto url = getHistoryStoreURL();
        if (!url) return nullptr;
        try {
            historyStore_ = historyStoreOpener_.open(*url);
        } catch (...) {
            // Kept by the recovery, which logs it and decides whether it is tried again.
            storeRecovery_.historyStoreOpenFailed(std::current_exception());
            return nullptr;
        }
        storeRecovery_.historyStoreOpened();
        writes_.storeOpened(historyStore_);
    }
    if (activateForMutations) hasActivatedHistoryStore_ = true;
    isHeaderTableLocked_ = false;
    refreshSnippetCount();
    return historyStore_;
}

bool ClipboardManager::writeGateOpen() {
    return hasActivatedHistoryStore_ && isHistoryLoaded_ && erasuresInFlight_ == 0 && !historyStoreCutOverTask_ &&
           openHistoryStoreIfNeeded(true) != nullptr;
}

bool ClipboardManager::holdsHistoryRowInMemory(const std::string& id) const {
    return holdsCapturedItem(id) || history_.holdsUnloaded(id) || historyHeaderTable_->contains(id);
}

Task<bool> ClipboardManager::removeRowsHeldWithoutClip(std::string id) {
    if (holdsCapturedItem(id)) co_return false;
    if (!holdsHistoryRowInMemory(id)) co_return true;
    std::weak_ptr<bool> alive = alive_;
    history_.removeUnloaded({id});
    recordHistoryStoreDelete({id}, false);
    Task<HistoryWriteOutcome> saving = saveClipboardHistoryViaStoreDurably(std::unordered_set<std::string>{id});
    const HistoryWriteOutcome saved = co_await std::move(saving);
    if (!alive.lock()) co_return false;
    Task<bool> removing = removeItemData(id, false);
    const bool dataGone = co_await std::move(removing);
    if (!alive.lock()) co_return false;
    co_return saved == HistoryWriteOutcome::written && dataGone && !holdsHistoryRowInMemory(id);
}

void ClipboardManager::recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview,
                                                const std::vector<VelmoraItem>& evicted) {
    std::unordered_set<std::string> evictedIDs;
    for (const VelmoraItem& clip : evicted) evictedIDs.insert(clip.id);
    enqueueHistoryStoreUpsert(historyMetadata(item), bumpOverview ? std::optional<VelmoraItem>(item) : std::nullopt,
                              evictedIDs);
}

void ClipboardManager::enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row,
                                                 std::optional<VelmoraItem> overviewOf,
                                                 const std::unordered_set<std::string>& evictedIDs) {
    if (cutsOverOnFirstWrite_ && isHistoryLoaded_ && !isHistoryStoreCutOver_) launchLoad_.cutOverToHistoryStore();
    if (!evictedIDs.empty()) {
        historyHeaderTable_->remove(evictedIDs);
        refreshSnippetCount();
    }
    writes_.markDeleted(row.id);
    if (isHistoryStoreCutOver_) writes_.notePendingUpsert(row, evictedIDs);
    if (writeGateOpen()) {
        auto store = historyStore_;
        const std::int64_t locks = vaultLocksSeen();
        const bool promote = promoteRestoredItemsSetting();
        writes_.start([this, store, row, overviewOf = std::move(overviewOf), evictedIDs, locks,
                    promote](std::shared_ptr<HistoryWriteLink> previous) mutable {
            return runUpsert(std::move(previous), store, row, std::move(overviewOf), evictedIDs, locks, promote);
        });
        return;
    }
    if (isHistoryStoreCutOver_) {
        writes_.markUnsaved(row.id);
        writes_.markUndeleted(evictedIDs);
    }
}

Task<void> ClipboardManager::runUpsert(std::shared_ptr<HistoryWriteLink> previous,
                                       std::shared_ptr<HistoryRowStore> store, ClipboardHistoryMetadata row,
                                       std::optional<VelmoraItem> overviewOf, std::unordered_set<std::string> evictedIDs,
                                       std::int64_t locksSeen, bool promote) {
    std::weak_ptr<bool> alive = alive_;
    co_await HistoryWriteLink::after(std::move(previous));
    if (!alive.lock()) co_return;
    if (historyStore_ != store || erasuresInFlight_ != 0) {
        if (isHistoryStoreCutOver_) {
            writes_.markUnsaved(row.id);
            writes_.markUndeleted(evictedIDs);
        }
        co_return;
    }
    if (!evictedIDs.empty()) {
        co_await afterQueuedHistoryFileWrites();
        if (!alive.lock()) co_return;
        bool deleted = false;
        std::exception_ptr failure;
        try {
            co_await store->deleteRows(std::vector<std::string>(evictedIDs.begin(), evictedIDs.end()));
            deleted = true;
        } catch (...) {
            failure = std::current_exception();
            logger_.error("Failed to delete evicted rows from history.sqlite: {}", {pub(currentExceptionTypeName())});
        }
        if (!alive.lock()) co_return;
        if (failure) storeRecovery_.noteHistoryStoreWriteFailure(failure);
        if (deleted) {
            writes_.markDeleted(evictedIDs);
            writes_.deletesLanded(evictedIDs);
        } else {
            writes_.markUndeleted(evictedIDs);
        }
    }
    if (!holdsHistoryRowInMemory(row.id)) {
        writes_.markSaved(row.id);
        writes_.upsertLanded(row);
        co_return;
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
    if (!written) {
        writes_.markUnsaved(row.id);
        storeRecovery_.noteHistoryStoreWriteFailure(failure);
        co_return;
    }
    writes_.markSaved(row.id);
    writes_.upsertLanded(row);
    // A store detached meanwhile (total erasure) no longer holds what landed in it.
    if (!isHeaderTableLocked_ && historyStore_ == store && vaultLocksSeen() == locksSeen &&
        holdsHistoryRowInMemory(row.id)) {
        historyHeaderTable_->setPromoteRestoredItems(promote);
        refreshSnippetCount();
        historyHeaderTable_->upsert({written->rid, row, written->overviewRevision, written->hasOverview});
        refreshSnippetCount();
    }
}

void ClipboardManager::recordHistoryStoreDelete(const std::unordered_set<std::string>& ids, bool clearAll) {
    if (ids.empty() && !clearAll) return;
    if (cutsOverOnFirstWrite_ && isHistoryLoaded_ && !isHistoryStoreCutOver_) launchLoad_.cutOverToHistoryStore();
    if (!ids.empty()) {
        historyHeaderTable_->remove(ids);
        refreshSnippetCount();
        for (const auto& id : ids) writes_.markSaved(id);
    }
    if (isHistoryStoreCutOver_) writes_.notePendingDeletes(ids, clearAll);
    std::shared_ptr<HistoryRowStore> store = writeGateOpen() ? historyStore_ : nullptr;
    if (!store && isHistoryStoreCutOver_) writes_.markUndeleted(ids);
    writes_.start([this, store, ids, clearAll](std::shared_ptr<HistoryWriteLink> previous) {
        return runDelete(std::move(previous), store, ids, clearAll);
    });
}

Task<void> ClipboardManager::runDelete(std::shared_ptr<HistoryWriteLink> previous,
                                       std::shared_ptr<HistoryRowStore> store, std::unordered_set<std::string> ids,
                                       bool clearAll) {
    std::weak_ptr<bool> alive = alive_;
    co_await HistoryWriteLink::after(std::move(previous));
    if (!alive.lock() || !store) co_return;
    if (historyStore_ != store || erasuresInFlight_ != 0) {
        if (isHistoryStoreCutOver_) writes_.markUndeleted(ids);
        co_return;
    }
    co_await afterQueuedHistoryFileWrites();
    if (!alive.lock() || ids.empty()) co_return;
    bool deleted = false;
    std::exception_ptr failure;
    try {
        co_await store->deleteRows(std::vector<std::string>(ids.begin(), ids.end()));
        deleted = true;
    } catch (...) {
        failure = std::current_exception();
        logger_.error("Failed to delete rows from history.sqlite: {}", {pub(currentExceptionTypeName())});
    }
    if (!alive.lock()) co_return;
    if (!deleted) {
        writes_.markUndeleted(ids);
        storeRecovery_.noteHistoryStoreWriteFailure(failure);
        co_return;
    }
    writes_.markDeleted(ids);
    if (!clearAll) writes_.deletesLanded(ids);
}

Task<void> ClipboardManager::afterQueuedHistoryFileWrites() {
    co_await resumeOn(historyWriteQueue_);
}

void ClipboardManager::retryPendingHistoryStoreWrites() {
    if (!isHistoryStoreCutOver_ || writes_.nothingPending()) return;
    std::unordered_set<std::string> held;
    for (const auto& item : history_.items()) held.insert(item.id);
    for (const auto& row : history_.unloadedRows()) held.insert(row.id);
    writes_.forgetUndeletedIf([&held](const std::string& id) { return held.contains(id); });
    if (!writes_.undeletedRowIDs().empty()) {
        const std::unordered_set<std::string> undeleted = writes_.undeletedRowIDs();
        recordHistoryStoreDelete(undeleted, false);
    }
    const std::unordered_set<std::string> unsaved = writes_.unsavedRowIDs();
    for (const auto& id : unsaved) {
        auto loaded = std::find_if(history_.items().begin(), history_.items().end(),
                                   [&id](const VelmoraItem& item) { return item.id == id; });
        if (loaded != history_.items().end()) {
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

Task<void> ClipboardManager::flushPendingHistoryStoreWrites() {
    Task<void> flushing = writes_.flush();
    co_await std::move(flushing);
}

Task<ClipboardManager::HistoryWriteOutcome>
ClipboardManager::saveClipboardHistoryViaStoreDurably(std::optional<std::unordered_set<std::string>> covering) {
    retryPendingHistoryStoreWrites();
    co_await flushPendingHistoryStoreWrites();
    co_await afterQueuedHistoryFileWrites();
    if (covering) {
        for (const auto& id : *covering) {
            if (writes_.isPending(id)) co_return HistoryWriteOutcome::notWritten;
        }
        co_return HistoryWriteOutcome::written;
    }
    co_return writes_.nothingPending() ? HistoryWriteOutcome::written : HistoryWriteOutcome::notWritten;
}

bool ClipboardManager::holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply) {
    // While the launch load still runs, the copies made meanwhile wait for it
    // to merge: the quit waits for the load, then for their writes.
    const bool loading = !isHistoryLoaded_ && isLoadingHistory.get();
    if (!isHistoryLoaded_ && !loading) return false;
    // A running cut-over is waited for: the durable save below waits for it.
    if (!loading && !isHistoryStoreCutOver_ && !historyStoreCutOverTask_) return false;
    auto gate = std::make_shared<QuitReplyGate>();
    gate->reply = std::move(reply);
    std::weak_ptr<bool> alive = alive_;
    auto save = [](ClipboardManager* manager, std::weak_ptr<bool> alive, std::shared_ptr<QuitReplyGate> gate,
                   bool loading) -> Task<void> {
        if (loading && alive.lock()) {
            Task<void> waiting = manager->launchLoad().loadClipboardHistory();
            co_await std::move(waiting);
            co_await resumeOn(manager->main_);
        }
        HistoryStoreEnvelope::SealFunction seal;
        if (auto keys = manager->loading_.currentKeyMaterial) {
            seal = [keys](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> associatedData) {
                const KeyMaterial material = keys();
                return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, associatedData);
            };
        }
        // With every change in the store, the next launch can show the first page
        // before the rest. A change that lands after the record removes it: the
        // record is written again after such changes, a few times at most.
        for (int attempt = 0; attempt < 3 && alive.lock() && manager->isHistoryLoaded_; ++attempt) {
            Task<HistoryWriteOutcome> saving = manager->saveClipboardHistoryDurably(std::nullopt);
            const HistoryWriteOutcome saved = co_await std::move(saving);
            if (saved != HistoryWriteOutcome::written || !alive.lock()) break;
            if (attempt > 0) {
                const std::shared_ptr<HistoryStore> database = databaseOf(manager->historyStore_);
                if (!database) break;
                bool kept = false;
                try {
                    Task<std::optional<Bytes>> reading = database->storeInfo(HistoryStore::launchPageKey);
                    const std::optional<Bytes> record = co_await std::move(reading);
                    kept = record.has_value();
                } catch (...) {
                    manager->logger_.error("The first page's record could not be read back at the quit ({})",
                                           {pub(currentExceptionTypeName())});
                    break;
                }
                co_await resumeOn(manager->main_);
                if (kept || !alive.lock()) break;
            }
            Task<bool> recording = manager->launchLoad_.writeLaunchPage(seal);
            const bool recorded = co_await std::move(recording);
            if (!recorded) break;
            co_await resumeOn(manager->main_);
            if (!alive.lock()) break;
        }
        gate->answer();
    };
    auto timer = [](Executor& main, std::chrono::nanoseconds timeout, std::shared_ptr<QuitReplyGate> gate,
                    Logger logger) -> Task<void> {
        co_await sleepFor(main, timeout);
        if (gate->reply) {
            logger.error("Quit went ahead before every change reached history.sqlite (CLIP-1607)");
            gate->answer();
        }
    };
    spawn(main_, save(this, alive, gate, loading));
    spawn(main_, timer(main_, timeout, gate, logger_));
    return true;
}

void ClipboardManager::onVaultLock() {
    isHeaderTableLocked_ = true;
    refreshSnippetCount();
    historyHeaderTable_->clear();
    refreshSnippetCount();
}

Task<void> ClipboardManager::removeHistoryStoreForTotalErasure() {
    std::weak_ptr<bool> alive = alive_;
    historyHeaderTable_->clear();
    refreshSnippetCount();
    auto tail = writes_.detachChain();
    auto store = std::move(historyStore_);
    historyStore_.reset();
    writes_.storeDetached();
    co_await HistoryWriteLink::after(std::move(tail));
    if (!alive.lock()) co_return;
    writes_.forgetPendingRows();
    if (store) co_await store->close();
    if (!alive.lock()) co_return;
    if (auto url = getHistoryStoreURL()) {
        try {
            historyStoreOpener_.destroyFiles(*url);
        } catch (const std::exception& error) {
            logger_.error("Failed to remove history.sqlite files during total erasure: {}", {priv(error.what())});
        }
    }
}

std::unordered_set<std::string>
ClipboardManager::applyClearToHistoryHeaderTable(bool preservePinned, const std::unordered_set<std::string>& additional) {
    std::unordered_set<std::string> removed(additional);
    const auto ids = historyHeaderTable_->ids(preservePinned);
    removed.insert(ids.begin(), ids.end());
    if (preservePinned) {
        historyHeaderTable_->remove(removed);
    } else {
        historyHeaderTable_->clear();
    }
    refreshSnippetCount();
    return removed;
}

} // namespace velmora
