/*
 * Brings the stored history into memory at launch and settles what happened before it arrived. One
 * load runs at a time: it waits for queued file writes, reads the store, lets recovery ask for one
 * more read, then merges the rows with clips already in memory and applies any wipe still owed.
 * Only after the merge is the history marked loaded or left unread, which decides what becomes of
 * deferred writes. Reading may leave the main executor, so the code returns to it and checks the
 * life marker before touching the manager again.
 */
#include "app/history/ClipboardManager.hpp"

#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/SecureStorageManager.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/security/HeuristicSecretRegistry.hpp"
#include "app/security/SecretScanner.hpp"
#include "app/security/SecurityAuditLogger.hpp"
#include "platform/foundation/Text.hpp"
#include "core/history/HistoryStoreMigration.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora {

namespace {

constexpr std::int64_t largestCaptureBudget = 10000;

} // namespace

// Creates the parent directory as a side effect, so a returned path can be written to at once. No
// value means either that no index path is configured or that the directory could not be made;
// only the second is logged.
std::optional<std::filesystem::path> ClipboardManager::getHistoryFileURL() const {
    if (!historyIndexURL_) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(historyIndexURL_->parent_path(), error);
    if (error) {
        logger_.error("Failed to prepare the injected history index directory");
        return std::nullopt;
    }
    return historyIndexURL_;
}

std::int64_t ClipboardManager::captureBudget(std::int64_t maxHistoryItems) {
    // Limits from 1 to 9999 pass through and anything else becomes 10000: 500 stays 500, while 0,
    // -1 and 25000 all give 10000. A limit of zero or less therefore means the largest budget, not
    // an empty history.
    return maxHistoryItems >= 1 && maxHistoryItems < largestCaptureBudget ? maxHistoryItems : largestCaptureBudget;
}

std::shared_ptr<HistoryStore> ClipboardManager::databaseOf(const std::shared_ptr<HistoryRowStore>& store) {
    return store ? store->database() : nullptr;
}

HistoryIndexCodec::Opener ClipboardManager::indexOpener() const {
    return [&encryption = encryptionManager_](const EncryptedData& envelope) { return encryption.decrypt(envelope); };
}

HistoryStoreEnvelope::OpenFunction ClipboardManager::envelopeOpener() const {
    // The closure holds a reference to the encryption manager, which must outlive every copy of
    // the function handed to a reader.
    return [&encryption = encryptionManager_](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
}

bool ClipboardManager::keyAvailable() const {
    // With no check configured the key counts as available, so the load goes ahead.
    return loading_.activeKeyAvailable ? loading_.activeKeyAvailable() : true;
}

void ClipboardManager::audit(const std::string& disposition, const std::optional<std::string>& destinationName) {
    if (loading_.auditLogger != nullptr) loading_.auditLogger->logHistoryIndexQuarantine(disposition, destinationName);
}

void ClipboardManager::replaceClipboardItems(std::vector<VelmoraItem> items) {
    history_.replaceLoaded(std::move(items));
    refreshSnippetCount();
}

void ClipboardManager::releaseFreedMemory() {
#if defined(__GLIBC__)
    // The launch read frees far more than it keeps (the sealed rows, the
    // read's working sets); the allocator keeps such pages unless told.
    (void)::malloc_trim(0);
#endif
}

std::shared_ptr<HistoryStore> ClipboardManager::openLaunchStore() {
    return databaseOf(openHistoryStoreIfNeeded(false));
}

// Gathers what one read needs before any of it runs. The store is opened first because opening may
// change the cut-over flag that the next line records. A second read must call this again, since
// recovery may have replaced the store in the meantime.
ClipboardManager::LaunchReadInputs ClipboardManager::launchReadInputs() {
    LaunchReadInputs inputs;
    inputs.store = openLaunchStore();
    inputs.wasCutOver = isHistoryStoreCutOver_;
    inputs.promoteRestoredItems = promoteRestoredItemsSetting();
    if (loading_.deletedVersions) inputs.deletedVersions = loading_.deletedVersions();
    inputs.captureBudget = captureBudget(maxHistoryItems());
    inputs.lastClearedAt = HistoryClearRecord::load(setAsideHistoryDefaults());
    return inputs;
}

// Reads, decrypts and decodes one row's payload from storage, then builds the full clip from it.
// The cost is paid per row, which is why the reader receives this as a callback to use only for
// rows it wants resident.
VelmoraItem ClipboardManager::rehydrateHistoryRow(const ClipboardHistoryMetadata& row) const {
    const EncryptedData sealed = storageManager_.readStoredPayload(row.id);
    const Bytes plaintext = encryptionManager_.decrypt(sealed);
    const ClipboardData payload =
        ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    return HistoryRowItems::rehydratedItem(row, payload, loading_.makePreview, loading_.storedMetadata,
                                           loading_.registerSecret);
}

std::vector<ClipboardHistoryMetadata> ClipboardManager::loadedHistoryMetadata() const {
    std::vector<ClipboardHistoryMetadata> rows;
    rows.reserve(history_.size());
    for (const auto& item : history_.items()) rows.push_back(historyMetadata(item));
    return rows;
}

// Runs in three stages: take the in-flight slot, read (twice at most), then hand the result to
// completeLaunchLoad. Callers that arrive during a load wait for it instead of starting another.
Task<void> ClipboardManager::loadClipboardHistory() {
    std::weak_ptr<bool> alive = alive_;
    if (historyLoadInFlight_) {
        auto waiter = std::make_shared<HistoryWriteLink>();
        historyLoadWaiters_.push_back(waiter);
        HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(waiter);
        co_await waiting;
        if (!alive.lock()) co_return;
        // A waiter normally has nothing left to do. It loads again only when the load it waited
        // for stopped for lack of a key and the key is there now.
        if (isHistoryLoaded_ || !historyIndexAwaitsKey_ || !keyAvailable()) co_return;
        Task<void> again = loadClipboardHistory();
        co_await std::move(again);
        co_return;
    }
    // Set before the first suspension of this path, so a call arriving while the queue drains
    // becomes a waiter.
    historyLoadInFlight_ = true;
    // The read starts after every history file write queued before it.
    co_await afterQueuedHistoryFileWrites();
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    auto endLoad = [this] {
        historyLoadInFlight_ = false;
        // The list is emptied and the flag lowered before anyone is finished, so a waiter that
        // resumes at once can start a new load and register fresh waiters without disturbing this
        // loop.
        auto waiters = std::move(historyLoadWaiters_);
        historyLoadWaiters_.clear();
        for (auto& waiter : waiters) waiter->finish();
    };
    if (loading_.testingMode) {
        std::optional<UnreadableIndexOutcome> outcome;
        if (auto index = getHistoryFileURL()) outcome = quarantineUnreadableHistoryIndex(*index, now(), indexOpener());
        // A failed move means the old index is still at its path. Marking the history loaded would
        // permit writes over it, so this branch marks it left unread instead. No outcome at all,
        // or a removed or moved index, goes on to be marked loaded with nothing read.
        if (outcome && outcome->disposition == UnreadableIndexDisposition::failed) {
            logger_.error("Could not move the unreadable history index aside; left it in place");
            markHistoryLeftUnread(false);
            leaveRecentlyDeletedToTheBuildThatWroteIt();
            logger_.info("Skipping clipboard history load — ad-hoc/test build cannot decrypt prior sessions");
            endLoad();
            co_return;
        }
        if (outcome && outcome->disposition == UnreadableIndexDisposition::removedEmpty) audit("removedEmpty", {});
        if (outcome && outcome->disposition == UnreadableIndexDisposition::quarantined) {
            const std::string name = outcome->destination->filename().string();
            logger_.info("This build cannot decrypt the existing history index; moved it to {} rather than deleting "
                         "it. Rename it back to history.json to restore it in a signed build.",
                         {pub(name)});
            audit("quarantined", name);
        }
        markHistoryLoaded();
        leaveRecentlyDeletedToTheBuildThatWroteIt();
        logger_.info("Skipping clipboard history load — ad-hoc/test build cannot decrypt prior sessions");
        endLoad();
        co_return;
    }
    if (!isHistoryLoaded_) isLoadingHistory.set(true);
    LaunchReadInputs inputs = launchReadInputs();
    bool wasCutOver = inputs.wasCutOver;
    Task<HistoryLoadResult> reading = readLaunchHistory(std::move(inputs));
    HistoryLoadResult result = co_await std::move(reading);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    // Recovery is tried only when the store itself failed. A missing key also leaves the index
    // unread, but the store may be intact then, so it is not handed over as unreadable.
    if (result.leavesIndexUnread && !result.indexAwaitsKey && result.storeFailure) {
        Task<bool> handling = handleUnreadableHistoryStore(result.storeFailure);
        const bool readAgain = co_await std::move(handling);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
        if (readAgain) {
            // The inputs were moved into the first read, and the store may have been reopened, so
            // both they and the cut-over flag are taken afresh. A second failure is not retried;
            // it goes on to completion as left unread.
            inputs = launchReadInputs();
            wasCutOver = inputs.wasCutOver;
            Task<HistoryLoadResult> rereading = readLaunchHistory(std::move(inputs));
            result = co_await std::move(rereading);
            co_await resumeOn(main_);
            if (!alive.lock()) co_return;
        }
    }
    if (!result.leavesIndexUnread) {
        if (auto repaired = std::move(damagedStoreSetAside_)) {
            // Emptied explicitly so that a later load cannot announce the same repair again.
            damagedStoreSetAside_.reset();
            repaired->recoveredClips = static_cast<std::int64_t>(result.recovery.rows.size());
            raiseHistoryStoreAttention(std::move(*repaired));
        } else if (historyStoreAttention.get() &&
                   historyStoreAttention.get()->kind == HistoryStoreAttention::Kind::unavailable) {
            logger_.notice("history.sqlite opens again; the stored history is loaded and copies are saved");
            historyStoreAttention.set(std::nullopt);
        }
    }
    Task<void> completing = completeLaunchLoad(std::move(result), wasCutOver);
    co_await std::move(completing);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    endLoad();
}

// Returns a left-unread result rather than throwing when there is no store or no key. The two
// cases differ: a missing store carries its open failure, which sends the caller to recovery, and
// a missing key sets the awaiting mark, which lets a later call load again.
Task<HistoryLoadResult> ClipboardManager::readLaunchHistory(LaunchReadInputs inputs) {
    if (!inputs.store) {
        logger_.error("history.sqlite could not be opened; the history is left unread (CLIP-1607)");
        HistoryLoadResult unread = HistoryLoadResult::leftUnread(false);
        unread.storeFailure = lastHistoryStoreOpenFailure_;
        co_return unread;
    }
    const bool available = keyAvailable();
    Executor& background = loading_.background != nullptr ? *loading_.background : main_;
    if (!available) {
        logger_.error("The history key is not available; history.sqlite is left in place, unread");
        co_return HistoryLoadResult::leftUnread(true);
    }
    std::weak_ptr<bool> alive = alive_;
    HistoryLaunchReader::Environment environment{
        .main = main_,
        .background = background,
        .concurrent = loading_.concurrent,
        .sliceRows = HistoryLaunchReader::defaultSliceRows,
        .open = envelopeOpener(),
        .rehydrate = [this](const ClipboardHistoryMetadata& row) { return rehydrateHistoryRow(row); },
        .storedMetadata = loading_.storedMetadata,
        .readDrainSource = {},
        .storeWasErased = {},
        .unreadableRowsFound = {},
    };
    environment.readDrainSource = [this](const HistoryLaunchReader::Environment::StoreIDs& storeIDs,
                                         std::optional<Date> lastClearedAt) {
        return readHistoryJSONDrainSource(storeIDs, lastClearedAt);
    };
    environment.storeWasErased = [this](const std::shared_ptr<HistoryStore>& store) {
        // The read works on the store it was given. If the manager now holds another database, or
        // an erasure is running, rows from the old one must not be brought back.
        return databaseOf(historyStore_) != store || erasuresInFlight_ >= 1;
    };
    environment.unreadableRowsFound = [this, alive] {
        if (alive.lock()) audit("droppedUnreadableRows", {});
    };
    Task<HistoryLoadResult> reading = HistoryLaunchReader::read(std::move(environment), std::move(inputs));
    HistoryLoadResult result = co_await std::move(reading);
    // The read's working sets are freed by now: their pages go back on the
    // background queue while the main thread takes the result in.
    background.post([] { releaseFreedMemory(); });
    co_return result;
}

// Adopts the table the read built, so the manager need not build its own. It does nothing once the
// store is cut over, as replacing the live table could drop changes made since the read.
void ClipboardManager::installLaunchStoreRead(HistoryLoadResult& result) {
    if (isHistoryStoreCutOver_ || !result.storeTable) return;
    // The shared entries have to be taken before the table is moved out below.
    launchStoreEntries_ = result.storeTable->sharedEntries();
    // The read's table is handed over: the result does not use it again.
    auto table = std::move(result.storeTable);
    historyHeaderTable_ = std::make_unique<HeaderTableIndex>(std::move(*table));
    refreshSnippetCount();
    launchDrainWriteIDs_ = result.drain.writeIDs;
}

namespace {

// Whether the launch read's unloaded rows are kept exactly as read: their ids
// are distinct (their tally holds one key per row), no resident clip shares
// one of them and no row that failed to load joins them. The resident clips
// are few, so this looks up only those.
bool launchRowsKeptAsRead(const HistoryLoadResult& result,
                          const std::vector<ClipboardHistoryPolicy::FailedRow>& failedRows,
                          const std::unordered_set<std::string>& resident) {
    // The tally has one key per id, so a repeated id shows as a shortfall: rows a, b, b give two
    // keys for three rows, and the list is then rebuilt instead of kept. A failed row blocks the
    // shortcut too, unless its payload file is missing.
    if (!result.unloadedTally || result.unloadedTally->idCount() != result.unloaded.size()) return false;
    for (const auto& failed : failedRows) {
        if (!failed.payloadFileNotFound) return false;
    }
    const UnloadedRowTally& tallied = *result.unloadedTally;
    return std::none_of(resident.begin(), resident.end(),
                        [&tallied](const std::string& id) { return tallied.contains(id); });
}

} // namespace

// Joins the read's clips and unloaded rows to what is already in memory and returns the clips
// removed by an owed wipe. On a shared id the clip in memory wins, since it may have changed while
// the read ran. Clips that were in memory beforehand are not put through the wipe; only what the
// read brought is.
std::vector<VelmoraItem> ClipboardManager::mergeLaunchLoadResult(HistoryLoadResult& result) {
    std::vector<VelmoraItem> inMemory(history_.items().begin(), history_.items().end());
    std::unordered_set<std::string> resident;
    for (const auto& item : inMemory) resident.insert(item.id);
    // The read's clips are moved out: the result only tells afterwards whether it had any.
    std::vector<VelmoraItem> fresh;
    fresh.reserve(result.items.size());
    for (auto& item : result.items) {
        if (!resident.contains(item.id)) fresh.push_back(std::move(item));
    }
    // Fresh clips count as resident from here, so that no unloaded row with the same id is kept
    // beside them.
    for (const auto& item : fresh) resident.insert(item.id);
    std::vector<ClipboardHistoryPolicy::FailedRow> failedRows;
    for (const auto& failure : result.failed) {
        failedRows.push_back({failure.row, HistoryLoadErrors::isPayloadMissing(failure.error)});
    }
    HistoryRowList retained;
    // Rows kept as read keep the tally the read took of them.
    std::optional<UnloadedRowTally> tally;
    if (launchRowsKeptAsRead(result, failedRows, resident)) {
        retained = std::move(result.unloaded);
        tally = std::move(result.unloadedTally);
    } else {
        retained = ClipboardHistoryPolicy::retainedUnloadedRows(result.unloaded, failedRows, resident);
    }
    result.unloaded.clear();
    result.unloadedTally.reset();

    std::vector<VelmoraItem> wiped;
    if (!result.leavesIndexUnread) {
        // The owed wipe is taken only when the index was read. After an unread load it stays owed,
        // because there were no rows to apply it to.
        if (auto owed = takeOwedHistoryErasure()) {
            auto isWiped = [&owed](bool pinned, bool authored) {
                // Without preservePinned everything read is wiped. With it, an unpinned authored
                // clip gives !true || !(false || true), which is false, so it stays; a clip that
                // is neither pinned nor authored goes.
                return !owed->preservePinned || !(pinned || authored);
            };
            std::vector<VelmoraItem> keptFresh;
            for (auto& item : fresh) {
                (isWiped(item.isPinned, item.isAuthored()) ? wiped : keptFresh).push_back(std::move(item));
            }
            fresh = std::move(keptFresh);
            HistoryRowList keptRows;
            for (std::size_t i = 0; i < retained.size(); ++i) {
                const auto& row = retained[i];
                if (isWiped(row.isPinned, row.isAuthoredRow())) {
                    wiped.push_back(HistoryRowItems::deferredItem(row, loading_.storedMetadata));
                } else {
                    keptRows.push_back(retained.shared(i));
                }
            }
            retained = std::move(keptRows);
            // The tally describes the rows as read, so it no longer fits once some are filtered
            // out.
            tally.reset();
            std::unordered_set<std::string> wipedIDs;
            std::map<std::string, std::int64_t> versions;
            for (const auto& item : wiped) {
                wipedIDs.insert(item.id);
                auto& version = versions[item.id];
                // Keeps the highest revision per id, with 1 for a clip that has none: the same id
                // seen with revisions 2 and 5 is recorded as deleted at 5.
                version = std::max(version, item.syncRevision.value_or(1));
            }
            (void)applyClearToHistoryHeaderTable(owed->preservePinned, wipedIDs);
            mergeConsumedTotalErasure_ = !owed->preservePinned;
            logger_.info("Applied a wipe made before the launch load merged to {} pre-launch row(s) (CLIP-920)",
                         {pub(wiped.size())});
            for (const auto& [id, version] : versions) syncLedgers_.recordUserDeletion(id, version);
            // When the wipe has already erased the payloads, an empty list keeps the caller from
            // removing them again or offering these clips as recently deleted.
            if (owed->payloadsErasedByWipe) wiped.clear();
        }
    }
    std::vector<VelmoraItem> merged = std::move(inMemory);
    merged.insert(merged.end(), fresh.begin(), fresh.end());
    replaceClipboardItems(std::move(merged));
    if (tally) {
        history_.adoptUnloadedRows(std::move(retained), std::move(*tally));
    } else {
        setUnloadedHistoryRows(std::move(retained));
    }
    // Each retained row is one the store's table holds (the drain's own rows
    // are written at the cut-over in any case).
    unloadedRowsAreLaunchRows_ = true;
    sortClipboardItems();
    registerSecretsPastTheBound(fresh);
    indexLoadedItemsForSearch(fresh);
    return wiped;
}

bool ClipboardManager::holdsItem(const std::string& id, const std::string& previewText) const {
    for (const auto& clip : history_.items()) {
        if (clip.id == id) return clip.preview.text == previewText;
    }
    return false;
}

void ClipboardManager::indexLoadedItemsForSearch(const std::vector<VelmoraItem>& items) {
    std::weak_ptr<bool> alive = alive_;
    for (const auto& item : items) {
        auto stillWanted = [this, alive, id = item.id, text = item.preview.text] {
            // Indexing runs later, so a clip that was deleted or whose preview text changed in the
            // meantime is no longer wanted under the old text.
            return alive.lock() && holdsItem(id, text);
        };
        spawn(main_, searchIndex_.indexItem(item, stillWanted));
    }
}

void ClipboardManager::registerSecretsPastTheBound(const std::vector<VelmoraItem>& items) {
    constexpr std::size_t bound = 100000;
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const auto& item : items) {
        if (item.metadata && item.metadata->hasSensitiveData == true) continue;
        // The byte length is a cheap first test, since a text never has more characters than
        // bytes. 150000 bytes of two-byte letters are 75000 characters, which is within the bound
        // and skipped.
        if (item.content.size() <= bound || Text::characterCount(item.content) <= bound) continue;
        candidates.emplace_back(item.id, item.content);
    }
    if (candidates.empty()) return;
    auto previous = std::move(secretsPastTheBoundRead_);
    auto link = std::make_shared<HistoryWriteLink>();
    secretsPastTheBoundRead_ = link;
    // The lambda captures nothing and takes its state as parameters, because a coroutine copies
    // parameters into its frame but not captures, which would be gone once the lambda object is
    // destroyed.
    auto scan = [](ClipboardManager* manager, std::weak_ptr<bool> alive, Executor& main, Executor& background,
                   std::vector<std::pair<std::string, std::string>> candidates,
                   std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryWriteLink> link) -> Task<void> {
        if (previous) {
            HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(previous);
            co_await waiting;
        }
        for (const auto& candidate : candidates) {
            const std::string& id = candidate.first;
            const std::string& content = candidate.second;
            co_await resumeOn(main);
            // Checked on the main executor both before and after the scan: the first spares work
            // on a deleted clip, the second keeps a clip deleted during the scan from being
            // registered.
            if (!alive.lock() || !manager->holdsCapturedItem(id)) continue;
            co_await resumeOn(background);
            if (SecretScanner::registryFinding(content) || !SecretScanner::containsSecretBeyondBound(content)) continue;
            co_await resumeOn(main);
            if (!alive.lock() || !manager->holdsCapturedItem(id)) continue;
            if (manager->loading_.registerSecret) {
                manager->loading_.registerSecret(content);
            } else {
                HeuristicSecretRegistry::shared().registerText(content);
            }
        }
        // Reached even when the manager is gone, as the loop skips rather than returns; otherwise
        // a scan queued behind this one would wait for good.
        link->finish();
    };
    Executor& background = loading_.background != nullptr ? *loading_.background : main_;
    spawn(background, scan(this, alive_, main_, background, std::move(candidates), std::move(previous), link));
}

// Settles the load flags before starting the cut-over, so code run by it already sees a loaded
// history with no write deferred.
void ClipboardManager::markHistoryLoaded() {
    isHistoryLoaded_ = true;
    historyIndexAwaitsKey_ = false;
    copyConfirmedBeforeHistoryLoaded_ = false;
    hasDeferredHistoryWrite_ = false;
    cutOverToHistoryStore();
}

void ClipboardManager::markHistoryLeftUnread(bool awaitingKey) {
    historyIndexLeftUnread_ = true;
    historyIndexAwaitsKey_ = awaitingKey;
    // A copy confirmed before the load had its outcome held back. With the history unread it
    // cannot be stored, so it is reported as failed, once, with the mark lowered first.
    if (copyConfirmedBeforeHistoryLoaded_) {
        copyConfirmedBeforeHistoryLoaded_ = false;
        recordCopyOutcome(CopyOutcome::failed(CopyFailure::historyWriteFailed));
    }
    audit(awaitingKey ? "leftInPlaceAwaitingKey" : "failedLeftInPlace", {});
}

// Returns true when the caller must hold its write until the load merges, and false when it may
// write now. Repeated calls during one load log only the first deferral.
bool ClipboardManager::deferHistoryWriteUntilLoaded() {
    if (isHistoryLoaded_) {
        hasDeferredHistoryWrite_ = false;
        return false;
    }
    if (!hasDeferredHistoryWrite_)
        logger_.info("History write deferred until the launch history load merges (CLIP-920)");
    hasDeferredHistoryWrite_ = true;
    return true;
}

// The order matters: the table is installed and the store's ids are held before the merge, and the
// history is marked loaded only after it, so nothing is cut over from a half-merged list. Cleaning
// up wiped clips and finishing the drain come last, as they can suspend.
Task<void> ClipboardManager::completeLaunchLoad(HistoryLoadResult result, bool wasCutOver) {
    std::weak_ptr<bool> alive = alive_;
    installLaunchStoreRead(result);
    launchHeldStoreIDs_ = std::move(result.storeIDs);
    std::vector<VelmoraItem> wiped = mergeLaunchLoadResult(result);
    launchHeldStoreIDs_.reset();
    isLoadingHistory.set(false);
    if (result.leavesIndexUnread) {
        markHistoryLeftUnread(result.indexAwaitsKey);
    } else {
        markHistoryLoaded();
        loadRecentlyDeleted();
        recoverRecentlyDeleted();
        if (!cleanupTimer_ && retentionSweepIsNeeded()) startPeriodicCleanup();
    }
    // Uses the flag recorded before the read, because markHistoryLoaded has just started a
    // cut-over and the live flag may no longer tell which case this was.
    if (wasCutOver) writeDrainedRowsAfterReload(result.drain);
    // The clips were moved out one by one, but the vector keeps its length, so this still tells
    // whether the read had any.
    if (!result.items.empty()) postChange(std::nullopt);
    if (!wiped.empty()) {
        std::vector<ClipboardHistoryMetadata> rows;
        for (const auto& item : wiped) rows.push_back(historyMetadata(item));
        // Filed as recently deleted before removal, since removeItemData has to be told which
        // clips are kept there.
        const auto kept = keepInRecentlyDeleted(rows, RecentlyDeletedRow::Reason::cleared, now());
        for (const auto& item : wiped) {
            Task<bool> removing = removeItemData(item.id, kept.contains(item.id));
            (void)co_await std::move(removing);
            if (!alive.lock()) co_return;
        }
    }
    Task<bool> finishing = finishHistoryJSONDrain(std::move(result.drain), now());
    (void)co_await std::move(finishing);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    Task<void> retiring = retireOwedHistoryErasureRecordAfterStoreWrites();
    co_await std::move(retiring);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    auto maintain = [](ClipboardManager* manager, std::weak_ptr<bool> alive) -> Task<void> {
        if (!alive.lock()) co_return;
        Task<std::int64_t> backfilling = manager->backfillMissingOverviews(nullptr);
        (void)co_await std::move(backfilling);
        co_await resumeOn(manager->main_);
        if (alive.lock()) manager->prewarmStoreKeywordIndexInBackground();
    };
    // Spawned rather than awaited, so waiting callers are released without sitting through the
    // backfill.
    spawn(main_, maintain(this, alive));
}

} // namespace velmora
