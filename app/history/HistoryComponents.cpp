#include "app/history/HistoryComponents.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipboardManagerHosts.hpp"
#include "app/history/CopyOutcomeRoad.hpp"
#include "app/history/HistoryNotices.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <string_view>

namespace velmora {

namespace {

// Both classes declare this text on their own, and the check keeps the two equal: changing one
// alone stops the build. The string_view wrapping makes it compare characters, where two plain
// char pointers would compare addresses.
static_assert(std::string_view(HistoryPaste::clipboardOperationRefused) ==
              std::string_view(CopyOutcomes::clipboardOperationRefused));

// Recently Deleted's file sits beside the legacy history index.
std::optional<std::filesystem::path> recentlyDeletedFileBeside(const std::optional<std::filesystem::path>& index) {
    // No index path means a history without files, and the bin is then given no path at all rather
    // than one in the working directory.
    if (!index) return std::nullopt;
    // The index's own file name is dropped and only its folder is used: for an index at
    // data/index.json, parent_path gives data, and the bin's file lands directly in it.
    return index->parent_path() / RecentlyDeletedFile::fileName;
}

// history.sqlite sits beside the legacy history index.
std::optional<std::filesystem::path> historyStoreBeside(const std::optional<std::filesystem::path>& index) {
    // The empty path goes on to the store writer, which passes its storeURL to the recovery and
    // the paging, so this one test decides for the store's components whether there is a database
    // file.
    if (!index) return std::nullopt;
    // An index at data/index.json gives data/history.sqlite. Renaming the index leaves the
    // database where it is, but moving the index to another folder moves the place where the
    // database is looked for.
    return index->parent_path() / "history.sqlite";
}

// Null when the history has no files, so whoever holds the journal tests it before use, as the
// constructor does below. It is shared rather than owned by one part: the store recovery and the
// import filing get the same object, and copyPayloadJournal() hands it out too.
std::shared_ptr<CopyPayloadJournal> copyJournalBeside(const std::optional<std::filesystem::path>& index) {
    if (!index) return nullptr;
    return std::make_shared<CopyPayloadJournal>(CopyPayloadJournal::pathIn(index->parent_path()));
}

// The record keeps a callback that asks the payload storage whether a clip's payload is still
// stored. The callback holds `payloads` by reference, so the storage manager must outlive the
// record, and the record is shared and can be held past the history's end. Null when there are no
// files, as for the copy journal.
std::shared_ptr<ErasedClipRecord> erasedClipsBeside(const std::optional<std::filesystem::path>& index,
                                                    SecureStorageManager& payloads) {
    if (!index) return nullptr;
    return std::make_shared<ErasedClipRecord>(ErasedClipRecord::pathIn(index->parent_path()),
                                              [&payloads](const std::string& id) { return payloads.payloadIsStored(id); });
}

// Where pastes go when the history was given no road: each is logged as dropped.
class UnconnectedPaste final : public PasteRequester, public PasteFeedback {
public:
    // The route is written to the log, so a paste that went nowhere can be traced to what asked
    // for it. Nothing is queued, and a road connected later does not receive it.
    void requestPaste(PasteRoute route) override {
        logger_.error("No paste road: the paste asked for by {} was dropped", {pub(std::string(rawValue(route)))});
    }
    // Does nothing and leaves no log line, unlike the other two calls: the lost paste already has
    // its own entry.
    void playFailureHaptic() override {}
    void postFailedConfirmation() override { logger_.error("No paste road: a failed paste was not reported"); }

private:
    const Logger logger_{"HistoryComponents"};
};

// Where the copies' outcomes go when the history was given no listener: nobody hears them.
class UnheardCopyOutcomes final : public CopyOutcomeListener {
public:
    void copyOutcomeRecorded(const CopyOutcomeRecord&) override {}
    void copyFailureAcknowledged() override {}
    void copiesHeldBack(double) override {}
    void copiesNotSaved(CopyFailure) override {}
    void clipboardWriteRefused(const std::string&) override {}
    void clipRestoreUnread(const std::string&) override {}
};

// Returns a reference in both cases, so the copy outcomes and the copy-back call their listener
// without a null test. It is called twice while the components are built, and both calls reach the
// same listener. It reads operations_, which therefore has to be declared before the components
// that use it.
CopyOutcomeListener& copyOutcomeListener(const HistoryComponents::OperationServices& operations) {
    // Static, so the references handed out stay valid however long a component keeps them. All
    // histories in the process can share the one object because it holds no state.
    static UnheardCopyOutcomes unheard;
    if (operations.copyOutcomeListener != nullptr) return *operations.copyOutcomeListener;
    return unheard;
}

UnconnectedPaste& unconnectedPaste() {
    static UnconnectedPaste paste;
    return paste;
}

} // namespace

// Members are built in the order the class declares them, whatever the order written here, so a
// new component must be declared after everything it takes by reference. The loading and operation
// services are moved out of `inputs` first; later entries must read loading_ and operations_,
// since the moved-from originals may be empty. Lambdas over manager_ or olderClips_ capture `this`
// because those members do not exist yet when the lambda is made: the bin, the writer and the
// paging may store such a callback in their constructors but must not call it there.
HistoryComponents::HistoryComponents(Inputs inputs)
    : loading_(std::move(inputs.loading)),
      operations_(std::move(inputs.operations)),
      historyIndexURL_(inputs.historyIndexURL),
      copyJournal_(copyJournalBeside(inputs.historyIndexURL)),
      erasedClips_(erasedClipsBeside(inputs.historyIndexURL, inputs.storageManager)),
      history_([this] { manager_.unloadedRowsReplaced(); }),
      recentlyDeletedBin_({inputs.main, inputs.historyWriteQueue, inputs.encryptionManager, inputs.storageManager,
                           recentlyDeletedFileBeside(inputs.historyIndexURL), [this] { return history_.liveIDs(); },
                           [this](RecentlyDeletedRow::Reason reason) {
                               // Only removals made by the item limit are passed on to the
                               // manager. For any other reason the callback returns without
                               // telling anyone.
                               if (reason == RecentlyDeletedRow::Reason::itemLimit) {
                                   manager_.itemLimitRemovalsWereNotKept();
                               }
                           }}),
      storeWriter_({inputs.main, inputs.historyWriteQueue, inputs.historyStoreOpener,
                    historyStoreBeside(inputs.historyIndexURL), std::move(inputs.historyHeaderTable), history_,
                    loadProgress_, erasures_, alive_,
                    [this] { return manager_.promoteRestoredItemsSetting(); },
                    [this] { manager_.refreshSnippetCount(); }, loading_.currentKeyMaterial, erasedClips_}),
      storeRecovery_(storeWriter_,
                     {inputs.main, inputs.historyWriteQueue, inputs.clock, inputs.settings, inputs.notificationCenter,
                      inputs.encryptionManager, inputs.storageManager, history_, storeWriter_.writes(), loadProgress_,
                      erasures_, recentlyDeletedBin_, storeWriter_.storeURL(), loading_.activeKeyAvailable,
                      loading_.deletedVersions, loading_.auditLogger, loading_.background, copyJournal_,
                      erasedClips_}),
      copyOutcomes_({inputs.clock, copyOutcomeListener(operations_), loadProgress_.isHistoryLoaded}),
      clipReads_({inputs.main, inputs.encryptionManager, inputs.storageManager, inputs.searchIndex, history_,
                  loading_.makePreview, loading_.storedMetadata, loading_.registerSecret, loading_.background}),
      storePaging_(storeWriter_, [this] { return manager_.historyPolicy(); },
                   {inputs.main, history_, loadProgress_, inputs.encryptionManager, storeWriter_.vaultLockCounter(),
                    loading_.storedMetadata, loading_.registerSecret, storeWriter_.storeURL(), loading_.background}),
      storedRows_({inputs.encryptionManager, inputs.storageManager, historyIndexURL_, loading_.activeKeyAvailable,
                   loading_.deletedVersions}),
      rewrites_({inputs.main, inputs.historyWriteQueue, inputs.encryptionManager, inputs.storageManager,
                 operations_.background}),
      manager_({.main = inputs.main,
                .clock = inputs.clock,
                .settings = inputs.settings,
                .notificationCenter = inputs.notificationCenter,
                .searchIndex = inputs.searchIndex,
                .companions = inputs.companions,
                .lifetime = alive_,
                .history = history_,
                .load = loadProgress_,
                .storeWriter = storeWriter_,
                .storeRecovery = storeRecovery_,
                .storePaging = storePaging_,
                .recentlyDeletedBin = recentlyDeletedBin_,
                .copyOutcomes = copyOutcomes_,
                .onRapidMultiCopyBurst = std::move(inputs.onRapidMultiCopyBurst),
                .makePreview = operations_.makePreview,
                .clipMetadata = operations_.clipMetadata,
                .operationAudit = operations_.audit}),
      managerHosts_(std::make_unique<ClipboardManager::Hosts>(manager_)),
      copyBack_(history_, managerHosts_->copyBack,
                {inputs.main, inputs.clock, inputs.settings, copyOutcomeListener(operations_), inputs.encryptionManager,
                 inputs.storageManager, operations_.clipboard, operations_.makeSecretClipboardClearer,
                 operations_.imageEncoder, operations_.background}),
      removal_(managerHosts_->removal,
               {inputs.main, inputs.clock, inputs.settings, inputs.notificationCenter, alive_, erasures_, history_, storeWriter_,
                loadProgress_, storePaging_, storedRows_, clipReads_, copyBack_, copyOutcomes_, recentlyDeletedBin_,
                inputs.storageManager, inputs.encryptionManager, inputs.searchIndex, inputs.companions,
                inputs.syncLedgers, inputs.historyIndexURL},
               {.loadState = operations_.loadState,
                .operationAudit = operations_.audit,
                .auditLogger = loading_.auditLogger,
                .pasteStack = operations_.pasteStack,
                .storedMetadata = loading_.storedMetadata,
                .recordEvictions = loading_.recordEvictions,
                .cancelAllRecognitions = operations_.cancelAllRecognitions,
                .userName = operations_.userName,
                .restoreReadObserver = operations_.restoreReadObserver,
                .clearSearchIndex = operations_.clearSearchIndex,
                .removeCategoryData = operations_.removeCategoryData,
                .clearOriginDeviceNames = operations_.clearOriginDeviceNames}),
      overviewBackfill_(storeWriter_,
                        {inputs.main, inputs.encryptionManager, history_, clipReads_, storeWriter_.vaultLockCounter(),
                         [this] { olderClips_.refreshOlderClipsLoadable(); }, loading_.currentKeyMaterial,
                         loading_.holdsSecret}),
      olderClips_(managerHosts_->clipList,
                  {inputs.main, history_, clipReads_, loadProgress_, storeWriter_, inputs.settings, overviewBackfill_,
                   storeWriter_.vaultLockCounter(), loading_.storedMetadata, loading_.background}),
      storeSearch_({inputs.main, history_, storePaging_, storeWriter_, [this] { return manager_.historyPolicy(); },
                    loading_.background}),
      launchLoad_(managerHosts_->clipList,
                  {inputs.main, inputs.clock, inputs.settings, inputs.encryptionManager, inputs.storageManager,
                   inputs.syncLedgers, loadProgress_, removal_, inputs.historyStoreOpener, storeWriter_,
                   storeWriter_.writes(), storeRecovery_, clipReads_, storedRows_, copyOutcomes_, overviewBackfill_,
                   storeSearch_, inputs.historyIndexURL, alive_, erasedClips_},
                  {loading_.activeKeyAvailable, loading_.storedMetadata, loading_.deletedVersions,
                   loading_.auditLogger, loading_.background, loading_.concurrent, loading_.testingMode},
                  history_, !inputs.shouldLoadHistory),
      storageReview_({inputs.settings, inputs.storageManager, history_, recentlyDeletedBin_, storePaging_,
                      operations_.background,
                      operations_.loadState != nullptr ? operations_.loadState : &launchLoad_,
                      [this] { manager_.refreshHistoryLimitNotice(); }}),
      annotations_(history_, rewrites_, managerHosts_->clipList, storeWriter_, copyBack_),
      recognizedText_(history_, rewrites_, managerHosts_->clipList, storeWriter_, copyBack_,
                      inputs.storageManager),
      snippets_(history_, rewrites_, managerHosts_->clipList, storeWriter_, copyBack_, managerHosts_->snippets,
                {inputs.main, inputs.clock, inputs.searchIndex, operations_.clipMetadata, operations_.audit,
                 operations_.editDeviceID, operations_.firstMatchingContentRuleLabel}),
      paste_(history_, copyBack_,
             {inputs.main, inputs.notificationCenter, copyOutcomes_.rateLimiter(),
              [this] { return manager_.historyPolicy(); }, operations_.pasteRequester, operations_.pasteFeedback,
              operations_.pasteStack, loading_.storedMetadata}),
      importFiling_(managerHosts_->importFiling,
                    {inputs.main, inputs.historyWriteQueue, inputs.storageManager, history_, storeWriter_.writes(),
                     launchLoad_, removal_, copyJournal_}),
      syncIngest_({managerHosts_->syncIngest, managerHosts_->syncIngest},
                  {inputs.main, inputs.encryptionManager, inputs.storageManager, removal_, storeWriter_, rewrites_,
                   copyBack_, snippets_, importFiling_},
                  history_, std::move(inputs.syncIngest)) {
    // An instance built without the launch load counts as loaded from the start and cuts
    // over to the history database on its first write (the launch load is told so above).
    storeWriter_.headerTable().setPromoteRestoredItems(manager_.promoteRestoredItemsSetting());
    // Clips that leave the list are kept in Recently Deleted and their data removed by the removal.
    manager_.removeClipsThrough(removal_);
    // A quit stops an import at its next batch and waits for the batches under way before it saves.
    storeWriter_.setImportStopAtQuit([this] { return importFiling_.stopImportsForQuit(); });
    // While the launch shows only its first page, what pages the whole history waits for the rest.
    storePaging_.waitForTheWholeHistoryThrough(launchLoad_);
    // Once the history is loaded, an import a quit or a crash interrupted is swept.
    launchLoad_.setInterruptedImportSweep([this] { return importFiling_.sweepInterruptedImport(); });
    // An import's listed batches file their categories and announce their change through the ingest.
    importFiling_.reportListingsTo(syncIngest_);
    // Weak, so the observer does not itself keep the flag alive: once the destructor resets
    // alive_, a lock() here can fail and `this` is left alone.
    std::weak_ptr<bool> alive = alive_;
    // The token goes into the member declared last, which is destroyed first, so the observation
    // is given up while the components are still there. `main` is bound to the executor itself and
    // not to the `inputs` parameter, which is gone when the constructor returns.
    vaultLockObservation_ = inputs.notificationCenter.addObserver(
        HistoryNotices::vaultDidLock,
        [this, alive, &main = inputs.main, counter = storeWriter_.vaultLockCounter()](const Notification&) {
            // Counted at once on whichever thread announced the lock, before any wait for the main
            // executor. The paging, the overview backfill and the older clips were given the
            // writer's counter as well, so work under way can notice the lock without waiting for
            // vaultLocked().
            counter->increment();
            // The keyword index of the loaded clips is dropped, and those built from the store before the lock.
            ScaleEnvelopeProbe::clearKeywordIndex();
            // The writer is touched on the main executor only. A lock announced there reaches it
            // within this call; one announced from another thread raises the counter now and
            // reaches the writer when the posted block gets its turn.
            if (Executor::current() == &main) {
                // The test holds for the call that follows because the history is also destroyed
                // on the main executor, so it cannot go between the two.
                if (alive.lock()) storeWriter_.vaultLocked();
            } else {
                // The flag is tested inside the posted block and not before posting, since the
                // history may go while the block waits in the queue. The block carries its own
                // copy of the weak pointer for that.
                main.post([this, alive] {
                    if (alive.lock()) storeWriter_.vaultLocked();
                });
            }
        });
    // The same setting was passed, negated, to the launch load above, so both sides agree that the
    // history counts as loaded. The two must change together.
    if (!inputs.shouldLoadHistory) {
        removal_.leaveRecentlyDeletedToTheBuildThatWroteIt();
        // Loaded from the start: no launch judges the payload folder, so no settled copy is kept in mind.
        if (copyJournal_) copyJournal_->historyLoaded();
    }
}

// Member destructors run after this body, and alive_, declared first, would be the last of them to
// go. Resetting it here makes a block that checks the flag stop before the first component is
// destroyed.
HistoryComponents::~HistoryComponents() { alive_.reset(); }

PasteRequester& HistoryComponents::pasteRequester() {
    if (operations_.pasteRequester != nullptr) return *operations_.pasteRequester;
    return unconnectedPaste();
}

PasteFeedback& HistoryComponents::pasteFeedback() {
    if (operations_.pasteFeedback != nullptr) return *operations_.pasteFeedback;
    return unconnectedPaste();
}

} // namespace velmora
