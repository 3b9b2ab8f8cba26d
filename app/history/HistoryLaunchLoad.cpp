#include "app/history/HistoryLaunchLoad.hpp"
#include "platform/foundation/Signposts.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryStoreMigration.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

HistoryLaunchLoad::HistoryLaunchLoad(Host& host, ClipHistory& history, bool startsLoaded)
    : host_(host), history_(history), isHistoryLoaded_(startsLoaded) {}

// --- what the user operations read of the load --------------------------------------------

std::optional<std::set<std::string>> HistoryLaunchLoad::launchHeldStoreIDs() {
    if (!launchHeldStoreIDs_) return std::nullopt;
    const auto held = launchHeldStoreIDs_->all();
    return std::set<std::string>(held.begin(), held.end());
}

std::map<std::string, std::int64_t> HistoryLaunchLoad::storedClipVersions() { return host_.storedClipVersions(); }

Task<HistoryErasureOutcome> HistoryLaunchLoad::eraseHistoryIndexBeforeTheMergeRuns() {
    return host_.removal().eraseHistoryIndexBeforeTheMergeRuns();
}

std::optional<std::filesystem::path> HistoryLaunchLoad::getHistoryFileURL() const {
    if (!host_.historyIndexURL()) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(host_.historyIndexURL()->parent_path(), error);
    if (error) {
        logger_.error("Failed to prepare the injected history index directory");
        return std::nullopt;
    }
    return host_.historyIndexURL();
}

std::shared_ptr<HistoryStore> HistoryLaunchLoad::openLaunchStore() {
    const std::shared_ptr<HistoryRowStore> store = host_.openHistoryStoreIfNeeded(false);
    return store ? store->database() : nullptr;
}

HistoryLaunchLoad::LaunchReadInputs HistoryLaunchLoad::launchReadInputs() {
    LaunchReadInputs inputs;
    inputs.store = openLaunchStore();
    inputs.wasCutOver = host_.isHistoryStoreCutOver();
    inputs.promoteRestoredItems = host_.promoteRestoredItemsSetting();
    if (const auto& deletedVersions = host_.deletedVersions()) inputs.deletedVersions = deletedVersions();
    inputs.captureBudget = host_.captureBudget();
    inputs.lastClearedAt = HistoryClearRecord::load(host_.settings());
    return inputs;
}

namespace {

// Marks the whole launch load on the history track, between two milestones,
// whichever way the load ends.
struct HistoryLoadSignpost {
    HistoryLoadSignpost() : state(beginLoad()) {}
    ~HistoryLoadSignpost() {
        Signposts::end(Signposts::history(), "history.load", state);
        Signposts::milestone("history.load.end");
    }
    HistoryLoadSignpost(const HistoryLoadSignpost&) = delete;
    HistoryLoadSignpost& operator=(const HistoryLoadSignpost&) = delete;
    static std::shared_ptr<Signposts::IntervalState> beginLoad() {
        Signposts::milestone("history.load.begin");
        return Signposts::begin(Signposts::history(), "history.load");
    }
    std::shared_ptr<Signposts::IntervalState> state;
};

} // namespace

Task<void> HistoryLaunchLoad::loadClipboardHistory() {
    const HistoryLoadSignpost signpost;
    std::weak_ptr<bool> alive = host_.lifetime();
    if (historyLoadInFlight_) {
        auto waiter = std::make_shared<HistoryWriteLink>();
        historyLoadWaiters_.push_back(waiter);
        HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(waiter);
        co_await waiting;
        if (!alive.lock()) co_return;
        if (isHistoryLoaded_ || !historyIndexAwaitsKey_ || !host_.keyAvailable()) co_return;
        Task<void> again = loadClipboardHistory();
        co_await std::move(again);
        co_return;
    }
    historyLoadInFlight_ = true;
    // The read starts after every history file write queued before it. With none
    // queued it starts at once, before other work that waits on main.
    if (!host_.historyFileWritesIdle()) {
        Task<void> queuedWrites = host_.afterQueuedHistoryFileWrites();
        co_await std::move(queuedWrites);
    }
    co_await resumeOn(host_.mainExecutor());
    if (!alive.lock()) co_return;
    auto endLoad = [this] {
        historyLoadInFlight_ = false;
        auto waiters = std::move(historyLoadWaiters_);
        historyLoadWaiters_.clear();
        for (auto& waiter : waiters) waiter->finish();
    };
    if (host_.testingMode()) {
        std::optional<UnreadableIndexOutcome> outcome;
        if (auto index = getHistoryFileURL())
            outcome = quarantineUnreadableHistoryIndex(*index, host_.now(), host_.indexOpener());
        if (outcome && outcome->disposition == UnreadableIndexDisposition::failed) {
            logger_.error("Could not move the unreadable history index aside; left it in place");
            markHistoryLeftUnread(false);
            host_.removal().leaveRecentlyDeletedToTheBuildThatWroteIt();
            logger_.info("Skipping clipboard history load — ad-hoc/test build cannot decrypt prior sessions");
            endLoad();
            co_return;
        }
        if (outcome && outcome->disposition == UnreadableIndexDisposition::removedEmpty)
            host_.auditIndexDisposition("removedEmpty", {});
        if (outcome && outcome->disposition == UnreadableIndexDisposition::quarantined) {
            const std::string name = outcome->destination->filename().string();
            logger_.info("This build cannot decrypt the existing history index; moved it to {} rather than deleting "
                         "it. Rename it back to history.json to restore it in a signed build.",
                         {pub(name)});
            host_.auditIndexDisposition("quarantined", name);
        }
        markHistoryLoaded();
        host_.removal().leaveRecentlyDeletedToTheBuildThatWroteIt();
        logger_.info("Skipping clipboard history load — ad-hoc/test build cannot decrypt prior sessions");
        endLoad();
        co_return;
    }
    if (!isHistoryLoaded_) isLoadingHistory.set(true);
    LaunchReadInputs inputs = launchReadInputs();
    bool wasCutOver = inputs.wasCutOver;
    Task<HistoryLoadResult> reading = readLaunchHistory(std::move(inputs));
    HistoryLoadResult result = co_await std::move(reading);
    co_await resumeOn(host_.mainExecutor());
    if (!alive.lock()) co_return;
    if (result.leavesIndexUnread && !result.indexAwaitsKey && result.storeFailure) {
        Task<bool> handling = host_.handleUnreadableHistoryStore(result.storeFailure);
        const bool readAgain = co_await std::move(handling);
        co_await resumeOn(host_.mainExecutor());
        if (!alive.lock()) co_return;
        if (readAgain) {
            inputs = launchReadInputs();
            wasCutOver = inputs.wasCutOver;
            Task<HistoryLoadResult> rereading = readLaunchHistory(std::move(inputs));
            result = co_await std::move(rereading);
            co_await resumeOn(host_.mainExecutor());
            if (!alive.lock()) co_return;
        }
    }
    if (!result.leavesIndexUnread) {
        if (!host_.raiseDamagedStoreSetAside(result.recovery.rows) && host_.showsHistoryStoreUnavailable()) {
            logger_.notice("history.sqlite opens again; the stored history is loaded and copies are saved");
            host_.clearHistoryStoreAttention();
        }
    }
    Task<void> completing = completeLaunchLoad(std::move(result), wasCutOver);
    co_await std::move(completing);
    co_await resumeOn(host_.mainExecutor());
    if (!alive.lock()) co_return;
    endLoad();
}

Task<HistoryLoadResult> HistoryLaunchLoad::readLaunchHistory(LaunchReadInputs inputs) {
    if (!inputs.store) {
        logger_.error("history.sqlite could not be opened; the history is left unread (CLIP-1607)");
        HistoryLoadResult unread = HistoryLoadResult::leftUnread(false);
        unread.storeFailure = host_.lastHistoryStoreOpenFailure();
        co_return unread;
    }
    const bool available = host_.keyAvailable();
    Executor& background = host_.background() != nullptr ? *host_.background() : host_.mainExecutor();
    if (!available) {
        logger_.error("The history key is not available; history.sqlite is left in place, unread");
        co_return HistoryLoadResult::leftUnread(true);
    }
    std::weak_ptr<bool> alive = host_.lifetime();
    HistoryLaunchReader::Environment environment{
        .main = host_.mainExecutor(),
        .background = background,
        .concurrent = host_.concurrent(),
        .sliceRows = HistoryLaunchReader::defaultSliceRows,
        .open = host_.envelopeOpener(),
        .rehydrate = [this](const ClipboardHistoryMetadata& row) { return host_.rehydrateHistoryRow(row); },
        .storedMetadata = host_.storedMetadata(),
        .readDrainSource = {},
        .storeWasErased = {},
        .unreadableRowsFound = {},
    };
    environment.readDrainSource = [this](const HistoryLaunchReader::Environment::StoreIDs& storeIDs,
                                         std::optional<Date> lastClearedAt) {
        return readHistoryJSONDrainSource(storeIDs, lastClearedAt);
    };
    environment.storeWasErased = [this](const std::shared_ptr<HistoryStore>& store) {
        return host_.openedDatabase() != store || host_.removal().erasuresInFlight() >= 1;
    };
    environment.unreadableRowsFound = [this, alive] {
        if (alive.lock()) host_.auditIndexDisposition("droppedUnreadableRows", {});
    };
    Task<HistoryLoadResult> reading = HistoryLaunchReader::read(std::move(environment), std::move(inputs));
    HistoryLoadResult result = co_await std::move(reading);
    // The read's working sets are freed by now: their pages go back on the
    // background queue while the main thread takes the result in.
    background.post([] { releaseFreedMemory(); });
    co_return result;
}

void HistoryLaunchLoad::installLaunchStoreRead(HistoryLoadResult& result) {
    if (host_.isHistoryStoreCutOver() || !result.storeTable) return;
    launchStoreEntries_ = result.storeTable->sharedEntries();
    // The read's table is handed over: the result does not use it again.
    auto table = std::move(result.storeTable);
    host_.installHeaderTable(std::make_unique<HeaderTableIndex>(std::move(*table)));
    host_.refreshSnippetCount();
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
    if (!result.unloadedTally || result.unloadedTally->idCount() != result.unloaded.size()) return false;
    for (const auto& failed : failedRows) {
        if (!failed.payloadFileNotFound) return false;
    }
    const UnloadedRowTally& tallied = *result.unloadedTally;
    return std::none_of(resident.begin(), resident.end(),
                        [&tallied](const std::string& id) { return tallied.contains(id); });
}

} // namespace

std::vector<VelmoraItem> HistoryLaunchLoad::mergeLaunchLoadResult(HistoryLoadResult& result) {
    std::vector<VelmoraItem> inMemory(history_.items().begin(), history_.items().end());
    std::unordered_set<std::string> resident;
    for (const auto& item : inMemory) resident.insert(item.id);
    // The read's clips are moved out: the result only tells afterwards whether it had any.
    std::vector<VelmoraItem> fresh;
    fresh.reserve(result.items.size());
    for (auto& item : result.items) {
        if (!resident.contains(item.id)) fresh.push_back(std::move(item));
    }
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
        if (auto owed = host_.removal().takeOwedHistoryErasure()) {
            auto isWiped = [&owed](bool pinned, bool authored) {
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
                    wiped.push_back(HistoryRowItems::deferredItem(row, host_.storedMetadata()));
                } else {
                    keptRows.push_back(retained.shared(i));
                }
            }
            retained = std::move(keptRows);
            tally.reset();
            std::unordered_set<std::string> wipedIDs;
            std::map<std::string, std::int64_t> versions;
            for (const auto& item : wiped) {
                wipedIDs.insert(item.id);
                auto& version = versions[item.id];
                version = std::max(version, item.syncRevision.value_or(1));
            }
            (void)host_.applyClearToHistoryHeaderTable(owed->preservePinned, wipedIDs);
            mergeConsumedTotalErasure_ = !owed->preservePinned;
            logger_.info("Applied a wipe made before the launch load merged to {} pre-launch row(s) (CLIP-920)",
                         {pub(wiped.size())});
            for (const auto& [id, version] : versions) host_.syncLedgers().recordUserDeletion(id, version);
            if (owed->payloadsErasedByWipe) wiped.clear();
        }
    }
    std::vector<VelmoraItem> merged = std::move(inMemory);
    merged.insert(merged.end(), fresh.begin(), fresh.end());
    host_.replaceClipboardItems(std::move(merged));
    if (tally) {
        history_.adoptUnloadedRows(std::move(retained), std::move(*tally));
    } else {
        host_.setUnloadedHistoryRows(std::move(retained));
    }
    // Each retained row is one the store's table holds (the drain's own rows
    // are written at the cut-over in any case).
    host_.setUnloadedRowsAreLaunchRows();
    host_.sortClipboardItems();
    host_.registerSecretsPastTheBound(fresh);
    host_.indexLoadedItemsForSearch(fresh);
    return wiped;
}

void HistoryLaunchLoad::markHistoryLoaded() {
    isHistoryLoaded_ = true;
    host_.historyBecameLoaded();
    historyIndexAwaitsKey_ = false;
    (void)host_.takeCopyConfirmedBeforeHistoryLoaded();
    hasDeferredHistoryWrite_ = false;
    cutOverToHistoryStore();
}

void HistoryLaunchLoad::markHistoryLeftUnread(bool awaitingKey) {
    host_.setHistoryIndexLeftUnread();
    historyIndexAwaitsKey_ = awaitingKey;
    if (host_.takeCopyConfirmedBeforeHistoryLoaded()) {
        host_.recordCopyOutcome(CopyOutcome::failed(CopyFailure::historyWriteFailed));
    }
    host_.auditIndexDisposition(awaitingKey ? "leftInPlaceAwaitingKey" : "failedLeftInPlace", {});
}

bool HistoryLaunchLoad::deferHistoryWriteUntilLoaded() {
    if (isHistoryLoaded_) {
        hasDeferredHistoryWrite_ = false;
        return false;
    }
    if (!hasDeferredHistoryWrite_)
        logger_.info("History write deferred until the launch history load merges (CLIP-920)");
    hasDeferredHistoryWrite_ = true;
    return true;
}

Task<void> HistoryLaunchLoad::completeLaunchLoad(HistoryLoadResult result, bool wasCutOver) {
    std::weak_ptr<bool> alive = host_.lifetime();
    installLaunchStoreRead(result);
    launchHeldStoreIDs_ = std::move(result.storeIDs);
    std::vector<VelmoraItem> wiped = mergeLaunchLoadResult(result);
    launchHeldStoreIDs_.reset();
    isLoadingHistory.set(false);
    if (result.leavesIndexUnread) {
        markHistoryLeftUnread(result.indexAwaitsKey);
    } else {
        markHistoryLoaded();
        host_.removal().loadRecentlyDeleted();
        host_.removal().recoverRecentlyDeleted();
        if (!host_.removal().runsPeriodicCleanup() && host_.removal().retentionSweepIsNeeded()) {
            host_.removal().startPeriodicCleanup();
        }
    }
    if (wasCutOver) writeDrainedRowsAfterReload(result.drain);
    if (!result.items.empty()) host_.postChange(std::nullopt);
    if (!wiped.empty()) {
        std::vector<ClipboardHistoryMetadata> rows;
        for (const auto& item : wiped) rows.push_back(ClipboardHistoryMetadata::fromItem(item));
        const auto kept = host_.removal().keepInRecentlyDeleted(rows, RecentlyDeletedRow::Reason::cleared, host_.now());
        for (const auto& item : wiped) {
            Task<bool> removing = host_.removeItemData(item.id, kept.contains(item.id));
            (void)co_await std::move(removing);
            if (!alive.lock()) co_return;
        }
    }
    Task<bool> finishing = finishHistoryJSONDrain(std::move(result.drain), host_.now());
    (void)co_await std::move(finishing);
    co_await resumeOn(host_.mainExecutor());
    if (!alive.lock()) co_return;
    Task<void> retiring = host_.removal().retireOwedHistoryErasureRecordAfterStoreWrites();
    co_await std::move(retiring);
    co_await resumeOn(host_.mainExecutor());
    if (!alive.lock()) co_return;
    auto maintain = [](Host* host, std::weak_ptr<bool> alive) -> Task<void> {
        if (!alive.lock()) co_return;
        Task<std::int64_t> backfilling = host->backfillMissingOverviews();
        (void)co_await std::move(backfilling);
        co_await resumeOn(host->mainExecutor());
        if (!alive.lock()) co_return;
        host->prewarmStoreKeywordIndexInBackground();
        host->scheduleHistoryStoreIntegrityCheck();
    };
    spawn(host_.mainExecutor(), maintain(&host_, alive));
}

void HistoryLaunchLoad::releaseFreedMemory() {
    // The launch read frees far more than it keeps (the sealed rows, the
    // read's working sets).
    handFreedMemoryBack();
}

} // namespace velmora
