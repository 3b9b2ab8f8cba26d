#pragma once

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryChange.hpp"
#include "app/history/HistoryIndexCodec.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryLoadResult.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryStoreReports.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/HistoryWriteOutcome.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipHistory;
class Clock;
class CopyOutcomes;
class EncryptionManager;
class HistoryHeaderIndex;
class HistoryOverviewBackfill;
class HistoryRemoval;
class HistoryRowStore;
class HistoryRowStoreOpener;
class HistoryStore;
class HistoryStoreSearch;
class HistoryStoreWrites;
class HistoryStoreWriter;
class SecureStorageManager;
class SecurityAuditLogger;
class StoredClipReads;
class StoredHistoryRows;
class SyncDeletionRecorder;
class ErasedClipRecord;
class UserDefaults;

// The launch load of the history and its follow-up: reading history.sqlite and
// the legacy index (with its set-aside copies), merging what was read into the
// clip list, draining the legacy index into the store and cutting over to it.
// It owns the load state (a load in flight and who waits for it, a write owed
// once loaded, the index waiting for its key, what the launch read found in the
// store) and is the HistoryLoadState the user operations read. It changes the
// clip list only through ClipHistory. It is handed the components it works
// with directly (the removal, the payload files, the sync ledgers, the store's
// writer and its recovery, the stored clips' reads, ...); only the list's
// changes the manager follows go through its Listing port. Lives on the main
// executor with that manager.
class HistoryLaunchLoad final : public HistoryLoadState,
                                public HistoryWriteReports,
                                public HistoryStoreRecovery::Load,
                                public HistoryStorePaging::WholeHistory {
public:
    using LaunchReadInputs = HistoryLaunchReadInputs;
    using HistoryJSONDrainSource = HistoryLaunchReader::DrainSource;
    enum class UnreadableIndexDisposition { quarantined, absent, removedEmpty, failed };
    struct UnreadableIndexOutcome {
        UnreadableIndexDisposition disposition = UnreadableIndexDisposition::absent;
        std::optional<std::filesystem::path> destination;
    };

    // What the launch load asks of the manager that owns the clip list: the list's
    // changes that the manager follows (the snippet count, the change notice, the
    // policy's order) and the removal of what a clip keeps outside the list.
    class Listing {
    public:
        virtual ~Listing() = default;
        virtual void refreshSnippetCount() = 0;
        virtual void postChange(HistoryChangeReason reason) = 0;
        // Installs clips whose order is not known (the policy sorts them later).
        virtual void replaceClipboardItems(std::vector<VelmoraItem> items) = 0;
        virtual void sortClipboardItems() = 0;
        // False when a file stayed on disk; never throws.
        virtual Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) = 0;
    };

    // What the launch load is handed directly: where it runs and the clock, where the
    // clear record, the item cap and the set-aside notice are kept, the key that opens
    // the index and the rows, the payload files, the sync ledgers, the removal (the owed
    // erasure, Recently Deleted and the retention sweep), the opener of history.sqlite,
    // its writer and chain of writes, the recovery of a damaged store, the stored clips'
    // reads, the copies' outcomes, the upkeep once loaded (overviews, the keyword index)
    // and where the legacy index lives. Each is built before the launch load.
    struct Collaborators {
        Executor& main;
        Clock& clock;
        UserDefaults& settings;
        EncryptionManager& encryption;
        SecureStorageManager& payloadStore;
        SyncDeletionRecorder& syncLedgers;
        // Where the load stands; the launch load alone changes it.
        HistoryLoadProgress& progress;
        HistoryRemoval& removal;
        HistoryRowStoreOpener& historyStoreOpener;
        // history.sqlite as the history holds it (the store, its header table, the cut-over) and its row writes.
        HistoryStoreWriter& storeWriter;
        HistoryStoreWrites& storeWrites;
        HistoryStoreRecovery& storeRecovery;
        StoredClipReads& clipReads;
        const StoredHistoryRows& storedRows;
        CopyOutcomes& copyOutcomes;
        HistoryOverviewBackfill& overviewBackfill;
        HistoryStoreSearch& storeSearch;
        // None: the history has no files.
        std::optional<std::filesystem::path> historyIndexURL;
        // Expires with the owner: a task that outlives it touches nothing more.
        std::weak_ptr<bool> lifetime;
        // The clips taken out of the history on purpose: no set-aside copy brings one back. Once it
        // is complete it decides alone; until then a copy set aside before the last clear brings
        // back only its pins and snippets.
        std::shared_ptr<const ErasedClipRecord> erasedClips = nullptr;
    };

    // The loading services the rest of the application provides; each may be missing.
    struct Services {
        // Whether the master key can be had now; always when absent.
        std::function<bool()> activeKeyAvailable;
        HistoryRowItems::StoredMetadata storedMetadata;
        // The sync layer's record of clips the user deleted, with their versions.
        std::function<std::map<std::string, std::int64_t>()> deletedVersions;
        // Where what became of the legacy index is audited (set aside, removed, drained, ...).
        SecurityAuditLogger* auditLogger = nullptr;
        // Where the launch read runs; the main executor when absent.
        Executor* background = nullptr;
        // Opens the launch read's header rows in parallel chunks; in line when absent.
        Executor* concurrent = nullptr;
        // Keys of this build cannot open earlier data: the index is set aside unread.
        bool testingMode = false;
    };

    // `startsLoaded`: there is no launch load to wait for (the history counts as loaded from the start).
    // The launch load sits above the store's writer, its recovery and the removal: it answers what
    // they ask of the load from its construction on.
    HistoryLaunchLoad(Listing& listing, Collaborators collaborators, Services services, ClipHistory& history,
                      bool startsLoaded);
    HistoryLaunchLoad(const HistoryLaunchLoad&) = delete;
    HistoryLaunchLoad& operator=(const HistoryLaunchLoad&) = delete;

    // How the sweep of an import a quit or a crash interrupted starts once the history is loaded;
    // the history's components set it (the import is built over the launch load).
    void setInterruptedImportSweep(std::function<Task<std::size_t>()> sweep) {
        sweepInterruptedImport_ = std::move(sweep);
    }

    Published<bool> isLoadingHistory{false};
    // Whether the history counts as loaded: read at launch, or found to have nothing left to load.
    const bool& isHistoryLoaded() const { return progress_.isHistoryLoaded; }
    // Whether the writes go to history.sqlite now (the load cut over to it); it alone sets it.
    const bool& isHistoryStoreCutOver() const { return progress_.isHistoryStoreCutOver; }
    // Whether the first write cuts over to history.sqlite (a history built without the launch
    // load); false once a cut-over has begun.
    const bool& cutsOverOnFirstWrite() const { return progress_.cutsOverOnFirstWrite; }
    bool historyIndexAwaitsKey() const { return progress_.historyIndexAwaitsKey; }
    std::optional<std::filesystem::path> getHistoryFileURL() const;

    Task<void> loadClipboardHistory() override;
    // Waits until the history is loaded and no load of it is under way, or until its load ended
    // without loading it (left unread); answers whether it is loaded. At once when either is past.
    // What changes the clip list from outside (sync) waits for it: the list is not complete before.
    Task<bool> whenHistoryLoaded();
    // Of the rows history.sqlite held when the history was last loaded, those that did not open
    // (sealed with a key the keyring does not hold, or damaged): they are in the store but not in
    // the history, so what acts on the whole history would act on a part of it.
    std::int64_t rowsLeftUnopened() const override { return rowsLeftUnopened_; }
    // The rows that did not open went with a clear or an erasure: the notice of them goes too.
    void unopenedRowsErased() override;
    // Before the whole table is read: the clips the store's launch page record
    // names (the popup's first page) are read and shown, while the history
    // does not yet count as loaded. Nothing is shown when there is no record,
    // or when it does not match the rows.
    Task<void> publishFirstPage(std::shared_ptr<HistoryStore> store);
    // Starts reading the first page on the background executor now, while main is still busy
    // making the rest of the program: the load takes what it read when it comes to the first
    // page, unless the store or the clip budget changed in between (then it reads again).
    // Nothing is read when the history is loaded already or has no store.
    void readFirstPageAhead();
    // Runs `run` on main (posted) once the launch load has shown the first page or found none to
    // show; at once when that is past or the history is loaded.
    void afterFirstPage(std::function<void()> run);
    // Whether the clips shown are only the first page, the other rows still loading.
    bool showsFirstPageOnly() const override { return !firstPageIDs_.empty() && !progress_.isHistoryLoaded; }
    // Records which clips the popup lists first, for the next launch to read
    // before the rest; only once the history is loaded and the store cut over.
    // False when nothing was recorded.
    Task<bool> writeLaunchPage(HistoryStoreEnvelope::SealFunction seal) override;
    LaunchReadInputs launchReadInputs();
    Task<HistoryLoadResult> readLaunchHistory(LaunchReadInputs inputs);
    Task<void> completeLaunchLoad(HistoryLoadResult result, bool wasCutOver);
    // Takes the store table out of the result.
    void installLaunchStoreRead(HistoryLoadResult& result);
    // Takes the unloaded rows (and their tally) out of the result.
    std::vector<VelmoraItem> mergeLaunchLoadResult(HistoryLoadResult& result);
    void markHistoryLeftUnread(bool awaitingKey);
    bool deferHistoryWriteUntilLoaded() override;

    // Legacy index, its set-aside copies and the drain into history.sqlite.
    HistoryJSONDrainSource readHistoryJSONDrainSource(const std::function<std::unordered_set<std::string>()>& storeIDs,
                                                      std::optional<Date> lastClearedAt);
    HistoryLoadResult handleUnreadableHistoryIndex(std::exception_ptr error);
    static bool indexPayloadIsEmpty(const Bytes& bytes);
    static UnreadableIndexOutcome quarantineUnreadableHistoryIndex(const std::filesystem::path& index, Date now,
                                                                   const HistoryIndexCodec::Opener& open);
    QuarantinedIndexRecovery recoverQuarantinedHistoryRows(const std::vector<std::filesystem::path>& copies,
                                                           const std::unordered_set<std::string>& liveIDs,
                                                           std::optional<Date> lastClearedAt);
    // Removes the set-aside copies of unreadable history indexes; returns how many went.
    std::int64_t removeSetAsideIndexCopies();
    SetAsideHistoryStatus setAsideHistoryStatus() const;
    // Dismisses the notice of the set-aside history (the copies stay).
    void dismissSetAsideNotice();
    std::vector<std::string> setAsideCopyNames() const;
    // Forces the file's contents to stable storage; false when it cannot.
    static bool flushToPermanentStorage(const std::filesystem::path& file);
    void writeDrainedRowsAfterReload(const HistoryJSONDrainPlan& plan);
    Task<bool> finishHistoryJSONDrain(HistoryJSONDrainPlan plan, Date now);
    void cutOverToHistoryStore();
    // Replaces the history store: the writes queued on it run, it closes, `disposeOfFiles`
    // deals with its files on the main executor, and the database that remains is opened and
    // given every clip held here.
    void replaceHistoryStore(std::function<Task<void>()> disposeOfFiles) override;
    // Hands the pages the allocator holds free back to the system.
    static Task<void> releasingFreedMemory();

    // --- HistoryWriteReports: what the store's writes tell the load -----------------------
    // A write of a loaded history cuts it over to history.sqlite when it does so on its first write.
    void historyStoreWriteAsked() override;
    bool historyLoadUnderWay() const override { return isLoadingHistory.get(); }

    // --- HistoryLoadState: what the user operations read of the load -------------------
    bool historyIndexAwaitsKey() override { return progress_.historyIndexAwaitsKey; }
    std::optional<std::set<std::string>> launchHeldStoreIDs() override;
    void noteDeferredHistoryWrite() override { (void)deferHistoryWriteUntilLoaded(); }
    void clearDeferredHistoryWrite() override { hasDeferredHistoryWrite_ = false; }
    void markHistoryLoaded() override;
    std::map<std::string, std::int64_t> storedClipVersions() override;
    void removeQuarantinedHistoryIndexes() override { (void)removeSetAsideIndexCopies(); }
    Task<HistoryErasureOutcome> eraseHistoryIndexBeforeTheMergeRuns() override;

private:
    std::shared_ptr<HistoryStore> openLaunchStore();
    // The clips held but for the copies made while loading that repeat a stored clip (which is promoted).
    std::vector<VelmoraItem> withoutCopiesOfStoredClips(std::vector<VelmoraItem> inMemory,
                                                        std::vector<VelmoraItem>& fresh,
                                                        const HistoryLoadResult& result);
    void promoteUnloadedRowsCopiedWhileLoading();
    void finishCutOverToHistoryStore();
    void removeDrainedHistoryFiles(const HistoryJSONDrainPlan& plan, std::int64_t restoredCount, Date now);

    // The launch is past its first page: those waiting for it are told.
    void passFirstPage();
    // What the read of the store's launch page found.
    struct FirstPageRead {
        // The key could not be had: nothing was read.
        bool keyMissing = false;
        // The store holds a record naming clips.
        bool recorded = false;
        // Its clips in order (at most `budget`); none when a row did not match or did not open.
        std::optional<std::vector<VelmoraItem>> items;
    };
    // Reads the record, its rows and its clips on the background executor (after the history
    // file writes queued now, when `afterQueuedWrites`).
    Task<FirstPageRead> readFirstPage(std::shared_ptr<HistoryStore> store, std::int64_t budget, bool afterQueuedWrites);
    Date now() const;
    bool keyAvailable() const;
    HistoryIndexCodec::Opener indexOpener() const;
    HistoryStoreEnvelope::OpenFunction envelopeOpener() const;
    // How many clips the launch read rehydrates, from the item cap.
    std::int64_t captureBudget() const;
    bool promoteRestoredItems() const;
    void auditIndexDisposition(const std::string& disposition, const std::optional<std::string>& destinationName);
    // Whether the unloaded rows are still those the launch read installed, shared with the table.
    bool unloadedRowsAreLaunchRows() const;
    // No load is under way, and the history is loaded or a load has ended.
    bool historyLoadSettled() const;

    Listing& listing_;
    Collaborators collaborators_;
    const Services services_;
    std::function<Task<std::size_t>()> sweepInterruptedImport_;
    // Where the load stands, read by the components below it; changed here alone.
    HistoryLoadProgress& progress_;
    HistoryStoreWriter& storeWriter_;
    Executor& main_;
    UserDefaults& settings_;
    SecureStorageManager& payloadStore_;
    SyncDeletionRecorder& syncLedgers_;
    HistoryRemoval& removal_;
    HistoryRowStoreOpener& storeOpener_;
    HistoryStoreWrites& storeWrites_;
    ClipHistory& history_;
    // The manager's log category: these lines read as the history's own.
    const Logger logger_{"ClipboardManager"};
    bool hasDeferredHistoryWrite_ = false;
    bool historyLoadInFlight_ = false;
    std::vector<std::shared_ptr<HistoryWriteLink>> historyLoadWaiters_;
    // Those waiting for the history to be loaded (whenHistoryLoaded), told when a load ends.
    std::vector<std::shared_ptr<HistoryWriteLink>> loadedWaiters_;
    // A load has run to its end at least once this launch (loaded or not).
    bool loadEnded_ = false;
    bool mergeConsumedTotalErasure_ = false;
    // The entries the launch read found in the store, until the cut-over compares them with the table.
    std::shared_ptr<const ClipHeaderTable::Entries> launchStoreEntries_;
    std::unordered_set<std::string> launchDrainWriteIDs_;
    std::optional<HeldStoreIDs> launchHeldStoreIDs_;
    std::int64_t rowsLeftUnopened_ = 0;
    // The clips the first page showed, until the whole table is merged.
    std::unordered_set<std::string> firstPageIDs_;
    // The pages the launch read freed, handed back on the background executor
    // while main merges; the load ends once they are.
    std::optional<JoinHandle<void>> launchMemoryRelease_;
    // The first page read before the load came to it, with what it was read for.
    struct FirstPageAhead {
        std::shared_ptr<HistoryStore> store;
        std::int64_t budget = 0;
        JoinHandle<FirstPageRead> read;
    };
    std::optional<FirstPageAhead> firstPageAhead_;
    bool firstPagePassed_ = false;
    std::vector<std::function<void()>> afterFirstPage_;
    // Copies made while loading that repeat a stored clip: their data goes once the merge is done.
    std::vector<std::string> copiesOfStoredClips_;
    // Unloaded rows such a copy promotes, with when it was made.
    std::vector<std::pair<std::string, Date>> unloadedPromotions_;
    // The count of the unloaded rows' changes when the launch read installed its rows; none before.
    std::optional<std::uint64_t> launchRowsChange_;
};

} // namespace velmora
