#pragma once

#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/history/ClipAnnotations.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipRewriteLane.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "app/history/CopyPayloadJournal.hpp"
#include "app/history/ErasedClipRecord.hpp"
#include "app/history/ErasureInFlight.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryImportFiling.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryOlderClips.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryOverviewBackfill.hpp"
#include "app/history/HistoryPaste.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistorySnippets.hpp"
#include "app/history/HistoryStorageReview.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryStoreSearch.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistorySyncIngest.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "app/history/RecognizedTextStore.hpp"
#include "app/history/StoredClipReads.hpp"
#include "app/history/StoredHistoryRows.hpp"
#include "app/security/privacy/SecretClipboardClearer.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/pasteboard/Pasteboard.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ClipMetadataTable;
class ClipboardWriteRelay;
class CopyOutcomeListener;
class EncryptionManager;
class NotificationCenter;
class SecureStorageManager;
class SecurityAuditLogger;
class UserDefaults;

// The history's parts: the clip list, the store's writer, the Recently Deleted bin, the manager
// and every component around them (the launch load, the removal, the sync ingest, the paging,
// the copy-backs, ...). It builds each component over what it uses, handing it the clip list,
// the writer, the bin and the manager's small ports directly, and owns them all for the
// history's life; callers that need a component ask it here. Lives on the main executor.
class HistoryComponents {
public:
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
        // The clearer of a concealed write; by default one over the settings.
        std::function<std::unique_ptr<SecretClipboardClearer>(Pasteboard&)> makeSecretClipboardClearer;
        PasteRequester* pasteRequester = nullptr;
        PasteFeedback* pasteFeedback = nullptr;
        // Who hears what becomes of the copies (the shell, through the assembly's road); none: nobody.
        CopyOutcomeListener* copyOutcomeListener = nullptr;
        PasteStackSource* pasteStack = nullptr;
        PasteboardImageEncoder* imageEncoder = nullptr;
        HistoryOperationAudit* audit = nullptr;
        // The load state the removal and the storage review wait on; the launch load when none.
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

    struct Inputs {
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

    explicit HistoryComponents(Inputs inputs);
    ~HistoryComponents();
    HistoryComponents(const HistoryComponents&) = delete;
    HistoryComponents& operator=(const HistoryComponents&) = delete;

    ClipboardManager& manager() { return manager_; }
    const ClipboardManager& manager() const { return manager_; }
    // The clip list and the unloaded rows.
    const ClipHistory& clips() const { return history_; }
    // The store, its header table, the row writes and the saves that wait for them.
    HistoryStoreWriter& storeWriter() { return storeWriter_; }
    const HistoryStoreWriter& storeWriter() const { return storeWriter_; }
    // A damaged or refused history.sqlite and its notice.
    HistoryStoreRecovery& storeRecovery() { return storeRecovery_; }
    // The Recently Deleted bin and its rows.
    RecentlyDeletedBin& recentlyDeletedBin() { return recentlyDeletedBin_; }
    const RecentlyDeletedBin& recentlyDeletedBin() const { return recentlyDeletedBin_; }
    // The copies' outcomes, the unseen failure and the rate limits.
    CopyOutcomes& copyOutcomes() { return copyOutcomes_; }
    HistoryLaunchLoad& launchLoad() { return launchLoad_; }
    const HistoryLaunchLoad& launchLoad() const { return launchLoad_; }
    // Deleting clips, clearing, erasure, retention and Recently Deleted.
    HistoryRemoval& removal() { return removal_; }
    // Everything sync hands over to the history.
    HistorySyncIngest& syncIngest() { return syncIngest_; }
    // Snapshots of the stored rows, pages of the whole history and the store's figures.
    HistoryStorePaging& storePaging() { return storePaging_; }
    const HistoryStorePaging& storePaging() const { return storePaging_; }
    // Store-backed search and its keyword index.
    HistoryStoreSearch& storeSearch() { return storeSearch_; }
    HistoryOlderClips& olderClips() { return olderClips_; }
    HistoryOverviewBackfill& overviewBackfill() { return overviewBackfill_; }
    // Stored clips and rows read from the files, outside the launch load.
    const StoredHistoryRows& storedRows() const { return storedRows_; }
    HistoryStorageReview& storageReview() { return storageReview_; }
    ClipAnnotations& annotations() { return annotations_; }
    RecognizedTextStore& recognizedText() { return recognizedText_; }
    HistorySnippets& snippets() { return snippets_; }
    ClipboardCopyBack& copyBack() { return copyBack_; }
    HistoryPaste& paste() { return paste_; }
    // The paste road the history was given, for whoever pastes through the history (the popup);
    // without one, a port that logs each paste it drops.
    PasteRequester& pasteRequester();
    PasteFeedback& pasteFeedback();
    HistoryImportFiling& importFiling() { return importFiling_; }
    // The copies whose payload files are being written before their rows land; none without files.
    const std::shared_ptr<CopyPayloadJournal>& copyPayloadJournal() const { return copyJournal_; }
    // The record of the clips taken out of the history on purpose; none without files.
    const std::shared_ptr<ErasedClipRecord>& erasedClipRecord() const { return erasedClips_; }

private:
    // Lets tasks and queued blocks find out whether the history still exists; reset first
    // when it goes. Declared first: the components keep it to check the same.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    const LoadingCollaborators loading_;
    const OperationServices operations_;
    const std::optional<std::filesystem::path> historyIndexURL_;
    // Read as the history is made, before anything could rebuild rows from payload files.
    const std::shared_ptr<CopyPayloadJournal> copyJournal_;
    // The clips taken out of the history on purpose; read as the history is made, like the journal.
    const std::shared_ptr<ErasedClipRecord> erasedClips_;
    ClipHistory history_;
    // The clears and erasures under way: the removal raises them, the store's components read them.
    ErasureCounts erasures_;
    // Where the launch load stands: the launch load sets it, the components below it read it.
    HistoryLoadProgress loadProgress_;
    RecentlyDeletedBin recentlyDeletedBin_;
    HistoryStoreWriter storeWriter_;
    // Answers what the writer tells of the store, from its construction on.
    HistoryStoreRecovery storeRecovery_;
    CopyOutcomes copyOutcomes_;
    // A row's payload read into a clip, and what follows a clip's arrival in the list.
    StoredClipReads clipReads_;
    HistoryStorePaging storePaging_;
    const StoredHistoryRows storedRows_;
    // Payload rewrites of one clip run one after another.
    ClipRewriteLane rewrites_;
    // Over the writer, the recovery, the paging, the bin and the copies' outcomes; the removal
    // answers what it asks as clips leave the list.
    ClipboardManager manager_;
    // The manager's ports, built over it: the components after it keep references to them.
    const std::unique_ptr<ClipboardManager::Hosts> managerHosts_;
    ClipboardCopyBack copyBack_;
    HistoryRemoval removal_;
    HistoryOverviewBackfill overviewBackfill_;
    HistoryOlderClips olderClips_;
    HistoryStoreSearch storeSearch_;
    // Over the writer, the recovery and the removal, which it answers for the load.
    HistoryLaunchLoad launchLoad_;
    HistoryStorageReview storageReview_;
    ClipAnnotations annotations_;
    RecognizedTextStore recognizedText_;
    HistorySnippets snippets_;
    HistoryPaste paste_;
    // Declared after the other components but the sync ingest over it: it goes first of them,
    // closing the import's gate while the rest is still there.
    HistoryImportFiling importFiling_;
    // Over the snippets and the filing; it answers what the filing tells of an import's batches.
    HistorySyncIngest syncIngest_;
    ObservationToken vaultLockObservation_;
};

} // namespace velmora
