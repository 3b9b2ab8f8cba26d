#pragma once

#include "app/history/ClipDataRemoval.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ErasureInFlight.hpp"
#include "app/history/HistoryChange.hpp"
#include "app/history/HistoryClipDeletion.hpp"
#include "app/history/HistoryErasureOutcome.hpp"
#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryWriteOutcome.hpp"
#include "app/history/PendingHistoryErasure.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipCompanions;
class ClipboardCopyBack;
class ClipboardHistoryPolicy;
class Clock;
class CopyOutcomes;
class EncryptionManager;
class HistoryLoadState;
class HistoryOperationAudit;
class HistorySearchIndex;
class HistoryStorePaging;
class HistoryStoreWriter;
class NotificationCenter;
class PasteStackSource;
class SecureStorageManager;
class SecurityAuditLogger;
class StoredClipReads;
class StoredHistoryRows;
class SyncDeletionRecorder;
class UserDefaults;
struct ClipboardData;
struct ClipboardPreview;
struct HistoryInsertResult;

// Taking clips out of the history: deleting one clip or several as a person
// asks and removing what is kept of a clip outside the list, the user's clear
// (and the erasure owed while the history is not loaded), the total erasure of
// every stored clip, the retention sweep, and Recently Deleted (keeping
// removed clips in the bin, restoring and erasing them, loading the bin at
// launch). It owns the state of these (the owed erasure and its generation,
// the clears and erasures under way, the finished clears, the periodic sweep)
// and changes the clip list only through ClipHistory. It is handed the
// components and services it uses; only the settings' mirrors and the clip
// list's notices go through its one port, History, which the owner fills in. It
// answers what the manager below it asks as clips leave the list (ClipDataRemoval).
// Lives on the main executor with that owner.
class HistoryRemoval final : public HistoryClipDeletion, public ClipDataRemoval {
public:
    using RenameFunction = std::function<bool(const std::string&, const std::string&)>;
    enum class TotalErasureOrigin { gdprDelete, clearAllStoredData };
    struct RecentlyDeletedPreview {
        std::string text;
        std::optional<std::string> masked;
        // The clip's text in UTF-8 bytes: the size the history's own views give it, not its payload's.
        std::optional<std::int64_t> textBytes;
        bool operator==(const RecentlyDeletedPreview&) const = default;
    };
    struct RestoreOutcome {
        std::int64_t restored = 0;
        std::int64_t trimmed = 0;
        std::int64_t unreadable = 0;
        std::int64_t unsaved = 0;
        bool operator==(const RestoreOutcome&) const = default;
    };
    using RecentlyDeletedErasure = RecentlyDeletedBin::Erasure;
    // The setting that holds when the history was last cleared.
    static constexpr const char* historyLastClearedAtKey = "historyLastClearedAt";

    // What the removal reaches in the history's owner, read at the time of each call: the
    // settings' mirrors, the clip list's notices and the arrival of a clip. The owner fills it in.
    class History {
    public:
        virtual ~History() = default;
        virtual std::int64_t maxHistoryItems() const = 0;
        virtual ClipboardHistoryPolicy historyPolicy() const = 0;
        virtual void refreshSnippetCount() = 0;
        virtual void refreshHistoryLimitNotice() = 0;
        virtual void postChange(HistoryChangeReason reason) = 0;
        virtual HistoryInsertResult insertIntoHistory(const VelmoraItem& item) = 0;
        virtual ClipboardPreview previewOf(const ClipboardData& data) const = 0;
    };

    // The services a removal calls on, kept for the removal's life. A pointer or function may be
    // missing and the removal then does without it, except the erasure hooks (clearSearchIndex,
    // removeCategoryData, clearOriginDeviceNames): a missing one is replaced by a stand-in that
    // logs once that it is unavailable and fails, so every clear or erasure that needed it
    // reports the step as failed.
    struct Services {
        // What the launch load knows of the history index; none: the launch load itself, once it
        // is built (HistoryRemoval::answerLoadThrough).
        HistoryLoadState* loadState = nullptr;
        HistoryOperationAudit* operationAudit = nullptr;
        SecurityAuditLogger* auditLogger = nullptr;
        PasteStackSource* pasteStack = nullptr;
        HistoryRowItems::StoredMetadata storedMetadata;
        // Ids evicted by retention, for the sync eviction ledger.
        std::function<void(const std::vector<std::string>&)> recordEvictions;
        std::function<void()> cancelAllRecognitions;
        std::function<std::string()> userName;
        // Awaited once by a restore after its payload reads.
        std::function<Task<void>()> restoreReadObserver;
        // Empties the search index; throws when it could not.
        std::function<Task<void>()> clearSearchIndex;
        // Removes the category rules and the category store's files; throws when it could not.
        std::function<void()> removeCategoryData;
        // Forgets the names of the user's other computers; throws when it could not.
        std::function<void()> clearOriginDeviceNames;
    };

    // What the removal is handed directly and keeps for its life: where it runs, the clock and
    // the settings, the history's components (the clip list, the store's writes, the launch
    // load, the store's figures and rows, the payload reads, the copies' rate limits), the bin,
    // the payload files and the index key, the search index, the clips' companions and the sync
    // ledgers. Each is built before the removal; the launch load, built after it, is read
    // through where the load stands.
    struct Collaborators {
        Executor& main;
        Clock& clock;
        UserDefaults& settings;
        NotificationCenter& notificationCenter;
        // Expires with the owner: a task that outlives it touches nothing more.
        std::weak_ptr<bool> lifetime;
        // The clears and erasures under way: raised and lowered here alone.
        ErasureCounts& erasures;
        ClipHistory& history;
        // Writing the clips' rows to history.sqlite, and the saves that wait for them.
        HistoryStoreWriter& store;
        // The history's load and cut-over flags and whether its index awaits its key.
        const HistoryLoadProgress& load;
        const HistoryStorePaging& paging;
        const StoredHistoryRows& storedRows;
        StoredClipReads& clipReads;
        ClipboardCopyBack& copyBack;
        CopyOutcomes& copyOutcomes;
        RecentlyDeletedBin& bin;
        SecureStorageManager& payloadStore;
        EncryptionManager& encryption;
        HistorySearchIndex& searchIndex;
        ClipCompanions& companions;
        SyncDeletionRecorder& syncLedgers;
        // The legacy history index; none: the history has no files.
        std::optional<std::filesystem::path> historyIndexURL;
    };

    HistoryRemoval(History& history, Collaborators collaborators, Services services);
    HistoryRemoval(const HistoryRemoval&) = delete;
    HistoryRemoval& operator=(const HistoryRemoval&) = delete;
    // The launch load, built after the removal, answers for the load unless the services named another.
    void answerLoadThrough(HistoryLoadState& launchLoad) {
        if (loadState_ == nullptr) loadState_ = &launchLoad;
    }

    // --- deleting clips (HistoryClipDeletion) ------------------------------------------------
    std::weak_ptr<bool> lifetime() const override { return lifetime_; }
    Published<std::vector<RecentlyDeletedRow>>& recentlyDeletedRows() override;
    Task<Result> deleteClip(VelmoraItem item) override;
    bool admitDeletionBatch() override;
    Task<Result> deleteAdmittedClip(VelmoraItem item) override;
    Task<bool> removeRowsHeldWithoutClip(std::string id) override;
    // Never throws: false when a payload or thumbnail file stayed on disk (or the search index
    // kept the clip), which the caller reports.
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) override;
    // Removes the data of the clips an insertion evicted; a clip kept in Recently Deleted keeps
    // its payload, which the bin now holds.
    void removeEvictedItemData(const HistoryInsertResult& result) override;

    const std::optional<PendingHistoryErasure>& pendingHistoryErasure() const { return pendingHistoryErasure_; }
    std::uint64_t erasureGeneration() const { return erasures_.generation; }
    // How many total clears and erasures are under way (captures and store writes wait them out).
    int erasuresInFlight() const { return erasures_.inFlight; }
    Published<std::int64_t> finishedHistoryClears{0};
    // Whether the periodic retention sweep is scheduled.
    bool runsPeriodicCleanup() const { return cleanupTimer_.has_value(); }
    // The total clear's work while the launch load is on its way (the launch
    // load's eraseHistoryIndexBeforeTheMergeRuns).
    Task<HistoryErasureOutcome> eraseHistoryIndexBeforeTheMergeRuns();

    // --- Recently Deleted -----------------------------------------------------------------
    std::optional<std::filesystem::path> recentlyDeletedFileURL() const;
    bool keepsRemovalsInRecentlyDeleted() const;
    bool keepsRemovedClips() const { return keepsRemovedClips_; }
    std::unordered_set<std::string> keepInRecentlyDeleted(const std::vector<ClipboardHistoryMetadata>& removed,
                                                          RecentlyDeletedRow::Reason reason, Date now,
                                                          RenameFunction rename = {});
    // The clips the item cap evicted, kept as such (ClipDataRemoval).
    std::unordered_set<std::string> keepEvictedInRecentlyDeleted(const std::vector<ClipboardHistoryMetadata>& evicted,
                                                                 Date now) override {
        return keepInRecentlyDeleted(evicted, RecentlyDeletedRow::Reason::itemLimit, now);
    }
    std::unordered_set<std::string> keepRetentionRemovals(
        const std::vector<VelmoraItem>& removed,
        const std::unordered_map<std::string, ClipboardHistoryMetadata>& unloadedRows);
    // Of `ids`, those whose payload is available (cached or on disk).
    std::unordered_set<std::string> existingPayloadIdentifiers(const std::vector<std::string>& ids);
    // With no history read this run: the bin is usable (empty) when no file exists,
    // and left alone, unread, when one does.
    void leaveRecentlyDeletedToTheBuildThatWroteIt();
    // Retention.
    bool retentionSweepIsNeeded() const;
    // True when the sweep finds nothing over the storage budget (maxBytes, with
    // diskBytes on top) nor over the item cap.
    bool retentionHasNoVictims(std::int64_t maxBytes, std::int64_t diskBytes) const;
    void startPeriodicCleanup();
    void stopPeriodicCleanup();
    Task<void> performDataRetentionCleanup();
    // Recently Deleted at launch.
    void loadRecentlyDeleted();
    void recoverRecentlyDeleted();
    // What the clear could not remove; it runs to its end either way.
    Task<HistoryErasureOutcome> clearHistory(bool preservePinned);
    bool clearHistoryWouldRemoveAClip() const;
    void recordUserDeletions(const std::map<std::string, std::int64_t>& versions);
    void persistOwedErasureWhileIndexAwaitsKey();
    std::optional<std::string> historyIndexDigest(const std::vector<std::string>& storeIDs) const;
    std::optional<PendingHistoryErasure> takeOwedHistoryErasure();
    Task<void> retireOwedHistoryErasureRecordAfterStoreWrites();
    void removeOwedHistoryErasureRecord();
    std::optional<std::filesystem::path> owedErasureRecordURL() const;
    std::optional<std::filesystem::path> legacyOwedErasureRecordURL() const;
    static std::string_view label(TotalErasureOrigin origin);
    // What the erasure could not remove; it runs every step either way.
    Task<HistoryErasureOutcome> performUserDataDeletion(TotalErasureOrigin origin);
    std::map<std::string, std::int64_t> totalErasureItemVersions(const std::vector<VelmoraItem>& inMemory);
    // True when history.json is gone (or there is none).
    Task<bool> removeHistoryIndexForTotalErasure();
    // True when every category file was removed.
    bool removeCategoryStoreForTotalErasure();
    Task<std::optional<RecentlyDeletedPreview>> recentlyDeletedPreview(std::string id);
    Task<std::optional<RecentlyDeletedPreview>> readRecentlyDeletedPreview(std::string id);
    Task<RestoreOutcome> restoreFromRecentlyDeleted(std::set<std::string> ids);
    std::set<std::string> trimmedOnRestore(const std::vector<VelmoraItem>& items) const;
    std::vector<RecentlyDeletedRow> stillErasable(const std::vector<RecentlyDeletedRow>& rows) const;
    // Erases the rows still in the bin and not live again; returns them.
    Task<std::vector<RecentlyDeletedRow>> eraseRecentlyDeleted(std::vector<RecentlyDeletedRow> rows);
    std::vector<RecentlyDeletedRow> recentlyDeletedRowsToErase(const std::optional<std::set<std::string>>& ids) const;
    // The rows whose files could not be erased are named in the outcome.
    Task<HistoryErasureOutcome> eraseFromRecentlyDeleted(std::optional<std::set<std::string>> ids);
    void removeRecentlyDeletedForTotalErasure();
    Task<void> eraseExpiredRecentlyDeleted(Date now);
    Task<void> eraseRecentlyDeletedOverStorageLimit(std::int64_t maxBytes);

private:
    std::optional<PendingHistoryErasure> keptHistoryErasureForStore();
    std::optional<PendingHistoryErasure> legacyKeptHistoryErasure();
    Task<std::optional<VelmoraItem>> readKeptClip(ClipboardHistoryMetadata row);
    Task<RecentlyDeletedErasure> eraseRecentlyDeletedRows(std::vector<RecentlyDeletedRow> rows);
    Task<Result> deleteItem(VelmoraItem item, bool admitted);
    Date now() const;
    bool isHistoryLoaded() const;
    bool isHistoryStoreCutOver() const;
    std::optional<std::filesystem::path> historyStoreURL() const;
    // Installs clips whose order is not known (the policy sorts them later).
    void replaceClipboardItems(std::vector<VelmoraItem> items);
    // Runs an erasure hook; false (after logging `failure` with the error) when it throws.
    bool runErasureHook(const std::function<void()>& hook, const char* failure);
    // The given services with an unavailable stand-in for each erasure hook not given.
    static Services completed(Services services);
    // The clip ids of a map of versions.
    static std::unordered_set<std::string> idsOf(const std::map<std::string, std::int64_t>& versions);

    History& owner_;
    const std::weak_ptr<bool> lifetime_;
    ErasureCounts& erasures_;
    Executor& main_;
    Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& notificationCenter_;
    ClipHistory& history_;
    HistoryStoreWriter& store_;
    const HistoryLoadProgress& load_;
    const HistoryStorePaging& paging_;
    const StoredHistoryRows& storedRows_;
    StoredClipReads& clipReads_;
    ClipboardCopyBack& copyBack_;
    CopyOutcomes& copyOutcomes_;
    RecentlyDeletedBin& bin_;
    SecureStorageManager& payloadStore_;
    EncryptionManager& encryption_;
    HistorySearchIndex& searchIndex_;
    ClipCompanions& companions_;
    SyncDeletionRecorder& syncLedgers_;
    const std::optional<std::filesystem::path> historyIndexURL_;
    const Services services_;
    // The services' load state, or the launch load once it is built.
    HistoryLoadState* loadState_;
    // The manager's log category: these lines read as the history's own.
    const Logger logger_{"ClipboardManager"};
    std::optional<PendingHistoryErasure> pendingHistoryErasure_;
    std::optional<TimerHandle> cleanupTimer_;
    // The repeating sweep; the pending timer holds it only weakly.
    std::shared_ptr<std::function<void()>> cleanupFire_;
    // Whether removed clips go to Recently Deleted at all.
    bool keepsRemovedClips_ = true;
};

} // namespace velmora
