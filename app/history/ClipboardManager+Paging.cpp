/*
 * Serves pages and counts over the whole history, of which only a part may be loaded as clips. The
 * header table lists the stored rows, and a StoreSnapshot freezes what a page read needs, so the
 * read can run in the background while the manager changes. After the read, control returns to the
 * main executor, where the page is dropped if a lock came in between. While the store is not
 * usable, pages come from the loaded clips instead.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

// An empty header table counts as not usable, so a page request then falls back to the loaded
// clips.
bool ClipboardManager::storeIsUsable() const {
    return isHistoryStoreCutOver_ && !isHeaderTableLocked_ && historyHeaderTable_->count() > 0 &&
           databaseOf(historyStore_) != nullptr;
}

Task<bool> ClipboardManager::untilTheWholeHistoryIsOpen() {
    // Nothing to wait for unless the launch load shows just its first page and loading is still
    // under way.
    if (!launchLoad_.showsFirstPageOnly() || !isLoadingHistory.get()) co_return true;
    std::weak_ptr<bool> alive = alive_;
    // Taken before the wait, so that resuming reads no member of a manager that may be gone by
    // then. The result is false in that case, and the caller must not touch the manager.
    Executor& main = main_;
    Task<void> whole = launchLoad_.loadClipboardHistory();
    co_await std::move(whole);
    co_await resumeOn(main);
    co_return alive.lock() != nullptr;
}

ClipboardManager::StoreSnapshot ClipboardManager::storeSnapshot(bool withEntries) const {
    StoreSnapshot snapshot;
    if (withEntries) snapshot.entries = sharedHeaderTableEntries();
    // The loaded clips by id, shared by every snapshot taken while the list is unchanged:
    // typing into a search does not copy them at every keystroke.
    snapshot.loadedByID = history_.loadedByID();
    snapshot.store = databaseOf(historyStore_);
    // The shared lock counter is kept together with its value at this moment, so a reader can
    // later tell whether it moved.
    snapshot.locks = vaultLocksSeen_;
    snapshot.locksAtStart = vaultLocksSeen_->value();
    snapshot.open = envelopeOpener();
    snapshot.storedMetadata = loading_.storedMetadata;
    snapshot.registerSecret = loading_.registerSecret;
    return snapshot;
}

// Splits the entries from the rest: the returned snapshot holds none, and the caller gets them as
// a separate shared list.
std::pair<std::shared_ptr<const ClipboardManager::StoreSnapshot>, std::shared_ptr<const ClipboardManager::StoreEntries>>
ClipboardManager::takeStoreSnapshot() const {
    auto snapshot = std::make_shared<StoreSnapshot>(storeSnapshot());
    std::shared_ptr<const StoreEntries> entries = std::move(snapshot->entries);
    snapshot->entries.reset();
    return {std::move(snapshot), std::move(entries)};
}

Task<std::vector<VelmoraItem>> ClipboardManager::pageFromHistoryStore(std::int64_t maxVisible,
                                                                     std::function<bool(const VelmoraItem&)> matching,
                                                                     WindowOrdering ordering) {
    // Zero or a negative size gives an empty page; this also keeps the cast to an unsigned size
    // below from wrapping around.
    if (maxVisible < 1) co_return std::vector<VelmoraItem>{};
    if (!storeIsUsable()) {
        // The loaded clips are copied and ordered by the history policy, with the same filter and
        // the caller's ordering for unpinned clips applied.
        const ClipboardHistoryPolicy policy = historyPolicy();
        const std::vector<VelmoraItem> loaded(history_.items().begin(), history_.items().end());
        co_return ScaleEnvelopeProbe::idleWindow(
            loaded, [policy](const VelmoraItem& a, const VelmoraItem& b) { return policy.precedes(a, b); },
            static_cast<int>(maxVisible), matching, ScaleEnvelopeProbe::WindowOrdering{ordering.unpinnedPrecedes});
    }
    std::weak_ptr<bool> alive = alive_;
    const auto visible = static_cast<std::size_t>(maxVisible);
    // In the table's own order an unfiltered page needs only its own entries.
    const bool inTableOrder = !matching && !ordering.unpinnedPrecedes;
    StoreEntries entries;
    std::shared_ptr<const StoreSnapshot> frozen;
    if (inTableOrder) {
        entries = HistoryStoreBrowser::selectUnfilteredStorePageEntries(*sharedHeaderTableEntries(), visible,
                                                                        visible >= 10 ? 9 : 0);
        frozen = std::make_shared<const StoreSnapshot>(storeSnapshot(false));
    } else {
        // A filter or another order may pick a row from anywhere in the table, so the page read
        // gets all entries here.
        auto taken = takeStoreSnapshot();
        frozen = std::move(taken.first);
        entries = *taken.second;
    }
    Task<std::optional<std::vector<VelmoraItem>>> paging = HistoryStoreBrowser::page(
        frozen, std::move(entries), inTableOrder, visible, std::move(matching), ordering, loading_.background);
    std::optional<std::vector<VelmoraItem>> page = co_await std::move(paging);
    co_await resumeOn(main_);
    // An empty page is returned when the read gave nothing, the manager is gone, the table is
    // locked or the lock counter moved during the read. Clips read before a lock are thus not
    // shown after it.
    if (!page || !alive.lock() || isHeaderTableLocked_ || frozen->lockMoved()) co_return std::vector<VelmoraItem>{};
    co_return std::move(*page);
}

std::unordered_set<std::string> ClipboardManager::allKnownHistoryIDs() const {
    std::unordered_set<std::string> ids = liveIDs();
    for (const auto& id : historyHeaderTable_->ids()) ids.insert(id);
    return ids;
}

bool ClipboardManager::hasStoreEntriesOutsideLoadedItems() const {
    if (!isHistoryStoreCutOver_ || historyHeaderTable_->count() == 0) return false;
    std::unordered_set<std::string> loaded;
    for (const auto& item : history_.items()) loaded.insert(item.id);
    // The table holds each id once: more rows than loaded clips means some row
    // is not loaded, without looking at the rows (this runs at every refresh).
    if (historyHeaderTable_->count() > loaded.size()) return true;
    // Equal counts do not prove equal ids: with 3 rows and 3 loaded clips, one clip may have no
    // row yet while one row is not loaded. The ids are therefore compared.
    const auto entries = sharedHeaderTableEntries();
    for (const auto& entry : *entries) {
        if (!loaded.contains(entry.row.id)) return true;
    }
    return false;
}

// Before the cut-over, or with an empty table, this is the number of unloaded rows. Otherwise it
// counts rows that have no overview and are not loaded: with 4 rows lacking one, of which 1 is
// loaded, the result is 3.
std::int64_t ClipboardManager::unindexedOlderClipCount() const {
    if (!isHistoryStoreCutOver_ || historyHeaderTable_->count() == 0) {
        return static_cast<std::int64_t>(history_.unloadedRows().size());
    }
    // Every row with an overview is reachable: nothing to look for (the popup asks at every refresh).
    if (historyHeaderTable_->missingOverviewCount() == 0) return 0;
    std::unordered_set<std::string> loaded;
    for (const auto& item : history_.items()) loaded.insert(item.id);
    std::int64_t count = 0;
    const auto entries = sharedHeaderTableEntries();
    for (const auto& entry : *entries) {
        if (!entry.hasOverview && !loaded.contains(entry.row.id)) ++count;
    }
    return count;
}

std::int64_t ClipboardManager::historyStoreDiskBytes() const { return historyStoreDiskBytes(getHistoryStoreURL()); }

std::int64_t ClipboardManager::historyStoreDiskBytes(const std::optional<std::filesystem::path>& url) {
    if (!url) return 0;
    std::int64_t total = 0;
    // Adds the database file and the two companion files SQLite keeps beside it in WAL mode. The
    // error is tested before the size, since a failed file_size returns the largest unsigned
    // value; a missing file therefore adds nothing.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(url->string() + suffix, error);
        if (!error && size >= 1) total += static_cast<std::int64_t>(size);
    }
    return total;
}

std::shared_ptr<const ClipboardManager::StoreEntries> ClipboardManager::sharedHeaderTableEntries() const {
    return historyHeaderTable_->sharedEntries();
}

} // namespace velmora
