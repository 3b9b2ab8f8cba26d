#pragma once

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/HistoryInsertResult.hpp"
#include "app/history/HistoryWriteOutcome.hpp"
#include "app/history/RapidMultiCopyTracker.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipCompanions;
class ClipDataRemoval;
class ClipMetadataTable;
class Clock;
class CopyOutcomes;
class Executor;
class HistoryComponents;
class HistoryOperationAudit;
class HistorySearchIndex;
class HistoryStorePaging;
class HistoryStoreRecovery;
class HistoryStoreWriter;
class NotificationCenter;
class RecentlyDeletedBin;
class UserDefaults;
struct ClipboardPreview;
struct HistoryLoadProgress;
struct HistoryRowWrite;

// What the history changes itself: the insertion of a clip, the duplicate check, pins, the
// policy's order and promotions, the core notices (the change, the snippet count, the history
// limit) and the figures counted over the clips. All of its state lives on the main executor.
//
// The components around it (the launch load, the removal, the sync ingest, the store's writer,
// the copy-backs, ...) are built and owned by HistoryComponents, which hands each one the clip
// list, the store's writer, the Recently Deleted bin and its small ports directly. The manager is
// built over the few built before it that it uses (the store's writer, its recovery and figures,
// the bin, the copies' outcomes) and reads where the load stands; the removal, built over it,
// answers what it asks as clips leave the list (ClipDataRemoval). The components reach it through
// their ports, which a few small adapters built over it fill in (ClipboardManagerHosts.hpp).
// Callers that need a component get it from HistoryComponents.
class ClipboardManager {
public:
    using HistoryWriteOutcome = velmora::HistoryWriteOutcome;
    using InsertResult = HistoryInsertResult;

    // What the manager works with; the components are those of the same HistoryComponents, each
    // built before the manager.
    struct Dependencies {
        Executor& main;
        Clock& clock;
        UserDefaults& settings;
        NotificationCenter& notificationCenter;
        HistorySearchIndex& searchIndex;
        ClipCompanions& companions;
        // Expires when the history goes.
        std::weak_ptr<bool> lifetime;
        ClipHistory& history;
        // Whether the history's rows live in history.sqlite now.
        const HistoryLoadProgress& load;
        HistoryStoreWriter& storeWriter;
        HistoryStoreRecovery& storeRecovery;
        HistoryStorePaging& storePaging;
        RecentlyDeletedBin& recentlyDeletedBin;
        CopyOutcomes& copyOutcomes;
        // Told when capture kept three different clips within 30 s (the multi-clip tip).
        // Empty: new clips are not watched for bursts.
        std::function<void()> onRapidMultiCopyBurst;
        // The list preview of a payload; by default the capture's preview without image measuring.
        std::function<ClipboardPreview(const ClipboardData&)> makePreview;
        // Where new and edited clips put their metadata. None: the shared keychain manager's table
        // (KeychainClipMetadataTable::shared()).
        ClipMetadataTable* clipMetadata = nullptr;
        HistoryOperationAudit* operationAudit = nullptr;
    };

    explicit ClipboardManager(Dependencies dependencies);
    ~ClipboardManager();
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;
    // Where the clips that leave the list go: the removal, built over the manager (HistoryComponents
    // attaches it). Until attached, evicted clips are not kept in Recently Deleted and their data
    // is left on disk (each is logged).
    void removeClipsThrough(ClipDataRemoval& removal) { removal_ = &removal; }

    // --- state ------------------------------------------------------------------------
    // The clip list and the unloaded rows; every reader goes through it.
    const ClipHistory& history() const { return history_; }
    // The loaded clips in policy order.
    using ClipList = ClipHistory::ClipList;
    const ClipList& clipboardItems() const { return history_.items(); }
    const HistoryRowList& unloadedHistoryRows() const { return history_.unloadedRows(); }
    // Raised on every change of unloadedHistoryRows, for observers.
    Published<std::uint64_t> unloadedHistoryRowsRevision{0};
    // Expires when the history goes: lets work that outlives a caller's wait (a view's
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

    const std::optional<std::string>& lastCopiedItemID() const { return lastCopiedItemID_; }
    // Recent captures, for spotting bursts of different copies.
    const RapidMultiCopyTracker& rapidMultiCopyTracker() const { return rapidMultiCopyTracker_; }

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
    // Clips the item cap pushed out were told as kept in Recently Deleted, and the bin could not
    // keep them after all: the item limit's notice says they are erased.
    void itemLimitRemovalsWereNotKept();
    void acknowledgeHistoryLimitNotice();

    // --- history --------------------------------------------------------------------------
    static ClipboardHistoryMetadata historyMetadata(const VelmoraItem& item);
    InsertResult insertIntoHistory(const VelmoraItem& item);
    // The same for a clip whose row has already landed in history.sqlite as
    // `landed`: no row write is queued for it.
    InsertResult insertIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed);
    // Keeps clips whose rows have landed in history.sqlite as stored rows only, the way a launch
    // leaves the clips past its window: `landedRows`, each with its row write, go into the header
    // table and the unloaded rows without being listed, and the loaded clips `unloadIDs` leave the
    // list for the unloaded rows (a clip whose row the header table lacks stays listed). The rows
    // are shared with the header table, not copied.
    // An imported clip whose row has landed: listed like insertIntoHistory(item, landed), but not
    // filed as a new copy (no paste-stack entry, no category of the capture's).
    InsertResult insertImportedIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed);
    void keepAsStoredRows(const std::vector<std::pair<ClipboardHistoryMetadata, HistoryRowWrite>>& landedRows,
                          const std::unordered_set<std::string>& unloadIDs);
    // The unloaded rows, when they are the header table's entries in its order, taken from the
    // table's chunks instead of a list of their own (what keepAsStoredRows builds batch by batch).
    void shareStoredRowsWithHeaderTable();
    std::optional<std::string> duplicateItemID(const ClipboardData& data,
                                               const std::optional<std::string>& contentHash) const;
    std::optional<VelmoraItem> mostRecentCapture() const;
    bool shouldIgnoreClipboardData(const ClipboardData& data);
    // Inserts a new capture, saves it durably, removes what the item cap evicted,
    // posts the change and records the copy's outcome from the save. When the cap
    // must make room, the oldest loaded clip named in `givingWayFirst` goes
    // instead of the history's oldest (a flood's copies take each other's place).
    // A `floodCopy` with none of them to go is held back (told as rate limited, its
    // payload removed): a flood never pushes out a clip kept before it.
    Task<HistoryWriteOutcome> finalizeClipboardItemProcessing(VelmoraItem item,
                                                              std::unordered_set<std::string> givingWayFirst = {},
                                                              bool floodCopy = false);
    // Whether listing `item` now would take a clip out at the item cap.
    bool listingPushesOutAClip(const VelmoraItem& item) const;
    // What the listing of the capture `itemID` pushed out at the item cap, taken: the record is
    // kept from its listing until asked once.
    ClipsPushedOut takeClipsPushedOutBy(const std::string& itemID);
    void noteRestore(const VelmoraItem& item);
    void sortClipboardItems();
    // Whether it changed a loaded clip's pin (false for any other id: a stored row is not pinned).
    bool togglePin(const VelmoraItem& item);
    void restorePin(const std::string& id, bool isPinned, std::optional<Date> pinnedAt);
    void promoteExistingItem(const std::string& id);
    // A copy of clip `id` again: promoted, saved durably, and the copy's outcome recorded from
    // what the save wrote.
    Task<HistoryWriteOutcome> promoteRecopiedItem(std::string id);
    // The payload of clip `id` was read for a view: an image clip shown without its image's size
    // (a row built from its header alone, or from an overview that did not keep it) takes it now,
    // so that every view of it gives the image's own bytes.
    void learnImageByteCount(const std::string& id, const ClipboardData& payload);

    // The centre on which the manager posts its notifications.
    NotificationCenter& notificationCenter() const;
    // The road each change of the clip list is told on, by the manager and by whoever changes the
    // list on the history's behalf; the sync and the popup connect to it.
    HistoryChangeRoad& historyChanges() { return historyChanges_; }

private:
    // Builds the components over the manager's ports, and wires what follows the clip list.
    friend class HistoryComponents;

    // Through the removal (removeClipsThrough), logged and skipped while none is attached.
    std::unordered_set<std::string> keepEvictedInRecentlyDeleted(const std::vector<ClipboardHistoryMetadata>& evicted);
    void removeEvictedItemData(const InsertResult& inserted);
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted);

    // Tells the change, after the record of rows without their content has let go of those no
    // longer held and their notice has counted the rest.
    void postChange(HistoryChangeReason reason);
    // The record of rows whose content was found gone keeps only those the history still holds,
    // and their notice counts them: fewer once some have it again or have been deleted, none
    // once all have.
    void recountClipsWithoutContent();
    Date now() const;
    std::optional<VelmoraItem> clipGivingWay(const VelmoraItem& item, const ClipboardHistoryPolicy& policy,
                                             const std::unordered_set<std::string>& givingWayFirst) const;
    // Whether the item cap would take a clip out for `item`, none of `givingWayFirst` being there to go.
    bool capTakesAClipOutsideOf(const VelmoraItem& item, const ClipboardHistoryPolicy& policy,
                                const std::unordered_set<std::string>& givingWayFirst) const;
    // `asCopy`: the clip is a new copy, which the companions file (the paste stack it is recorded
    // in, the category it is given); an imported clip keeps what its archive gave it.
    InsertResult insertIntoHistory(const VelmoraItem& item, std::optional<HistoryRowWrite> landed,
                                   const std::unordered_set<std::string>& givingWayFirst = {}, bool asCopy = true);
    // Sets a loaded clip's pin state and time, marks it for sync, queues its row,
    // saves and re-sorts: the common part of a pin toggle and a pin restore.
    void applyPinState(std::int64_t index, bool isPinned, std::optional<Date> pinnedAt);
    std::vector<RecentlyDeletedRow> countableRecentlyDeletedRows() const;
    // The history's unloaded rows changed: the snippet count follows.
    void unloadedRowsReplaced();
    // Installs clips whose order is not known (the policy sorts them later).
    void replaceClipboardItems(std::vector<VelmoraItem> items);
    ClipboardPreview previewOf(const ClipboardData& data) const;
    // Where new and edited clips put their metadata: the given table, else the shared keychain manager's.
    ClipMetadataTable& clipMetadataTable();

    // The manager as the components reach it, through their ports (ClipboardManagerHosts.hpp):
    // HistoryComponents builds them over the manager.
    class RemovalHost;
    class SyncIngestHost;
    class ClipListHost;
    class SnippetsHost;
    class CopyBackHost;
    class ImportFilingHost;
    struct Hosts;

    Executor& main_;
    Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& notificationCenter_;
    HistoryChangeRoad historyChanges_;
    HistorySearchIndex& searchIndex_;
    ClipCompanions& companions_;
    const std::weak_ptr<bool> alive_;
    ClipHistory& history_;
    const HistoryLoadProgress& load_;
    HistoryStoreWriter& storeWriter_;
    HistoryStoreRecovery& storeRecovery_;
    HistoryStorePaging& storePaging_;
    RecentlyDeletedBin& recentlyDeletedBin_;
    CopyOutcomes& copyOutcomes_;
    const std::function<void()> onRapidMultiCopyBurst_;
    const std::function<ClipboardPreview(const ClipboardData&)> makePreview_;
    ClipMetadataTable* const clipMetadata_;
    HistoryOperationAudit* const operationAudit_;
    const Logger logger_{"ClipboardManager"};

    std::optional<std::string> lastCopiedItemID_;
    // What each capture's listing pushed out at the item cap, by the capture's id, until the
    // capture takes it once its finalizing ends.
    // Those of copiesToldNotSaved_ whose row landed since no longer count among the copies not saved.
    void countCopiesToldNotSavedThatLanded();
    // Records the outcome of a copy of clip `id` from what its save wrote.
    void recordSaveOfCopy(const std::string& id, HistoryWriteOutcome outcome, bool promoted);
    std::unordered_map<std::string, ClipsPushedOut> pushedOutByCapture_;
    // The copies told as not saved whose clip stayed held, its row pending for a later save.
    std::unordered_set<std::string> copiesToldNotSaved_;
    RapidMultiCopyTracker rapidMultiCopyTracker_;
    ClipDataRemoval* removal_ = nullptr;
};

} // namespace velmora
