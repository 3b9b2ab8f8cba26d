#pragma once

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryErasureOutcome.hpp"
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
class ClipboardHistoryPolicy;
class HistoryHeaderIndex;
class HistoryLoadState;
class HistoryOperationAudit;
class HistoryStoreWriter;
class HistoryWriteLink;
class PasteStackSource;
class SecureStorageManager;
class SecurityAuditLogger;
class SyncDeletionRecorder;
class UserDefaults;
struct ClipboardData;
struct ClipboardPreview;
struct HistoryInsertResult;

// Taking clips out of the history: the user's clear (and the erasure owed
// while the history is not loaded), the total erasure of every stored clip,
// the retention sweep, and Recently Deleted (keeping removed clips in the bin,
// restoring and erasing them, loading the bin at launch). It owns the state of
// these (the owed erasure and its generation, the clears and erasures under
// way, the finished clears, the periodic sweep) and changes the clip list only
// through ClipHistory. It is handed the bin, the payload files, the clips'
// companions and the sync ledgers; the store, the files and the manager's
// notices go through its small ports, which the manager that owns it fills in.
// Lives on the main executor with that manager.
class HistoryRemoval {
public:
    using RenameFunction = std::function<bool(const std::string&, const std::string&)>;
    enum class TotalErasureOrigin { gdprDelete, clearAllStoredData };
    struct RecentlyDeletedPreview {
        std::string text;
        std::optional<std::string> masked;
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

    // What the removal reaches in the manager that owns it, in small ports by
    // concern. Each is read at the time of the call.

    // Where it runs, and the history's load and store flags.
    class State {
    public:
        virtual ~State() = default;
        // Expires with the owner: a task that outlives it touches nothing more.
        virtual std::weak_ptr<bool> lifetime() const = 0;
        virtual Date now() const = 0;
        virtual std::int64_t maxHistoryItems() const = 0;
        virtual ClipboardHistoryPolicy historyPolicy() const = 0;
        virtual bool isHistoryLoaded() const = 0;
        virtual bool historyIndexLeftUnread() const = 0;
        virtual bool historyIndexAwaitsKey() const = 0;
        virtual bool isHistoryStoreCutOver() const = 0;
        // The cut-over to history.sqlite while it runs; none otherwise.
        virtual std::shared_ptr<HistoryWriteLink> historyStoreCutOverTask() const = 0;
    };

    // The history's files and its header table.
    class StoredFiles {
    public:
        virtual ~StoredFiles() = default;
        virtual std::optional<std::filesystem::path> historyIndexURL() const = 0;
        virtual std::optional<std::filesystem::path> historyStoreURL() const = 0;
        virtual RecentlyDeletedBin::Opener indexOpener() const = 0;
        virtual std::int64_t historyStoreDiskBytes() const = 0;
        // Every clip the store or the undrained index names, with its sync revision.
        virtual std::map<std::string, std::int64_t> storedClipVersions() const = 0;
        virtual HistoryHeaderIndex& headerTable() = 0;
    };

    // The services an erasure calls on; a pointer or function may be missing.
    class Services {
    public:
        virtual ~Services() = default;
        virtual HistoryLoadState* loadState() = 0;
        virtual HistoryOperationAudit* operationAudit() = 0;
        virtual SecurityAuditLogger* auditLogger() = 0;
        virtual PasteStackSource* pasteStack() = 0;
        virtual const HistoryRowItems::StoredMetadata& storedMetadata() const = 0;
        virtual const std::function<void(const std::vector<std::string>&)>& recordEvictions() const = 0;
        virtual const std::function<void()>& cancelAllRecognitions() const = 0;
        virtual const std::function<std::string()>& userName() const = 0;
        // Awaited once by a restore after its payload reads.
        virtual const std::function<Task<void>()>& restoreReadObserver() const = 0;
        // Empties the search index; throws when it could not.
        virtual Task<void> clearSearchIndex() = 0;
        // The erasure hooks: false, after logging why, when the step failed.
        virtual bool clearOriginDeviceNames() = 0;
        virtual bool removeCategoryData() = 0;
    };

    // Changing the clips: the list, its notices and the clips' own data.
    class ClipChanges {
    public:
        virtual ~ClipChanges() = default;
        virtual void refreshSnippetCount() = 0;
        virtual void refreshHistoryLimitNotice() = 0;
        virtual void postChange(const std::optional<std::string>& reason) = 0;
        // Installs clips whose order is not known (the policy sorts them later).
        virtual void replaceClipboardItems(std::vector<VelmoraItem> items) = 0;
        virtual void setUnloadedHistoryRows(HistoryRowList rows) = 0;
        virtual HistoryInsertResult insertIntoHistory(const VelmoraItem& item) = 0;
        virtual void registerSecretsPastTheBound(const std::vector<VelmoraItem>& items) = 0;
        virtual Task<ClipboardData> retrieveClipboardData(std::string id) = 0;
        virtual ClipboardPreview previewOf(const ClipboardData& data) const = 0;
        // False when a file stayed on disk; never throws.
        virtual Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) = 0;
        virtual void removeEvictedItemData(const HistoryInsertResult& result) = 0;
    };

    struct Ports {
        State& state;
        StoredFiles& files;
        Services& services;
        ClipChanges& clips;
        // Writing the clips' rows to history.sqlite, and the saves that wait for them.
        HistoryStoreWriter& store;
    };

    // What the removal is handed directly: where it runs, the settings, the
    // bin, the payload files, the clips' companions and the sync ledgers.
    struct Collaborators {
        Executor& main;
        UserDefaults& settings;
        RecentlyDeletedBin& bin;
        SecureStorageManager& payloadStore;
        ClipCompanions& companions;
        SyncDeletionRecorder& syncLedgers;
    };

    HistoryRemoval(Ports ports, Collaborators collaborators, ClipHistory& history);
    HistoryRemoval(const HistoryRemoval&) = delete;
    HistoryRemoval& operator=(const HistoryRemoval&) = delete;

    const std::optional<PendingHistoryErasure>& pendingHistoryErasure() const { return pendingHistoryErasure_; }
    std::uint64_t erasureGeneration() const { return erasureGeneration_; }
    // How many total clears and erasures are under way (captures and store writes wait them out).
    const int& erasuresInFlight() const { return erasuresInFlight_; }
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

    State& state_;
    StoredFiles& files_;
    Services& services_;
    ClipChanges& clips_;
    HistoryStoreWriter& store_;
    Executor& main_;
    UserDefaults& settings_;
    RecentlyDeletedBin& bin_;
    SecureStorageManager& payloadStore_;
    ClipCompanions& companions_;
    SyncDeletionRecorder& syncLedgers_;
    ClipHistory& history_;
    // The manager's log category: these lines read as the history's own.
    const Logger logger_{"ClipboardManager"};
    std::optional<PendingHistoryErasure> pendingHistoryErasure_;
    std::uint64_t erasureGeneration_ = 0;
    int erasuresInFlight_ = 0;
    std::optional<TimerHandle> cleanupTimer_;
    // The repeating sweep; the pending timer holds it only weakly.
    std::shared_ptr<std::function<void()>> cleanupFire_;
    // Whether removed clips go to Recently Deleted at all.
    bool keepsRemovedClips_ = true;
};

} // namespace velmora
