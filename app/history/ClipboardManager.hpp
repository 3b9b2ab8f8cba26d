#pragma once

#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/history/ClipAnnotations.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipRewriteLane.hpp"
#include "app/history/ClipSecretRules.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryErasureOutcome.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryInsertResult.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadResult.hpp"
#include "app/history/HistoryOlderClips.hpp"
#include "app/history/HistoryOverviewBackfill.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryPaste.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistorySnippets.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryStoreSearch.hpp"
#include "app/history/HistoryStorageReview.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistorySyncIngest.hpp"
#include "app/history/HistoryWriteCounts.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/HistoryWriteOutcome.hpp"
#include "app/history/LoadedClipChanges.hpp"
#include "app/history/HistoryImportFiling.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/PendingHistoryErasure.hpp"
#include "app/history/SlotPasteOutcome.hpp"
#include "app/history/StoredClipReads.hpp"
#include "app/history/StoredHistoryRows.hpp"
#include "app/security/privacy/SecretClipboardClearer.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "app/history/RapidMultiCopyTracker.hpp"
#include "app/history/RecognizedTextStore.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "app/history/RecentlyDeletedState.hpp"
#include "app/model/ClipboardContent.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/OCRResult.hpp"
#include "app/search/ClipListRevision.hpp"
#include "app/search/VaultLockCounter.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/ClipEditRecord.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/ClipboardSyncPayload.hpp"
#include "app/history/SyncEvictedCaptureTimes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipMetadataTable;
class ClipboardWriteRelay;
class EncryptionManager;
class NotificationCenter;
class SecurityAuditLogger;
class UnlockScopedKeywordIndex;
class SecureStorageManager;
class UserDefaults;
struct SyncBlobMetadata;

// The one owner of the clipboard history. All of its state lives on the main
// executor and every operation runs there (asynchronous ones resume there after
// each wait), except the sync snapshot and the vault-lock counter, each behind
// its own lock. Changes to one clip are queued for the history database through
// one serial chain of writes, in the order they were requested.
//
// Collaborators that other parts of the application provide come in through
// the Dependencies record: the payload store, the history database, the header
// table, the search index, the clip's companions (text recognition, paste
// stack, popup caches, categories) and the sync ledgers, with the services of
// the launch load, the user operations and the sync ingest. All of them are
// given at construction and kept for the manager's life; the clipboard, which
// exists only once the capture does, is reached through a ClipboardWriteRelay.
//
// Components behind the facade own their own state: the clip list and the
// unloaded rows (ClipHistory), taking in what sync brings (HistorySyncIngest),
// the launch load and its state (HistoryLaunchLoad), clearing, erasure,
// retention and Recently Deleted (HistoryRemoval, over the RecentlyDeletedBin).
// Each component owns the state it changes (the launch load the loaded flag,
// the removal the clears and erasures under way) and is handed the
// collaborators it uses directly; it reaches the manager only through a few
// small ports of its own (HistoryRemoval::History, HistoryLaunchLoad::Listing,
// HistorySyncIngest::Reads, ...), which the manager fills in with a few small
// adapters; none of them includes this header.
class ClipboardManager {
    // Lets tasks and queued blocks find out whether the manager still exists.
    // Declared first: the components keep it to check the same.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The manager as the components reach it, through their ports
    // (ClipboardManager+*Host.cpp); built before the components, which keep
    // references to it.
    class RemovalHost;
    class SyncIngestHost;
    static std::shared_ptr<RemovalHost> makeRemovalHost(ClipboardManager& manager);
    static HistoryRemoval::History& removalHistory(RemovalHost& host);
    static std::shared_ptr<SyncIngestHost> makeSyncIngestHost(ClipboardManager& manager);
    static HistorySyncIngest::Ports syncIngestPorts(SyncIngestHost& host);
    std::shared_ptr<RemovalHost> removalHost_;
    std::shared_ptr<SyncIngestHost> syncIngestHost_;
    // The clip list's follow-up, for the launch load, the older clips' load and the
    // components that rewrite a loaded clip (ClipboardManager+ClipListHost.cpp).
    class ClipListHost;
    static std::shared_ptr<ClipListHost> makeClipListHost(ClipboardManager& manager);
    static HistoryLaunchLoad::Listing& launchLoadListing(ClipListHost& host);
    static HistoryOlderClips::History& olderClipsHistory(ClipListHost& host);
    static LoadedClipChanges& clipChanges(ClipListHost& host);
    std::shared_ptr<ClipListHost> clipListHost_;

    // Declared first: the references below (`clipboardItemsRevision`, `recentlyDeletedRows`) refer
    // to them.
    ClipHistory history_;
    // How the changes reach history.sqlite, with the store, its header table and the write chain.
    HistoryStoreWriter storeWriter_;
    HistorySyncIngest syncIngest_;
    HistoryLaunchLoad launchLoad_;
    HistoryRemoval removal_;
    RecentlyDeletedBin recentlyDeletedBin_;
    CopyOutcomes copyOutcomes_;

public:
    using HistoryWriteOutcome = velmora::HistoryWriteOutcome;

    using SyncHistoryStoreSnapshot = HistoryStoreWrites::SyncSnapshot;

    using InsertResult = HistoryInsertResult;

    // Services the launch load and the read side reach through; all optional.
    struct LoadingCollaborators {
        // Whether the master key can be had now (loading it once when never tried).
        std::function<bool()> activeKeyAvailable;
        // The capture preview maker; a plain text preview when absent.
        HistoryRowItems::PreviewMaker makePreview;
        // The in-memory metadata held for a clip id.
        HistoryRowItems::StoredMetadata storedMetadata;
        HistoryRowItems::SecretRegistrar registerSecret;
        SecurityAuditLogger* auditLogger = nullptr;
        // The sync layer's record of clips the user deleted, with their versions.
        std::function<std::map<std::string, std::int64_t>()> deletedVersions;
        // Ids evicted by retention, for the sync eviction ledger.
        std::function<void(const std::vector<std::string>&)> recordEvictions;
        // Where the launch read and batch reads run; the main executor when absent.
        Executor* background = nullptr;
        // Opens the launch read's header rows in parallel chunks (a thread pool); in line when absent.
        Executor* concurrent = nullptr;
        // Keys of this build cannot open earlier data: the index is set aside unread.
        bool testingMode = false;
        // The master key that seals backfilled overviews, and whether a clip holds a secret.
        std::function<KeyMaterial()> currentKeyMaterial;
        std::function<bool(const VelmoraItem&)> holdsSecret;
    };

    // What the user operations need from the rest of the application. Each
    // one may be missing; the operation then does without it, except the
    // erasure hooks (clearSearchIndex, removeCategoryData,
    // clearOriginDeviceNames): a missing one is replaced by a stand-in that
    // logs once that it is unavailable and fails, so every clear or erasure
    // that needed it reports the step as failed.
    struct OperationServices {
        // Where copy-backs are written and who is told of each write; with none,
        // or nothing attached to it yet, a copy-back does nothing.
        ClipboardWriteRelay* clipboard = nullptr;
        // The clearer of a concealed write; by default one over the manager's settings.
        std::function<std::unique_ptr<SecretClipboardClearer>(Pasteboard&)> makeSecretClipboardClearer;
        PasteRequester* pasteRequester = nullptr;
        PasteFeedback* pasteFeedback = nullptr;
        PasteStackSource* pasteStack = nullptr;
        PasteboardImageEncoder* imageEncoder = nullptr;
        HistoryOperationAudit* audit = nullptr;
        HistoryLoadState* loadState = nullptr;
        // The keychain manager's clip-metadata table, where new and edited
        // clips put their metadata. None: the shared keychain manager's table
        // (KeychainClipMetadataTable::shared()).
        ClipMetadataTable* clipMetadata = nullptr;
        // The list preview of a payload; by default the capture's preview without image measuring.
        std::function<ClipboardPreview(const ClipboardData&)> makePreview;
        // This computer's id for edit records.
        std::function<std::string()> editDeviceID;
        // The label of the first content rule (other than "Other") matching an
        // edited text of this size from this application, or none.
        std::function<std::optional<std::string>(const std::string& text, std::int64_t payloadSize,
                                                  const std::optional<std::string>& sourceApplication)>
            firstMatchingContentRuleLabel;
        // Empties the search index; throws when it could not.
        std::function<Task<void>()> clearSearchIndex;
        std::function<void()> cancelAllRecognitions;
        // Removes the category rules and the category store's files; throws when it could not.
        std::function<void()> removeCategoryData;
        // Forgets the names of the user's other computers; throws when it could not.
        std::function<void()> clearOriginDeviceNames;
        std::function<std::string()> userName;
        // Awaited once by a restore from Recently Deleted after its payload reads.
        std::function<Task<void>()> restoreReadObserver;
        // Where the storage review scans the payload folder; the main executor when none.
        Executor* background = nullptr;
    };

    struct Dependencies {
        Executor& main;
        // The serial queue of the history's own files (Recently Deleted among them).
        Executor& historyWriteQueue;
        Clock& clock;
        UserDefaults& settings;
        NotificationCenter& notificationCenter;
        EncryptionManager& encryptionManager;
        SecureStorageManager& storageManager;
        HistoryRowStoreOpener& historyStoreOpener;
        std::unique_ptr<HistoryHeaderIndex> historyHeaderTable;
        HistorySearchIndex& searchIndex;
        ClipCompanions& companions;
        SyncDeletionRecorder& syncLedgers;
        // Where the legacy history index lives; its folder holds history.sqlite
        // and recently-deleted.json. None: the history has no files.
        std::optional<std::filesystem::path> historyIndexURL;
        bool shouldLoadHistory = false;
        // Told when capture kept three different clips within 30 s (the multi-clip tip).
        // Empty in testing mode: new clips are then not watched for bursts.
        std::function<void()> onRapidMultiCopyBurst = {};
        // What the launch load, the user operations and the sync ingest reach through.
        LoadingCollaborators loading = {};
        OperationServices operations = {};
        HistorySyncIngest::Services syncIngest = {};
    };

    explicit ClipboardManager(Dependencies dependencies);
    ~ClipboardManager();
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;


    // --- state ------------------------------------------------------------------------
    // The clip list and the unloaded rows; every reader goes through it.
    const ClipHistory& history() const { return history_; }
    // The loaded clips in policy order.
    using ClipList = ClipHistory::ClipList;
    const ClipList& clipboardItems() const { return history_.items(); }
    const HistoryRowList& unloadedHistoryRows() const { return history_.unloadedRows(); }
    // Raised on every change of unloadedHistoryRows, for observers.
    Published<std::uint64_t> unloadedHistoryRowsRevision{0};
    // Expires when the manager goes: lets work that outlives a caller's wait (a view's
    // subscription, a task) see whether the manager is still there.
    std::weak_ptr<bool> lifetime() const { return alive_; }
    void setUnloadedHistoryRows(HistoryRowList rows) { history_.setUnloadedRows(std::move(rows)); }
    // Installs the loaded clips, in policy order: the last step of a history load.
    void adoptLoadedItems(std::vector<VelmoraItem> items);
    // Raised on every change of clipboardItems, for observers (the history's revision).
    Published<std::uint64_t>& clipboardItemsRevision;
    // The revision of clipboardItems for the search's caches (a ClipListRevision).
    std::uint64_t clipListRevision() const { return history_.listRevision(); }
    Published<std::int64_t> snippetCount{0};
    Published<std::optional<ClipboardHistoryPolicy::HistoryLimitNotice>> historyLimitNotice{std::nullopt};
    // The Recently Deleted bin's rows (the bin owns them).
    Published<std::vector<RecentlyDeletedRow>>& recentlyDeletedRows;

    // A damaged or refused history.sqlite and its notice (HistoryStoreRecovery): callers ask it directly.
    HistoryStoreRecovery& storeRecovery() { return storeRecovery_; }
    const HistoryStoreRecovery& storeRecovery() const { return storeRecovery_; }

    const HistoryHeaderIndex& historyHeaderTable() const { return storeWriter_.headerTable(); }
    RecentlyDeletedState recentlyDeletedState() const { return recentlyDeletedBin_.state(); }
    const std::optional<std::string>& lastCopiedItemID() const { return lastCopiedItemID_; }
    // Recent captures, for spotting bursts of different copies.
    const RapidMultiCopyTracker& rapidMultiCopyTracker() const { return rapidMultiCopyTracker_; }
    SyncHistoryStoreSnapshot syncHistoryStoreState() const { return storeWriter_.writes().syncSnapshot(); }
    const std::shared_ptr<VaultLockCounter>& vaultLockCounter() const { return storeWriter_.vaultLockCounter(); }

    // Settings mirrors, read live from the settings store.
    std::int64_t maxHistoryItems() const;
    bool promoteRestoredItemsSetting() const;
    ClipboardHistoryPolicy historyPolicy() const;

    // --- core --------------------------------------------------------------------------
    void refreshSnippetCount();
    void recordLastCopiedItem(const std::string& id) { lastCopiedItemID_ = id; }
    bool holdsCapturedItem(const std::string& id) const;
    std::vector<VelmoraItem> pinnedItems() const;
    void bumpSyncRevision(std::int64_t index);
    std::int64_t countableStorageBytes() const;
    // The same figure worked out from scratch by the history policy.
    std::int64_t countableStorageBytesRecounted() const;
    void refreshHistoryLimitNotice();
    void acknowledgeHistoryLimitNotice();
    void openStorageSettingsFromHistoryLimitNotice();

    // --- copy outcomes and limits ---------------------------------------------------
    // The copies' outcomes, the unseen failure and the rate limits (CopyOutcomes): callers ask it directly.
    CopyOutcomes& copyOutcomes() { return copyOutcomes_; }
    const CopyOutcomes& copyOutcomes() const { return copyOutcomes_; }

    // --- history --------------------------------------------------------------------------
    static ClipboardHistoryMetadata historyMetadata(const VelmoraItem& item);
    InsertResult insertIntoHistory(const VelmoraItem& item);
    // The same for a clip whose row has already landed in history.sqlite as
    // `landed`: no row write is queued for it.
    InsertResult insertIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed);
    std::optional<std::string> duplicateItemID(const ClipboardData& data,
                                               const std::optional<std::string>& contentHash) const;
    std::optional<VelmoraItem> mostRecentCapture() const;
    bool shouldIgnoreClipboardData(const ClipboardData& data);
    // The writer's saves (HistoryStoreWriter), as the callers of the whole history ask them.
    Task<HistoryWriteOutcome> saveClipboardHistoryDurably(std::optional<std::unordered_set<std::string>> covering) {
        return storeWriter_.saveClipboardHistoryDurably(std::move(covering));
    }
    void saveClipboardHistoryAsync() { storeWriter_.saveClipboardHistoryAsync(); }
    // Inserts a new capture, saves it durably, removes what the item cap evicted,
    // posts the change and records the copy's outcome from the save.
    Task<HistoryWriteOutcome> finalizeClipboardItemProcessing(VelmoraItem item);
    void noteRestore(const VelmoraItem& item);
    void sortClipboardItems();
    void togglePin(const VelmoraItem& item);
    void restorePin(const std::string& id, bool isPinned, std::optional<Date> pinnedAt);
    void promoteExistingItem(const std::string& id);

    // --- history store -----------------------------------------------------------------
    // The store, its header table, the row writes and the saves that wait for them (HistoryStoreWriter).
    HistoryStoreWriter& storeWriter() { return storeWriter_; }
    const HistoryStoreWriter& storeWriter() const { return storeWriter_; }
    const std::optional<std::filesystem::path>& getHistoryStoreURL() const { return storeWriter_.storeURL(); }
    void recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview, const std::vector<VelmoraItem>& evicted) {
        storeWriter_.recordHistoryStoreUpsert(item, bumpOverview, evicted);
    }
    void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row, std::optional<VelmoraItem> overviewOf,
                                   const std::unordered_set<std::string>& evictedIDs) {
        storeWriter_.enqueueHistoryStoreUpsert(row, std::move(overviewOf), evictedIDs);
    }
    Task<void> flushPendingHistoryStoreWrites() { return storeWriter_.flushPendingHistoryStoreWrites(); }
    bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply) {
        return storeWriter_.holdQuitUntilHistoryWritesLand(timeout, std::move(reply));
    }

private:
    void postChange(const std::optional<std::string>& reason);
    // The removal's (HistoryRemoval::removeItemData), for the launch load's host.
    Task<bool> removeItemData(std::string id, bool kept) { return removal_.removeItemData(std::move(id), kept); }
    Date now() const;
    bool isOnMain() const;
    InsertResult insertIntoHistory(const VelmoraItem& item, std::optional<HistoryRowWrite> landed);
    // Sets a loaded clip's pin state and time, marks it for sync, queues its row,
    // saves and re-sorts: the common part of a pin toggle and a pin restore.
    void applyPinState(std::int64_t index, bool isPinned, std::optional<Date> pinnedAt);
    std::unordered_set<std::string> liveIDs() const;
    std::vector<RecentlyDeletedRow> countableRecentlyDeletedRows() const;

    Executor& main_;
    Executor& historyWriteQueue_;
    Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& notificationCenter_;
    EncryptionManager& encryptionManager_;
    SecureStorageManager& storageManager_;
    HistorySearchIndex& searchIndex_;
    ClipCompanions& companions_;
    SyncDeletionRecorder& syncLedgers_;
    std::optional<std::filesystem::path> historyIndexURL_;
    const Logger logger_{"ClipboardManager"};

    // The history's unloaded rows changed: the snippet count follows.
    void unloadedRowsReplaced();
    std::optional<std::string> lastCopiedItemID_;
    RapidMultiCopyTracker rapidMultiCopyTracker_;
    std::function<void()> onRapidMultiCopyBurst_;
    // The launch load's cut-over flag, read here.
    const bool& isHistoryStoreCutOver_;
    ObservationToken vaultLockObservation_;


    // Launch load, legacy index, paging and retention
public:
    // The launch load and its state (HistoryLaunchLoad): callers ask it directly.
    HistoryLaunchLoad& launchLoad() { return launchLoad_; }
    const HistoryLaunchLoad& launchLoad() const { return launchLoad_; }

    // What other parts call after they change the history.
    void saveClipboardHistory() { saveClipboardHistoryAsync(); }

    // Snapshots of the stored rows, pages of the whole history and the store's figures
    // (HistoryStorePaging): callers ask it directly.
    HistoryStorePaging& storePaging() { return storePaging_; }
    const HistoryStorePaging& storePaging() const { return storePaging_; }

    // Store-backed search and its keyword index (HistoryStoreSearch).
    HistoryStoreSearch& storeSearch() { return storeSearch_; }

    // Older clips, loaded on request in the background (HistoryOlderClips): callers ask it directly.
    HistoryOlderClips& olderClips() { return olderClips_; }
    const HistoryOlderClips& olderClips() const { return olderClips_; }

    // Overviews for rows that have none, written only while the row is unchanged (HistoryOverviewBackfill).
    HistoryOverviewBackfill& overviewBackfill() { return overviewBackfill_; }

    // Stored clips and rows read from the files, outside the launch load (StoredHistoryRows).
    const StoredHistoryRows& storedRows() const { return storedRows_; }

private:
    HistoryIndexCodec::Opener indexOpener() const;
    // Installs clips whose order is not known (the policy sorts them later).
    void replaceClipboardItems(std::vector<VelmoraItem> items);

    const LoadingCollaborators loading_;
    HistoryStoreRecovery storeRecovery_;
    // A row's payload read into a clip, and what follows a clip's arrival in the list (StoredClipReads).
    StoredClipReads clipReads_;
    HistoryStorePaging storePaging_;
    const StoredHistoryRows storedRows_;
    HistoryOlderClips olderClips_;
    HistoryOverviewBackfill overviewBackfill_;

    // User operations on the history
public:
    // Copy back and restore (ClipboardCopyBack), paste by index, slot and stack (HistoryPaste):
    // callers ask them directly.
    ClipboardCopyBack& copyBack() { return copyBack_; }
    HistoryPaste& paste() { return paste_; }

    // Deleting clips, clearing, erasure, retention and Recently Deleted (HistoryRemoval): callers
    // ask it directly.
    HistoryRemoval& removal() { return removal_; }
    const HistoryRemoval& removal() const { return removal_; }

    // Snippets and edits of a loaded clip's text (HistorySnippets): callers ask it directly.
    HistorySnippets& snippets() { return snippets_; }

    // Text recognised in a clip's picture (RecognizedTextStore).
    RecognizedTextStore& recognizedText() { return recognizedText_; }

    // Titles, notes and content-rule categories (ClipAnnotations).
    ClipAnnotations& annotations() { return annotations_; }

    // The orphaned payload files and oversized clips (HistoryStorageReview), which owns its review.
    HistoryStorageReview& storageReview() { return storageReview_; }
    const HistoryStorageReview& storageReview() const { return storageReview_; }

private:
    // The services as the manager keeps them: its own launch load as the load state when none is given.
    OperationServices completedServices(OperationServices services);
    // Where new and edited clips put their metadata: the given table, else the shared keychain manager's.
    ClipMetadataTable& clipMetadataTable();
    ClipboardPreview previewOf(const ClipboardData& data) const;

    const OperationServices operations_;
    HistoryStorageReview storageReview_;
    // Payload rewrites of one clip run one after another (ClipRewriteLane).
    ClipRewriteLane rewrites_;
    ClipAnnotations annotations_;
    RecognizedTextStore recognizedText_;
    // The manager as the snippets reach it (ClipboardManager+Snippets.cpp).
    class SnippetsHost;
    static std::shared_ptr<SnippetsHost> makeSnippetsHost(ClipboardManager& manager);
    static HistorySnippets::Listing& snippetsListing(SnippetsHost& host);
    std::shared_ptr<SnippetsHost> snippetsHost_;
    HistorySnippets snippets_;
    // The manager as the copy-backs reach it (ClipboardManager+CopyBack.cpp).
    class CopyBackHost;
    static std::shared_ptr<CopyBackHost> makeCopyBackHost(ClipboardManager& manager);
    static ClipboardCopyBack::History& copyBackHistory(CopyBackHost& host);
    std::shared_ptr<CopyBackHost> copyBackHost_;
    ClipboardCopyBack copyBack_;
    HistoryPaste paste_;
    HistoryStoreSearch storeSearch_;

    // --- sync: taking in what a pass brings (HistorySyncIngest) ---
public:
    // Everything sync hands over to the history goes through the ingest: the
    // arrivals, their failure slot, the pass's end and the deletions from other computers.
    HistorySyncIngest& syncIngest() { return syncIngest_; }
    const HistorySyncIngest& syncIngest() const { return syncIngest_; }
    using SyncIngestServices = HistorySyncIngest::Services;

    // --- import: clips filed together (HistoryImportFiling) ---
public:
    // An import's batches and sync's new clips, filed together: callers ask it directly.
    HistoryImportFiling& importFiling() { return importFiling_; }

private:
    // The manager as the filing reaches it (ClipboardManager+ImportFilingHost.cpp).
    class ImportFilingHost;
    static std::shared_ptr<ImportFilingHost> makeImportFilingHost(ClipboardManager& manager);
    static HistoryImportFiling::History& importFilingHistory(ImportFilingHost& host);
    std::shared_ptr<ImportFilingHost> importFilingHost_;
    // Declared last: it goes first, closing the import's gate while the rest is still there.
    HistoryImportFiling importFiling_;

    // What the clipboard popup reads
public:
    // The centre on which the manager posts its notifications.
    NotificationCenter& notificationCenter() const;
};

} // namespace velmora
