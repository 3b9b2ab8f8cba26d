#pragma once

#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryStoreReports.hpp"
#include "app/history/HistoryStoreWrites.hpp"
#include "app/history/HistoryWriteCounts.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/HistoryWriteOutcome.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "app/search/VaultLockCounter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipHistory;
class ErasedClipRecord;
struct ErasureCounts;
class Executor;
class HistoryRowStoreOpener;
class HistoryStore;

// How the history's changes reach history.sqlite: the store held open, the
// header table of its rows, the one serial chain of row writes and what has
// not landed yet, the cut-over or replacement of the store while it runs, and
// the saves that wait for the writes (durable saves, the quit's hold). Lives on
// the main executor; every write resumes there after each wait.
//
// A row is written only while the write gate is open: the store was activated
// for mutations, the history is loaded, no total clear or erasure runs and no
// cut-over is under way. A write that could not run stays pending (unsaved or
// undeleted) until a later save retries it.
//
// It knows no other component of the history: it reads where the load stands and the
// erasures under way from records built before it, and tells what happens to the store
// through its two ports (HistoryStoreReports, which the store's recovery answers, and
// HistoryWriteReports, which the launch load answers and so decides the cut-over itself).
class HistoryStoreWriter {
public:
    struct Collaborators {
        Executor& main;
        // The serial queue of the history's own files: a row deletion waits for the file writes queued before it.
        Executor& historyWriteQueue;
        HistoryRowStoreOpener& opener;
        // history.sqlite; none when the history has no files.
        std::optional<std::filesystem::path> storeURL;
        std::unique_ptr<HistoryHeaderIndex> headerTable;
        ClipHistory& history;
        // Whether the history is loaded and its writes go to history.sqlite (the launch load sets it).
        const HistoryLoadProgress& load;
        // The clears and erasures under way: writes wait while one is.
        const ErasureCounts& erasures;
        // Expires with the history: work that resumes after it is gone stops there.
        std::weak_ptr<bool> lifetime;
        // Whether a restored clip goes to the top ("PromoteRestoredItems").
        std::function<bool()> promoteRestoredItems;
        // Told after every change of the header table or of its lock (the snippet count follows it).
        std::function<void()> headerTableChanged;
        // The master key that seals the launch page at the quit; unsealed when absent.
        std::function<KeyMaterial()> currentKeyMaterial;
        // The record of the clips taken out of the history on purpose; none: nothing is named.
        std::shared_ptr<ErasedClipRecord> erasedClips = nullptr;
    };

    explicit HistoryStoreWriter(Collaborators collaborators);
    HistoryStoreWriter(const HistoryStoreWriter&) = delete;
    HistoryStoreWriter& operator=(const HistoryStoreWriter&) = delete;

    // Where what happens to the store is told (the store's recovery attaches itself), and what
    // the writes ask of the load (the launch load attaches itself). Until one is attached its
    // reports go nowhere: no retry is due, nothing holds a save back, no load is waited for.
    void reportStoreTo(HistoryStoreReports& reports) { storeReports_ = &reports; }
    void reportWritesTo(HistoryWriteReports& reports) { writeReports_ = &reports; }

    // --- the store and its header table -------------------------------------------------
    const std::optional<std::filesystem::path>& storeURL() const { return storeURL_; }
    // Opens history.sqlite when none is held (a failure goes to the recovery); none when it cannot.
    std::shared_ptr<HistoryRowStore> openHistoryStoreIfNeeded(bool activateForMutations);
    const std::shared_ptr<HistoryRowStore>& store() const { return store_; }
    std::shared_ptr<HistoryStore> database() const;
    // Takes the store held now; none is held after.
    std::shared_ptr<HistoryRowStore> detachStore();
    void activate() { activated_ = true; }
    // The gate without opening the store: whether a write started now would run.
    bool takesWrites() const;
    // The gate, opening the store when it is open otherwise.
    bool writeGateOpen();
    // Whether work begun on `store` may still change it and the header table: the history is
    // loaded, no clear or erasure runs, `store` is still the one held and the vault did not lock.
    bool stillWritesTo(const std::shared_ptr<HistoryRowStore>& store) const;
    // The cut-over or replacement of history.sqlite while it runs; none otherwise.
    std::shared_ptr<HistoryWriteLink>& cutOverTask() { return cutOverTask_; }
    const std::shared_ptr<HistoryWriteLink>& cutOverTask() const { return cutOverTask_; }
    HistoryHeaderIndex& headerTable() { return *headerTable_; }
    const HistoryHeaderIndex& headerTable() const { return *headerTable_; }
    void installHeaderTable(std::unique_ptr<HistoryHeaderIndex> table) { headerTable_ = std::move(table); }
    bool isHeaderTableLocked() const { return headerTableLocked_; }
    // Tells of a change made to the header table (the snippet count follows it).
    void headerTableChanged() const;
    // Puts a row that has landed as `landed` into the header table, unless the vault is locked.
    void noteLandedRow(const ClipboardHistoryMetadata& row, const HistoryRowWrite& landed);
    // Clears the header table's rows (all, or the unpinned ones with `additional`); the ids cleared.
    std::unordered_set<std::string> applyClearToHistoryHeaderTable(bool preservePinned,
                                                                   const std::unordered_set<std::string>& additional);
    // Whether a row of `id` is held: a loaded clip, an unloaded row or a header row.
    bool holdsHistoryRowInMemory(const std::string& id) const;

    // --- row writes -------------------------------------------------------------------
    void recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview, const std::vector<VelmoraItem>& evicted);
    void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row, std::optional<VelmoraItem> overviewOf,
                                   const std::unordered_set<std::string>& evictedIDs);
    void recordHistoryStoreDelete(const std::unordered_set<std::string>& ids, bool clearAll);
    // Names the clips in the record of erased clips before their rows go: the record is written
    // on the history write queue, which every row deletion and the store's removal wait for.
    // recordHistoryStoreDelete and the evictions of an upsert name theirs; a clear or an erasure
    // that removes the whole store names its clips here first.
    void nameErasedClips(const std::unordered_set<std::string>& ids);
    // Starts again the writes of the rows that have not landed.
    void retryPendingHistoryStoreWrites();
    Task<void> flushPendingHistoryStoreWrites();
    // Resumes once the history's file writes queued so far have run.
    Task<void> afterQueuedHistoryFileWrites();
    bool historyFileWritesIdle() const;
    // Retries the pending writes and waits for them: written when none of `covering` (or none at all) is pending.
    Task<HistoryWriteOutcome> saveClipboardHistoryViaStoreDurably(std::optional<std::unordered_set<std::string>> covering);
    // A durable save of the history: held back until the load is in, after a cut-over under way.
    Task<HistoryWriteOutcome> saveClipboardHistoryDurably(std::optional<std::unordered_set<std::string>> covering);
    // Starts the background save: retries the store writes that have not landed.
    void saveClipboardHistoryAsync();
    // Holds a quit until the queued writes have landed, or until no write has ended for
    // `timeout` (a stuck write); false when there is nothing to wait for (reply is then never
    // called). `progressed` is called at each `timeout` in which writes still ended, when the
    // quit waits on. An import under way is stopped first (see setImportStopAtQuit) and its
    // batches being filed are waited for.
    bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply,
                                        std::function<void()> progressed = {});
    // How a quit stops the history's imports: called once the quit is asked, it stops them
    // beginning another batch, and the task it answers ends once the batches under way have
    // landed (or been given up). The history's components set it.
    void setImportStopAtQuit(std::function<Task<void>()> stop) { stopImportsAtQuit_ = std::move(stop); }
    // How long the history stays unchanged before the record of the popup's first page is written again.
    static constexpr std::chrono::seconds launchPageQuietPeriod{2};
    // Writes the record of the popup's first page once the history has stayed unchanged for
    // `launchPageQuietPeriod` and the writes queued meanwhile have landed, unless the store
    // still holds one: the launch after a crash shows the first page too. Called when the load
    // has cut over and whenever a write of the store removes the record.
    void scheduleLaunchPageWrite();
    // Detaches the store, lets its writes end, closes it and removes its files.
    Task<void> removeHistoryStoreForTotalErasure();

    // --- what others read of the writes --------------------------------------------------
    HistoryStoreWrites& writes() { return writes_; }
    const HistoryStoreWrites& writes() const { return writes_; }
    const HistoryWriteCounts& historyWriteCounts() const { return writeCounts_; }
    bool historyIndexLeftUnread() const { return historyIndexLeftUnread_; }
    // The legacy index was left unread (its key is missing): saves are held back until it is read.
    void setHistoryIndexLeftUnread() { historyIndexLeftUnread_ = true; }
    // Shared with the builders of the search's keyword indexes of the store.
    const std::shared_ptr<VaultLockCounter>& vaultLockCounter() const { return vaultLocksSeen_; }
    std::int64_t vaultLocksSeen() const { return vaultLocksSeen_->value(); }
    // The vault locked: the header table is emptied and stays locked until the store is opened again.
    void vaultLocked();

private:
    Task<void> runUpsert(std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryRowStore> store,
                         ClipboardHistoryMetadata row, std::optional<VelmoraItem> overviewOf,
                         std::unordered_set<std::string> evictedIDs, std::int64_t locksSeen, bool promote,
                         bool afterRecord);
    Task<void> runDelete(std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryRowStore> store,
                         std::unordered_set<std::string> ids, bool clearAll);
    bool isHistoryLoaded() const;
    bool isCutOver() const;
    // Seals the launch page with the current master key; none without a key function.
    HistoryStoreEnvelope::SealFunction launchPageSeal() const;
    static Task<void> writeLaunchPageWhenQuiet(HistoryStoreWriter* writer, std::weak_ptr<bool> alive);
    // Tells the load that a write is asked (it cuts the history over on its first write).
    void reportWriteAsked();
    void reportWriteFailure(const std::exception_ptr& failure);
    Task<bool> writeLaunchPageRecord(HistoryStoreEnvelope::SealFunction seal);

    Executor& main_;
    Executor& historyWriteQueue_;
    HistoryRowStoreOpener& opener_;
    const std::optional<std::filesystem::path> storeURL_;
    ClipHistory& history_;
    const HistoryLoadProgress& load_;
    const ErasureCounts& erasures_;
    HistoryStoreReports* storeReports_ = nullptr;
    HistoryWriteReports* writeReports_ = nullptr;
    const std::weak_ptr<bool> lifetime_;
    const std::function<bool()> promoteRestoredItems_;
    const std::function<void()> headerTableChanged_;
    const std::function<KeyMaterial()> currentKeyMaterial_;
    const std::shared_ptr<ErasedClipRecord> erasedClips_;
    std::function<Task<void>()> stopImportsAtQuit_;
    // The history's lines, under its own category.
    const Logger logger_{"ClipboardManager"};

    std::unique_ptr<HistoryHeaderIndex> headerTable_;
    std::shared_ptr<HistoryRowStore> store_;
    bool activated_ = false;
    bool headerTableLocked_ = false;
    bool historyIndexLeftUnread_ = false;
    std::shared_ptr<HistoryWriteLink> cutOverTask_;
    // The write chain, the rows that have not landed and the sync snapshot.
    HistoryStoreWrites writes_;
    HistoryWriteCounts writeCounts_;
    std::shared_ptr<VaultLockCounter> vaultLocksSeen_ = std::make_shared<VaultLockCounter>();
    // The changes asked to rewrite the launch page so far, and whether a rewrite waits for quiet.
    std::uint64_t launchPageChanges_ = 0;
    bool launchPageWriteScheduled_ = false;
};

} // namespace velmora
