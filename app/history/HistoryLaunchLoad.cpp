#include "app/history/HistoryLaunchLoad.hpp"
#include "platform/foundation/Signposts.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/HistoryOverviewBackfill.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/history/HistoryStoreSearch.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/StoredClipReads.hpp"
#include "app/history/StoredHistoryRows.hpp"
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
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <unordered_set>

namespace velmora {

HistoryLaunchLoad::HistoryLaunchLoad(Listing& listing, Collaborators collaborators, Services services,
                                     ClipHistory& history, bool startsLoaded)
    : listing_(listing),
      collaborators_(collaborators),
      services_(std::move(services)),
      progress_(collaborators.progress),
      storeWriter_(collaborators.storeWriter),
      main_(collaborators.main),
      settings_(collaborators.settings),
      payloadStore_(collaborators.payloadStore),
      syncLedgers_(collaborators.syncLedgers),
      removal_(collaborators.removal),
      storeOpener_(collaborators.historyStoreOpener),
      storeWrites_(collaborators.storeWrites),
      history_(history) {
    progress_.isHistoryLoaded = startsLoaded;
    progress_.cutsOverOnFirstWrite = startsLoaded;
    storeWriter_.reportWritesTo(*this);
    collaborators.storeRecovery.loadThrough(*this);
    collaborators.removal.answerLoadThrough(*this);
}

Date HistoryLaunchLoad::now() const { return Date::fromTimePoint(collaborators_.clock.wallNow()); }

void HistoryLaunchLoad::afterFirstPage(std::function<void()> run) {
    if (firstPagePassed_ || progress_.isHistoryLoaded) {
        main_.post(std::move(run));
        return;
    }
    afterFirstPage_.push_back(std::move(run));
}

void HistoryLaunchLoad::passFirstPage() {
    firstPagePassed_ = true;
    auto waiting = std::move(afterFirstPage_);
    afterFirstPage_.clear();
    for (auto& run : waiting) main_.post(std::move(run));
}

bool HistoryLaunchLoad::keyAvailable() const {
    return services_.activeKeyAvailable ? services_.activeKeyAvailable() : true;
}

HistoryIndexCodec::Opener HistoryLaunchLoad::indexOpener() const {
    return [&encryption = collaborators_.encryption](const EncryptedData& envelope) {
        return encryption.decrypt(envelope);
    };
}

HistoryStoreEnvelope::OpenFunction HistoryLaunchLoad::envelopeOpener() const {
    return [&encryption = collaborators_.encryption](std::span<const std::uint8_t> blob,
                                                     std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
}

std::int64_t HistoryLaunchLoad::captureBudget() const {
    return ClipboardHistoryPolicy::captureBudget(ClipboardHistoryPolicy::maxHistoryItems(settings_));
}

bool HistoryLaunchLoad::promoteRestoredItems() const { return ClipboardHistoryPolicy::promoteRestoredItems(settings_); }

void HistoryLaunchLoad::auditIndexDisposition(const std::string& disposition,
                                              const std::optional<std::string>& destinationName) {
    if (services_.auditLogger != nullptr) services_.auditLogger->logHistoryIndexQuarantine(disposition, destinationName);
}

bool HistoryLaunchLoad::unloadedRowsAreLaunchRows() const {
    return launchRowsChange_ && *launchRowsChange_ == history_.unloadedRowsChanges();
}

// --- what the user operations read of the load --------------------------------------------

std::optional<std::set<std::string>> HistoryLaunchLoad::launchHeldStoreIDs() {
    if (!launchHeldStoreIDs_) return std::nullopt;
    const auto held = launchHeldStoreIDs_->all();
    return std::set<std::string>(held.begin(), held.end());
}

std::map<std::string, std::int64_t> HistoryLaunchLoad::storedClipVersions() { return collaborators_.storedRows.storedClipVersions(); }

Task<HistoryErasureOutcome> HistoryLaunchLoad::eraseHistoryIndexBeforeTheMergeRuns() {
    return removal_.eraseHistoryIndexBeforeTheMergeRuns();
}

std::optional<std::filesystem::path> HistoryLaunchLoad::getHistoryFileURL() const {
    if (!collaborators_.historyIndexURL) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(collaborators_.historyIndexURL->parent_path(), error);
    if (error) {
        logger_.error("Failed to prepare the injected history index directory");
        return std::nullopt;
    }
    return collaborators_.historyIndexURL;
}

std::shared_ptr<HistoryStore> HistoryLaunchLoad::openLaunchStore() {
    // Looked at before the first open makes a new, empty file where there was none or an empty one.
    if (!progress_.isHistoryLoaded && !storeWriter_.database()) {
        collaborators_.storeRecovery.noteHistoryStoreFileBeforeLaunch();
    }
    const std::shared_ptr<HistoryRowStore> store = storeWriter_.openHistoryStoreIfNeeded(false);
    return store ? store->database() : nullptr;
}

HistoryLaunchLoad::LaunchReadInputs HistoryLaunchLoad::launchReadInputs() {
    LaunchReadInputs inputs;
    inputs.store = openLaunchStore();
    inputs.wasCutOver = progress_.isHistoryStoreCutOver;
    inputs.promoteRestoredItems = promoteRestoredItems();
    if (const auto& deletedVersions = services_.deletedVersions) inputs.deletedVersions = deletedVersions();
    inputs.captureBudget = captureBudget();
    inputs.lastClearedAt = HistoryClearRecord::load(settings_);
    return inputs;
}

namespace {

// The checkpoint and flush the store's open left pending (see HistoryStoreRowWriterOpener), run
// on its queue once the launch has read the rows, so that neither the first page nor the read
// waits for them. A copy written before then has run them already. A failure leaves them
// pending for the next write.
Task<void> flushLeftByTheOpen(std::shared_ptr<HistoryStore> store, Executor& main) {
    std::exception_ptr failure;
    try {
        Task<void> flushing = store->flushPending();
        co_await std::move(flushing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store is let go on main, where its other owners let go of it.
    co_await resumeOn(main);
    if (failure) {
        Logger("ClipboardManager")
            .notice("history.sqlite's log was not checkpointed after the launch ({}); the next write tries again",
                    {pub(HistoryLoadErrors::typeName(failure))});
    }
}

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

namespace {

// Every clip id a launch read holds, restored or drained, shown or not, but for the
// store's own ids (`storeIDs`, listed where they are used).
std::unordered_set<std::string> idsTheReadHolds(const HistoryLoadResult& result) {
    std::unordered_set<std::string> ids;
    for (const auto& item : result.items) ids.insert(item.id);
    for (const auto& failure : result.failed) ids.insert(failure.row.id);
    for (const auto& row : result.recovery.rows) ids.insert(row.id);
    ids.insert(result.drain.drainedIDs.begin(), result.drain.drainedIDs.end());
    ids.insert(result.drain.blockedIDs.begin(), result.drain.blockedIDs.end());
    return ids;
}

} // namespace

Task<bool> HistoryLaunchLoad::whenHistoryLoaded() {
    std::weak_ptr<bool> alive = collaborators_.lifetime;
    while (!historyLoadSettled()) {
        // Only the list holds the link while this waits: a load that goes without finishing it
        // destroys it, and that ends this wait's chain instead of leaving it suspended for ever.
        auto waiter = std::make_shared<HistoryWriteLink>();
        HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(waiter);
        loadedWaiters_.push_back(std::move(waiter));
        co_await waiting;
        if (!alive.lock()) co_return false;
    }
    co_return progress_.isHistoryLoaded;
}

bool HistoryLaunchLoad::historyLoadSettled() const {
    if (historyLoadInFlight_) return false;
    return progress_.isHistoryLoaded || loadEnded_;
}

Task<void> HistoryLaunchLoad::loadClipboardHistory() {
    const HistoryLoadSignpost signpost;
    std::weak_ptr<bool> alive = collaborators_.lifetime;
    if (historyLoadInFlight_) {
        // Only the list holds the link while this waits: a load that goes without finishing it
        // destroys it, and that ends this wait's chain instead of leaving it suspended for ever.
        auto waiter = std::make_shared<HistoryWriteLink>();
        HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(waiter);
        historyLoadWaiters_.push_back(std::move(waiter));
        co_await waiting;
        if (!alive.lock()) co_return;
        if (progress_.isHistoryLoaded || !progress_.historyIndexAwaitsKey || !keyAvailable()) co_return;
        Task<void> again = loadClipboardHistory();
        co_await std::move(again);
        co_return;
    }
    historyLoadInFlight_ = true;
    // The read starts after every history file write queued before it. With none
    // queued it starts at once, before other work that waits on main.
    if (!storeWriter_.historyFileWritesIdle()) {
        Task<void> queuedWrites = storeWriter_.afterQueuedHistoryFileWrites();
        co_await std::move(queuedWrites);
    }
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    auto endLoad = [this] {
        passFirstPage();
        collaborators_.storeRecovery.launchLoadEnded();
        historyLoadInFlight_ = false;
        auto waiters = std::move(historyLoadWaiters_);
        historyLoadWaiters_.clear();
        for (auto& waiter : waiters) waiter->finish();
        loadEnded_ = true;
        auto loadedWaiters = std::move(loadedWaiters_);
        loadedWaiters_.clear();
        for (auto& waiter : loadedWaiters) waiter->finish();
    };
    if (services_.testingMode) {
        std::optional<UnreadableIndexOutcome> outcome;
        if (auto index = getHistoryFileURL())
            outcome = quarantineUnreadableHistoryIndex(*index, now(), indexOpener());
        if (outcome && outcome->disposition == UnreadableIndexDisposition::failed) {
            logger_.error("Could not move the unreadable history index aside; left it in place");
            markHistoryLeftUnread(false);
            removal_.leaveRecentlyDeletedToTheBuildThatWroteIt();
            logger_.info("Skipping clipboard history load — ad-hoc/test build cannot decrypt prior sessions");
            endLoad();
            co_return;
        }
        if (outcome && outcome->disposition == UnreadableIndexDisposition::removedEmpty)
            auditIndexDisposition("removedEmpty", {});
        if (outcome && outcome->disposition == UnreadableIndexDisposition::quarantined) {
            const std::string name = outcome->destination->filename().string();
            logger_.info("This build cannot decrypt the existing history index; moved it to {} rather than deleting "
                         "it. Rename it back to history.json to restore it in a signed build.",
                         {pub(name)});
            auditIndexDisposition("quarantined", name);
        }
        markHistoryLoaded();
        removal_.leaveRecentlyDeletedToTheBuildThatWroteIt();
        logger_.info("Skipping clipboard history load — ad-hoc/test build cannot decrypt prior sessions");
        endLoad();
        co_return;
    }
    if (!progress_.isHistoryLoaded) isLoadingHistory.set(true);
    LaunchReadInputs inputs = launchReadInputs();
    std::shared_ptr<HistoryStore> readStore = inputs.store;
    if (!progress_.isHistoryLoaded && inputs.store) {
        Task<void> firstPage = publishFirstPage(inputs.store);
        co_await std::move(firstPage);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
    }
    passFirstPage();
    bool wasCutOver = inputs.wasCutOver;
    Task<HistoryLoadResult> reading = readLaunchHistory(std::move(inputs));
    HistoryLoadResult result = co_await std::move(reading);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    // A repair or a rebuild made the store anew: the launch reads it again, from its new inputs.
    auto readAgainFromTheStore = [&] {
        inputs = launchReadInputs();
        readStore = inputs.store;
        wasCutOver = inputs.wasCutOver;
        return readLaunchHistory(std::move(inputs));
    };
    if (result.leavesIndexUnread && !result.indexAwaitsKey && result.storeFailure) {
        Task<bool> handling = collaborators_.storeRecovery.handleUnreadableHistoryStore(result.storeFailure);
        const bool readAgain = co_await std::move(handling);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
        if (readAgain) {
            Task<HistoryLoadResult> rereading = readAgainFromTheStore();
            result = co_await std::move(rereading);
            co_await resumeOn(main_);
            if (!alive.lock()) co_return;
        }
    }
    if (!result.leavesIndexUnread && result.storeIDs) {
        // Payload files beside a history.sqlite that lacks their rows (missing, emptied, an
        // older copy): the rows come back from them. The clips held already (the first page,
        // copies made while the history loads or while it was unavailable) have their own rows
        // to come.
        std::unordered_set<std::string> held = idsTheReadHolds(result);
        for (const auto& item : history_.items()) held.insert(item.id);
        for (std::size_t i = 0; i < history_.unloadedRows().size(); ++i) held.insert(history_.unloadedRows()[i].id);
        Task<bool> rebuilding = collaborators_.storeRecovery.rebuildEmptiedHistoryStore(
            std::move(held), result.storeIDs, result.drain.indexURL.has_value());
        const bool readAgain = co_await std::move(rebuilding);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
        if (readAgain) {
            Task<HistoryLoadResult> rereading = readAgainFromTheStore();
            result = co_await std::move(rereading);
            co_await resumeOn(main_);
            if (!alive.lock()) co_return;
        }
    }
    if (!result.leavesIndexUnread) {
        HistoryStoreRecovery& recovery = collaborators_.storeRecovery;
        if (!recovery.raiseDamagedStoreSetAside(result.recovery.rows) && recovery.showsHistoryStoreUnavailable()) {
            logger_.notice("history.sqlite opens again; the stored history is loaded and copies are saved");
            recovery.clearHistoryStoreAttention();
        }
        // Rows that did not open are kept, not shown: without a word the popup would
        // call a history it cannot open empty.
        if (result.storeIDs && !result.storeIDs->unopened.empty()) {
            recovery.raiseClipsThatDoNotOpen(static_cast<std::int64_t>(result.storeIDs->unopened.size()));
        }
        // Rows whose payload files are gone are kept, and shown as unavailable: the user is
        // told their content is missing rather than finding out at a paste that does nothing.
        // Those of the window did not rebuild; those beyond it the check of the payload folder
        // found without their files, when it read the folder.
        std::vector<std::string> withoutContent;
        std::unordered_set<std::string> counted;
        const auto lacksItsContent = [&withoutContent, &counted](std::string id) {
            if (counted.insert(id).second) withoutContent.push_back(std::move(id));
        };
        for (const auto& failure : result.failed) {
            if (HistoryLoadErrors::isPayloadMissing(failure.error)) lacksItsContent(failure.row.id);
        }
        for (std::string& id : recovery.takeRowsFoundWithoutTheirFiles()) {
            if (!history_.holdsLoaded(id)) lacksItsContent(std::move(id));
        }
        history_.noteWithoutContent(withoutContent);
        recovery.raiseClipsWithoutContent(static_cast<std::int64_t>(withoutContent.size()));
    }
    // The read's working sets and those of the checks after it (the payload folder against the
    // store's rows) are freed by now: their pages go back on the background queue while the main
    // thread takes the result in. The load is not over until they have: the loaded program is
    // measured without them.
    launchMemoryRelease_ = spawn(services_.background != nullptr ? *services_.background : main_, releasingFreedMemory());
    Task<void> completing = completeLaunchLoad(std::move(result), wasCutOver);
    co_await std::move(completing);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    if (readStore && storeWriter_.database() == readStore) spawn(main_, flushLeftByTheOpen(std::move(readStore), main_));
    if (launchMemoryRelease_) {
        JoinHandle<void> releasing = std::move(*launchMemoryRelease_);
        launchMemoryRelease_.reset();
        co_await releasing;
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
    }
    endLoad();
}

Task<HistoryLoadResult> HistoryLaunchLoad::readLaunchHistory(LaunchReadInputs inputs) {
    if (!inputs.store) {
        logger_.error("history.sqlite could not be opened; the history is left unread (CLIP-1607)");
        HistoryLoadResult unread = HistoryLoadResult::leftUnread(false);
        unread.storeFailure = collaborators_.storeRecovery.lastHistoryStoreOpenFailure();
        co_return unread;
    }
    const bool available = keyAvailable();
    Executor& background = services_.background != nullptr ? *services_.background : main_;
    if (!available) {
        logger_.error("The history key is not available; history.sqlite is left in place, unread");
        co_return HistoryLoadResult::leftUnread(true);
    }
    std::weak_ptr<bool> alive = collaborators_.lifetime;
    // The first page's clips are held: the merge keeps them, so the read leaves their payloads be.
    inputs.heldClipIDs = firstPageIDs_;
    HistoryLaunchReader::Environment environment{
        .main = main_,
        .background = background,
        .concurrent = services_.concurrent,
        .sliceRows = HistoryLaunchReader::defaultSliceRows,
        .open = envelopeOpener(),
        .rehydrate = [this](const ClipboardHistoryMetadata& row) { return collaborators_.clipReads.rehydrateHistoryRow(row); },
        .storedMetadata = services_.storedMetadata,
        .readDrainSource = {},
        .storeWasErased = {},
        .unreadableRowsFound = {},
    };
    environment.readDrainSource = [this](const HistoryLaunchReader::Environment::StoreIDs& storeIDs,
                                         std::optional<Date> lastClearedAt) {
        return readHistoryJSONDrainSource(storeIDs, lastClearedAt);
    };
    environment.storeWasErased = [this](const std::shared_ptr<HistoryStore>& store) {
        return storeWriter_.database() != store || removal_.erasuresInFlight() >= 1;
    };
    environment.unreadableRowsFound = [this, alive] {
        if (alive.lock()) auditIndexDisposition("droppedUnreadableRows", {});
    };
    Task<HistoryLoadResult> reading = HistoryLaunchReader::read(std::move(environment), std::move(inputs));
    HistoryLoadResult result = co_await std::move(reading);
    co_return result;
}

void HistoryLaunchLoad::installLaunchStoreRead(HistoryLoadResult& result) {
    if (progress_.isHistoryStoreCutOver || !result.storeTable) return;
    launchStoreEntries_ = result.storeTable->sharedEntries();
    // The read's table is handed over: the result does not use it again.
    auto table = std::move(result.storeTable);
    storeWriter_.installHeaderTable(std::make_unique<HeaderTableIndex>(std::move(*table)));
    listing_.refreshSnippetCount();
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
    // The first page's clips still held are the read's own (or newer, changed
    // since); those no longer held were removed while the rest loaded, and
    // stay removed.
    std::vector<std::string> toIndex;
    std::unordered_set<std::string> removedWhileFilling;
    if (!result.leavesIndexUnread) {
        for (const auto& item : inMemory) {
            if (firstPageIDs_.contains(item.id)) toIndex.push_back(item.id);
        }
        for (const auto& id : firstPageIDs_) {
            if (!resident.contains(id)) removedWhileFilling.insert(id);
        }
        firstPageIDs_.clear();
    }
    // The read's clips are moved out: the result only tells afterwards whether it had any.
    std::vector<VelmoraItem> fresh;
    fresh.reserve(result.items.size());
    for (auto& item : result.items) {
        if (!resident.contains(item.id) && !removedWhileFilling.contains(item.id)) fresh.push_back(std::move(item));
    }
    for (const auto& item : fresh) resident.insert(item.id);
    if (!result.leavesIndexUnread) inMemory = withoutCopiesOfStoredClips(std::move(inMemory), fresh, result);
    if (!removedWhileFilling.empty()) {
        // Their rows leave the table: the cut-over deletes from the store what the table no longer holds.
        storeWriter_.headerTable().remove(removedWhileFilling);
        resident.insert(removedWhileFilling.begin(), removedWhileFilling.end());
    }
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
        if (auto owed = removal_.takeOwedHistoryErasure()) {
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
                    wiped.push_back(HistoryRowItems::deferredItem(row, services_.storedMetadata));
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
            (void)storeWriter_.applyClearToHistoryHeaderTable(owed->preservePinned, wipedIDs);
            mergeConsumedTotalErasure_ = !owed->preservePinned;
            logger_.info("Applied a wipe made before the launch load merged to {} pre-launch row(s) (CLIP-920)",
                         {pub(wiped.size())});
            for (const auto& [id, version] : versions) syncLedgers_.recordUserDeletion(id, version);
            if (owed->payloadsErasedByWipe) wiped.clear();
        }
    }
    // The first page's clips are indexed with the rest, now that the whole table is in: by id,
    // each read from the list in its turn, rather than from a second copy of every clip.
    toIndex.reserve(toIndex.size() + fresh.size());
    for (const auto& item : fresh) toIndex.push_back(item.id);
    std::vector<VelmoraItem> merged = std::move(inMemory);
    merged.insert(merged.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    fresh.clear();
    listing_.replaceClipboardItems(std::move(merged));
    if (tally) {
        history_.adoptUnloadedRows(std::move(retained), std::move(*tally));
    } else {
        history_.setUnloadedRows(std::move(retained));
    }
    promoteUnloadedRowsCopiedWhileLoading();
    // Each retained row is one the store's table holds (the drain's own rows
    // are written at the cut-over in any case).
    launchRowsChange_ = history_.unloadedRowsChanges();
    listing_.sortClipboardItems();
    collaborators_.clipReads.registerSecretsPastTheBound(toIndex);
    collaborators_.clipReads.indexLoadedItemsForSearch(std::move(toIndex));
    return wiped;
}

std::vector<VelmoraItem> HistoryLaunchLoad::withoutCopiesOfStoredClips(std::vector<VelmoraItem> inMemory,
                                                                       std::vector<VelmoraItem>& fresh,
                                                                       const HistoryLoadResult& result) {
    // A copy made before the table was whole was checked against the clips held
    // then only: one that repeats a stored clip is taken back, and the stored
    // clip promoted, as the copy would have done had the table been whole.
    std::unordered_map<std::string, std::size_t> freshByChecksum;
    std::vector<VelmoraItem> kept;
    kept.reserve(inMemory.size());
    for (auto& item : inMemory) {
        const bool capturedWhileLoading = !storeWriter_.headerTable().contains(item.id) &&
                                          !launchDrainWriteIDs_.contains(item.id) && !item.isPinned &&
                                          !item.isAuthored();
        if (!capturedWhileLoading) {
            kept.push_back(std::move(item));
            continue;
        }
        if (freshByChecksum.empty() && !fresh.empty()) {
            for (std::size_t i = 0; i < fresh.size(); ++i) freshByChecksum.emplace(fresh[i].checksum, i);
        }
        const Date copiedAt = item.timestamp;
        std::optional<std::string> stored;
        if (const auto twin = freshByChecksum.find(item.checksum); twin != freshByChecksum.end()) {
            VelmoraItem& promoted = fresh[twin->second];
            const ClipboardHistoryMetadata row =
                ClipboardHistoryMetadata::fromItem(promoted).withPromotedAccess(copiedAt);
            promoted.accessCount = row.accessCount;
            promoted.lastAccessed = row.lastAccessed;
            promoted.syncRevision = row.syncRevision;
            promoted.contentModifiedAt = copiedAt;
            stored = promoted.id;
        } else {
            const PackedText packed(item.checksum);
            for (const auto& row : result.unloaded) {
                if (row.checksum == packed) {
                    stored = row.id;
                    unloadedPromotions_.emplace_back(row.id, copiedAt);
                    break;
                }
            }
        }
        if (!stored) {
            kept.push_back(std::move(item));
            continue;
        }
        logger_.info("A copy made while the history loaded repeats stored clip {}: promoted it instead of keeping a "
                     "duplicate",
                     {priv(*stored)});
        copiesOfStoredClips_.push_back(item.id);
    }
    return kept;
}

void HistoryLaunchLoad::promoteUnloadedRowsCopiedWhileLoading() {
    for (const auto& [id, copiedAt] : unloadedPromotions_) {
        const auto position = history_.unloadedIndexOf(id);
        if (!position) continue;
        history_.replaceUnloadedRow(*position, history_.unloadedRows()[*position].withPromotedAccess(copiedAt));
        // Written at the cut-over, with the rows it must write.
        launchDrainWriteIDs_.insert(id);
    }
    unloadedPromotions_.clear();
}

void HistoryLaunchLoad::markHistoryLoaded() {
    progress_.isHistoryLoaded = true;
    passFirstPage();
    if (sweepInterruptedImport_) spawn(main_, sweepInterruptedImport_());
    progress_.historyIndexAwaitsKey = false;
    (void)collaborators_.copyOutcomes.takeCopyConfirmedBeforeHistoryLoaded();
    hasDeferredHistoryWrite_ = false;
    cutOverToHistoryStore();
}

void HistoryLaunchLoad::markHistoryLeftUnread(bool awaitingKey) {
    storeWriter_.setHistoryIndexLeftUnread();
    progress_.historyIndexAwaitsKey = awaitingKey;
    if (collaborators_.copyOutcomes.takeCopyConfirmedBeforeHistoryLoaded()) {
        collaborators_.copyOutcomes.recordCopyOutcome(CopyOutcome::failed(CopyFailure::historyWriteFailed));
    }
    auditIndexDisposition(awaitingKey ? "leftInPlaceAwaitingKey" : "failedLeftInPlace", {});
}

void HistoryLaunchLoad::historyStoreWriteAsked() {
    if (progress_.cutsOverOnFirstWrite && progress_.isHistoryLoaded && !progress_.isHistoryStoreCutOver) {
        cutOverToHistoryStore();
    }
}

bool HistoryLaunchLoad::deferHistoryWriteUntilLoaded() {
    if (progress_.isHistoryLoaded) {
        hasDeferredHistoryWrite_ = false;
        return false;
    }
    if (!hasDeferredHistoryWrite_)
        logger_.info("History write deferred until the launch history load merges (CLIP-920)");
    hasDeferredHistoryWrite_ = true;
    return true;
}

Task<void> HistoryLaunchLoad::completeLaunchLoad(HistoryLoadResult result, bool wasCutOver) {
    std::weak_ptr<bool> alive = collaborators_.lifetime;
    // The tally of the unloaded rows was counted beside the checks after the read.
    Task<void> tallying = HistoryLaunchReader::takeTally(result);
    co_await std::move(tallying);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    installLaunchStoreRead(result);
    launchHeldStoreIDs_ = std::move(result.storeIDs);
    if (!result.leavesIndexUnread) {
        rowsLeftUnopened_ = launchHeldStoreIDs_ ? static_cast<std::int64_t>(launchHeldStoreIDs_->unopened.size()) : 0;
    }
    std::vector<VelmoraItem> wiped = mergeLaunchLoadResult(result);
    launchHeldStoreIDs_.reset();
    isLoadingHistory.set(false);
    if (result.leavesIndexUnread) {
        markHistoryLeftUnread(result.indexAwaitsKey);
    } else {
        markHistoryLoaded();
        removal_.loadRecentlyDeleted();
        removal_.recoverRecentlyDeleted();
        if (!removal_.runsPeriodicCleanup() && removal_.retentionSweepIsNeeded()) {
            removal_.startPeriodicCleanup();
        }
    }
    if (wasCutOver) writeDrainedRowsAfterReload(result.drain);
    if (!result.items.empty() || result.heldInWindow > 0) listing_.postChange(HistoryChangeReason::unstated);
    if (!wiped.empty()) {
        std::vector<ClipboardHistoryMetadata> rows;
        for (const auto& item : wiped) rows.push_back(ClipboardHistoryMetadata::fromItem(item));
        const auto kept = removal_.keepInRecentlyDeleted(rows, RecentlyDeletedRow::Reason::cleared, now());
        for (const auto& item : wiped) {
            Task<bool> removing = listing_.removeItemData(item.id, kept.contains(item.id));
            (void)co_await std::move(removing);
            if (!alive.lock()) co_return;
        }
    }
    const std::vector<std::string> copies = std::move(copiesOfStoredClips_);
    copiesOfStoredClips_.clear();
    for (const auto& id : copies) {
        Task<bool> removing = listing_.removeItemData(id, false);
        (void)co_await std::move(removing);
        if (!alive.lock()) co_return;
    }
    Task<bool> finishing = finishHistoryJSONDrain(std::move(result.drain), now());
    (void)co_await std::move(finishing);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    Task<void> retiring = removal_.retireOwedHistoryErasureRecordAfterStoreWrites();
    co_await std::move(retiring);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return;
    // The upkeep after a load: overviews for rows that have none, then the store's keyword
    // index, and the store's integrity checked once the launch has settled.
    auto maintain = [](Collaborators* with, Executor* main, std::weak_ptr<bool> alive) -> Task<void> {
        if (!alive.lock()) co_return;
        Task<std::int64_t> backfilling = with->overviewBackfill.backfillMissingOverviews(nullptr);
        (void)co_await std::move(backfilling);
        co_await resumeOn(*main);
        if (!alive.lock()) co_return;
        with->storeSearch.prewarmStoreKeywordIndexInBackground();
        with->storeRecovery.scheduleHistoryStoreIntegrityCheck();
    };
    spawn(main_, maintain(&collaborators_, &main_, alive));
}

void HistoryLaunchLoad::unopenedRowsErased() {
    rowsLeftUnopened_ = 0;
    collaborators_.storeRecovery.noteClipsThatDoNotOpenErased();
}

Task<void> HistoryLaunchLoad::releasingFreedMemory() {
    // The launch read frees far more than it keeps (the sealed rows, the
    // read's working sets).
    handFreedMemoryBack();
    co_return;
}

} // namespace velmora
