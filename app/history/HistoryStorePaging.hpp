#pragma once

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryStoreBrowser.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class ClipHistory;
class EncryptionManager;
class Executor;
class HistoryHeaderIndex;
class HistoryStore;
class HistoryStoreWriter;
class VaultLockCounter;

// The whole stored history as the popup, the store search and the storage
// figures see it: snapshots of history.sqlite's header table frozen for a
// background run, pages of the whole history from them, and what the table
// holds beyond the loaded clips. It keeps no state of its own; the header
// table and the open store stay with the history, read through `Store` at the
// time of each call. Main executor only.
class HistoryStorePaging {
public:
    using WindowOrdering = HistoryStoreBrowser::WindowOrdering;
    using Entry = HistoryStoreBrowser::Entry;
    using Entries = HistoryStoreBrowser::Entries;
    using Snapshot = HistoryStoreBrowser::Snapshot;

    // The launch load as the paging waits on it: while it shows only its first page, the whole
    // history is waited for. It attaches itself once built (waitForTheWholeHistoryThrough).
    class WholeHistory {
    public:
        virtual ~WholeHistory() = default;
        virtual bool showsFirstPageOnly() const = 0;
        virtual bool historyLoadUnderWay() const = 0;
        virtual Task<void> loadClipboardHistory() = 0;
    };

    struct Collaborators {
        Executor& main;
        const ClipHistory& clips;
        // Whether the history's rows live in history.sqlite now.
        const HistoryLoadProgress& load;
        // Opens the sealed overviews of the rows a run reads.
        EncryptionManager& encryption;
        // Raised on every vault lock; a snapshot taken before one is dropped.
        std::shared_ptr<VaultLockCounter> locks;
        HistoryRowItems::StoredMetadata storedMetadata;
        HistoryRowItems::SecretRegistrar registerSecret;
        // history.sqlite; none when the history has no files.
        std::optional<std::filesystem::path> historyStoreURL;
        // Where pages are read; the main executor when none.
        Executor* background = nullptr;
    };

    // `store`: the open history.sqlite and its header table (the launch load replaces it), read at
    // the time of each use; `historyPolicy`: the history's policy as the settings make it now.
    HistoryStorePaging(const HistoryStoreWriter& store, std::function<ClipboardHistoryPolicy()> historyPolicy,
                       Collaborators collaborators);
    HistoryStorePaging(const HistoryStorePaging&) = delete;
    HistoryStorePaging& operator=(const HistoryStorePaging&) = delete;
    // Until attached, there is no first page to wait past.
    void waitForTheWholeHistoryThrough(WholeHistory& whole) { wholeHistory_ = &whole; }

    // The store is cut over, unlocked, holds rows and is open.
    bool storeIsUsable() const;
    // While the launch shows only its first page, waits for the whole history (what needs every
    // row answers from all of them); false when the history went away meanwhile.
    Task<bool> untilTheWholeHistoryIsOpen();
    Snapshot storeSnapshot(bool withEntries = true) const;
    // The snapshot, frozen for a background run, and the header-table entries apart.
    std::pair<std::shared_ptr<const Snapshot>, std::shared_ptr<const Entries>> takeStoreSnapshot() const;
    Entries headerTableEntries() const { return *sharedHeaderTableEntries(); }
    // The header table's entries as they are now, shared, never copied.
    std::shared_ptr<const Entries> sharedHeaderTableEntries() const;
    // The first `maxVisible` clips of the whole history that pass `matching` (all when none), in
    // the list's order with the unpinned in `ordering`; the loaded clips alone while the store
    // cannot be used. Empty when the vault locked meanwhile.
    Task<std::vector<VelmoraItem>> pageFromHistoryStore(std::int64_t maxVisible,
                                                        std::function<bool(const VelmoraItem&)> matching,
                                                        WindowOrdering ordering);
    // The ids of the loaded clips, the unloaded rows and the header table.
    std::unordered_set<std::string> allKnownHistoryIDs() const;
    // Whether one id is among allKnownHistoryIDs(), without making the set.
    bool knowsHistoryID(const std::string& id) const;
    bool hasStoreEntriesOutsideLoadedItems() const;
    // The stored rows no search can find (no overview) that are not loaded; before the
    // cut-over, the unloaded rows.
    std::int64_t unindexedOlderClipCount() const;
    std::int64_t historyStoreDiskBytes() const;
    // The sizes of the database file and its "-wal" and "-shm" files; 0 without a location.
    static std::int64_t historyStoreDiskBytes(const std::optional<std::filesystem::path>& url);

private:
    bool isHistoryStoreCutOver() const;

    const HistoryStoreWriter& store_;
    const std::function<ClipboardHistoryPolicy()> historyPolicy_;
    const Collaborators collaborators_;
    WholeHistory* wholeHistory_ = nullptr;
    // Lets a page that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
