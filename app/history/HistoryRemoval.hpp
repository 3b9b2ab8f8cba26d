#pragma once

#include "app/history/HistoryErasureOutcome.hpp"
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

class ClipHistory;
class ClipboardManager;

// Taking clips out of the history: the user's clear (and the erasure owed
// while the history is not loaded), the total erasure of every stored clip,
// the retention sweep, and Recently Deleted (keeping removed clips in the bin,
// restoring and erasing them, loading the bin at launch). It owns the state of
// these (the owed erasure and its generation, the finished clears, the
// periodic sweep) and changes the clip list only through ClipHistory; the bin,
// the store and the files go through the manager that owns it. Lives on the
// main executor with that manager.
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

    HistoryRemoval(ClipboardManager& manager, ClipHistory& history);
    HistoryRemoval(const HistoryRemoval&) = delete;
    HistoryRemoval& operator=(const HistoryRemoval&) = delete;

    const std::optional<PendingHistoryErasure>& pendingHistoryErasure() const { return pendingHistoryErasure_; }
    std::uint64_t erasureGeneration() const { return erasureGeneration_; }
    Published<std::int64_t> finishedHistoryClears{0};
    // Whether the periodic retention sweep is scheduled.
    bool runsPeriodicCleanup() const { return cleanupTimer_.has_value(); }
    // The total clear's work while the launch load is on its way (the launch
    // load's eraseHistoryIndexBeforeTheMergeRuns).
    Task<HistoryErasureOutcome> eraseHistoryIndexBeforeTheMergeRuns();

    // --- Recently Deleted -----------------------------------------------------------------
    std::optional<std::filesystem::path> recentlyDeletedFileURL() const;
    bool keepsRemovalsInRecentlyDeleted() const;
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

    ClipboardManager& manager_;
    ClipHistory& history_;
    // The manager's log category: these lines read as the history's own.
    const Logger logger_{"ClipboardManager"};
    std::optional<PendingHistoryErasure> pendingHistoryErasure_;
    std::uint64_t erasureGeneration_ = 0;
    std::optional<TimerHandle> cleanupTimer_;
    // The repeating sweep; the pending timer holds it only weakly.
    std::shared_ptr<std::function<void()>> cleanupFire_;
    // Whether removed clips go to Recently Deleted at all.
    bool keepsRemovedClips_ = true;
};

} // namespace velmora
