#pragma once

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/ClipboardRateLimiter.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "app/history/RecentlyDeletedState.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class EncryptionManager;
class NotificationCenter;
class SecureStorageManager;
class UserDefaults;

// The one owner of the clipboard history. All of its state lives on the main
// executor and every operation runs there (asynchronous ones resume there after
// each wait), except the sync snapshot and the vault-lock counter, each behind
// its own lock. Changes to one clip are queued for the history database through
// one serial chain of writes, in the order they were requested.
//
// Collaborators that other parts of the application provide come in through
// the Dependencies record: the payload store, the history database, the header
// table, the search index, the clip's companions (text recognition, paste
// stack, popup caches, categories) and the sync ledgers.
class ClipboardManager {
public:
    enum class HistoryWriteOutcome { written, deferredUntilLoaded, deferredIndexUnread, notWritten };

    struct SyncHistoryStoreSnapshot {
        std::shared_ptr<HistoryRowStore> store;
        bool isCutOver = false;
        std::map<std::string, ClipboardHistoryMetadata> pendingUpserts;
        std::unordered_set<std::string> pendingDeletes;
        bool pendingClearAll = false;
    };

    struct InsertResult {
        std::vector<VelmoraItem> evicted;
        // Ids of evicted clips whose payloads now belong to Recently Deleted.
        std::unordered_set<std::string> keptInRecentlyDeleted;
    };

    enum class DeleteResult { deleted, refusedByRateLimit };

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
    };

    explicit ClipboardManager(Dependencies dependencies);
    ~ClipboardManager();
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    // --- notification names and reasons -------------------------------------------
    static constexpr const char* clipboardDidChange = "clipboardDidChange";
    static constexpr const char* copyOutcomeRecorded = "copyOutcomeRecorded";
    static constexpr const char* copyFailureAcknowledged = "copyFailureAcknowledged";
    static constexpr const char* openSettingsFromPopup = "openSettingsFromPopup";
    static constexpr const char* vaultDidLock = "ai.velmora.vaultDidLock";
    // Posted when a rate limit refuses a paste or delete, so the refusal is shown:
    // user info "operation" and "retryAfter" (seconds).
    static constexpr const char* clipboardOperationRefused = "clipboardOperationRefused";

    // --- state ------------------------------------------------------------------------
    const std::vector<VelmoraItem>& clipboardItems() const { return clipboardItems_; }
    const std::vector<ClipboardHistoryMetadata>& unloadedHistoryRows() const { return unloadedHistoryRows_; }
    void setUnloadedHistoryRows(std::vector<ClipboardHistoryMetadata> rows);
    // Raised on every change of clipboardItems, for observers.
    Published<std::uint64_t> clipboardItemsRevision{0};
    Published<std::int64_t> snippetCount{0};
    Published<std::optional<CopyOutcomeRecord>> lastCopyOutcome{std::nullopt};
    Published<std::optional<CopyFailure>> unseenCopyFailure{std::nullopt};
    Published<std::optional<ClipboardHistoryPolicy::HistoryLimitNotice>> historyLimitNotice{std::nullopt};
    Published<std::vector<RecentlyDeletedRow>> recentlyDeletedRows{{}};

    bool isHistoryLoaded() const { return isHistoryLoaded_; }
    bool historyIndexLeftUnread() const { return historyIndexLeftUnread_; }
    bool isHistoryStoreCutOver() const { return isHistoryStoreCutOver_; }
    bool isHeaderTableLocked() const { return isHeaderTableLocked_; }
    const HistoryHeaderIndex& historyHeaderTable() const { return *historyHeaderTable_; }
    RecentlyDeletedState recentlyDeletedState() const { return recentlyDeletedState_; }
    const std::optional<std::string>& lastCopiedItemID() const { return lastCopiedItemID_; }
    const std::unordered_set<std::string>& historyStoreUnsavedRowIDs() const { return historyStoreUnsavedRowIDs_; }
    const std::unordered_set<std::string>& historyStoreUndeletedRowIDs() const { return historyStoreUndeletedRowIDs_; }
    SyncHistoryStoreSnapshot syncHistoryStoreState() const;
    std::int64_t vaultLocksSeen() const;
    ClipboardRateLimiter& rateLimiter() { return rateLimiter_; }
    int erasuresInFlight() const { return erasuresInFlight_; }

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
    void refreshHistoryLimitNotice();
    void acknowledgeHistoryLimitNotice();
    void openStorageSettingsFromHistoryLimitNotice();

    // --- copy outcomes and limits ---------------------------------------------------
    void recordCopyOutcome(const CopyOutcome& outcome);
    void acknowledgeCopyFailure();
    // Asks the rate limiter for a copy; a refusal is recorded as the copy's
    // failure (rateLimited), so it is shown rather than lost.
    bool admitCopy();
    // Asks the rate limiter for a paste; a refusal is announced with
    // clipboardOperationRefused.
    bool admitPaste();

    // --- history --------------------------------------------------------------------------
    static ClipboardHistoryMetadata historyMetadata(const VelmoraItem& item);
    InsertResult insertIntoHistory(const VelmoraItem& item);
    std::optional<std::string> duplicateItemID(const ClipboardData& data,
                                               const std::optional<std::string>& contentHash) const;
    std::optional<VelmoraItem> mostRecentCapture() const;
    bool shouldIgnoreClipboardData(const ClipboardData& data);
    void removeEvictedItemData(const InsertResult& result);
    Task<HistoryWriteOutcome> saveClipboardHistoryDurably(std::optional<std::unordered_set<std::string>> covering);
    // Starts the background save: retries the store writes that have not landed.
    void saveClipboardHistoryAsync();
    // Inserts a new capture, saves it durably, removes what the item cap evicted,
    // posts the change and records the copy's outcome from the save.
    Task<HistoryWriteOutcome> finalizeClipboardItemProcessing(VelmoraItem item);
    void noteRestore(const VelmoraItem& item);
    void sortClipboardItems();
    void togglePin(const VelmoraItem& item);
    void restorePin(const std::string& id, bool isPinned, std::optional<Date> pinnedAt);
    void promoteExistingItem(const std::string& id);
    Task<DeleteResult> deleteItemAsync(VelmoraItem item);
    Task<void> removeItemData(std::string id, bool keptInRecentlyDeleted);

    // --- history store -----------------------------------------------------------------
    std::optional<std::filesystem::path> getHistoryStoreURL() const;
    std::shared_ptr<HistoryRowStore> openHistoryStoreIfNeeded(bool activateForMutations);
    void recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview, const std::vector<VelmoraItem>& evicted);
    void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row, std::optional<VelmoraItem> overviewOf,
                                   const std::unordered_set<std::string>& evictedIDs);
    void recordHistoryStoreDelete(const std::unordered_set<std::string>& ids, bool clearAll);
    bool holdsHistoryRowInMemory(const std::string& id) const;
    Task<void> afterQueuedHistoryFileWrites();
    void retryPendingHistoryStoreWrites();
    Task<void> flushPendingHistoryStoreWrites();
    Task<HistoryWriteOutcome> saveClipboardHistoryViaStoreDurably(std::optional<std::unordered_set<std::string>> covering);
    // Holds a quit until the queued writes have landed or `timeout` passed; false
    // when there is nothing to wait for (reply is then never called).
    bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply);
    void cutOverToHistoryStore();
    Task<void> removeHistoryStoreForTotalErasure();
    std::unordered_set<std::string> applyClearToHistoryHeaderTable(bool preservePinned,
                                                                   const std::unordered_set<std::string>& additional);

    // --- Recently Deleted -----------------------------------------------------------------
    std::optional<std::filesystem::path> recentlyDeletedFileURL() const;
    bool keepsRemovalsInRecentlyDeleted() const;
    using RenameFunction = std::function<bool(const std::string&, const std::string&)>;
    std::unordered_set<std::string> keepInRecentlyDeleted(const std::vector<ClipboardHistoryMetadata>& removed,
                                                          RecentlyDeletedRow::Reason reason, Date now,
                                                          RenameFunction rename = {});
    std::unordered_set<std::string> keepRetentionRemovals(
        const std::vector<VelmoraItem>& removed,
        const std::unordered_map<std::string, ClipboardHistoryMetadata>& unloadedRows);
    // Of `ids`, those whose payload is available (cached or on disk).
    std::unordered_set<std::string> existingPayloadIdentifiers(const std::vector<std::string>& ids);
    // With no history read this run: the bin is usable (empty) when no file exists,
    // and left alone, unread, when one does.
    void leaveRecentlyDeletedToTheBuildThatWroteIt();

private:
    void publishItems();
    void postChange(const std::optional<std::string>& reason);
    Date now() const;
    bool isOnMain() const;
    bool writeGateOpen();
    void startWrite(std::function<Task<void>(std::shared_ptr<HistoryWriteLink> previous)> body);
    Task<void> runUpsert(std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryRowStore> store,
                         ClipboardHistoryMetadata row, std::optional<VelmoraItem> overviewOf,
                         std::unordered_set<std::string> evictedIDs, std::int64_t locksSeen, bool promote);
    Task<void> runDelete(std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryRowStore> store,
                         std::unordered_set<std::string> ids, bool clearAll);
    void onVaultLock();
    void finishKeep(std::vector<std::pair<std::string, std::string>> moves, std::vector<std::string> newRowIDs,
                    bool succeeded);
    std::unordered_set<std::string> liveIDs() const;
    Task<void> eraseAfterFailedKeep(std::vector<std::string> identifiers);

    Executor& main_;
    Executor& historyWriteQueue_;
    Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& notificationCenter_;
    EncryptionManager& encryptionManager_;
    SecureStorageManager& storageManager_;
    HistoryRowStoreOpener& historyStoreOpener_;
    std::unique_ptr<HistoryHeaderIndex> historyHeaderTable_;
    HistorySearchIndex& searchIndex_;
    ClipCompanions& companions_;
    SyncDeletionRecorder& syncLedgers_;
    std::optional<std::filesystem::path> historyIndexURL_;
    ClipboardRateLimiter rateLimiter_;
    const Logger logger_{"ClipboardManager"};
    // Lets tasks and queued blocks find out whether the manager still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<VelmoraItem> clipboardItems_;
    std::vector<ClipboardHistoryMetadata> unloadedHistoryRows_;
    std::int64_t cachedUnloadedAuthoredCount_ = 0;
    std::optional<std::string> lastCopiedItemID_;
    bool copyConfirmedBeforeHistoryLoaded_ = false;
    bool isHistoryLoaded_ = false;
    bool historyIndexLeftUnread_ = false;
    int erasuresInFlight_ = 0;

    // History store.
    std::shared_ptr<HistoryRowStore> historyStore_;
    bool isHistoryStoreCutOver_ = false;
    bool cutsOverOnFirstWrite_ = false;
    bool hasActivatedHistoryStore_ = false;
    bool isHeaderTableLocked_ = false;
    std::shared_ptr<HistoryWriteLink> lastHistoryStoreWriteTask_;
    std::unordered_set<std::string> historyStoreUnsavedRowIDs_;
    std::unordered_set<std::string> historyStoreUndeletedRowIDs_;
    mutable std::mutex snapshotMutex_;
    SyncHistoryStoreSnapshot syncHistoryStoreState_;
    mutable std::mutex vaultLockMutex_;
    std::int64_t vaultLocksSeen_ = 0;
    ObservationToken vaultLockObservation_;

    // Recently Deleted.
    RecentlyDeletedState recentlyDeletedState_ = RecentlyDeletedState::notRead;
    // The rows as the file holds them; touched only on the history write queue.
    std::shared_ptr<std::vector<RecentlyDeletedRow>> recentlyDeletedOnDisk_ =
        std::make_shared<std::vector<RecentlyDeletedRow>>();
    bool keepsRemovedClips_ = true;
};

} // namespace velmora
