/*
 * Answers questions about the whole stored history from two sources: the clips held in memory and
 * the header table of the open store. A page request takes its snapshot and entries first, lets
 * HistoryStoreBrowser read them, then returns to the main executor and checks that the result may
 * still be handed on. When the store cannot be used, the page comes from the loaded clips alone.
 * The counting queries try cheap counts before they build a set of ids. Coroutines keep a weak
 * reference to `alive_`, because the object may be gone once a wait ends.
 */
#include "app/history/HistoryStorePaging.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <span>
#include <system_error>

namespace velmora {

HistoryStorePaging::HistoryStorePaging(const HistoryStoreWriter& store,
                                       std::function<ClipboardHistoryPolicy()> historyPolicy,
                                       Collaborators collaborators)
    : store_(store), historyPolicy_(std::move(historyPolicy)), collaborators_(std::move(collaborators)) {}

bool HistoryStorePaging::isHistoryStoreCutOver() const { return collaborators_.load.isHistoryStoreCutOver; }

// A cut-over store without rows counts as unusable too, so pageFromHistoryStore then answers from
// the loaded clips.
bool HistoryStorePaging::storeIsUsable() const {
    return isHistoryStoreCutOver() && !store_.isHeaderTableLocked() && store_.headerTable().count() > 0 &&
           store_.database() != nullptr;
}

Task<bool> HistoryStorePaging::untilTheWholeHistoryIsOpen() {
    WholeHistory* history = wholeHistory_;
    // Nothing to wait for is a success: true comes back at once when no load is attached, more
    // than the first page shows, or no load is running.
    if (!history || !history->showsFirstPageOnly() || !history->historyLoadUnderWay()) co_return true;
    // Taken before the wait: afterwards `this` may be gone, so the code past it uses these locals
    // and no member.
    std::weak_ptr<bool> alive = alive_;
    Executor& main = collaborators_.main;
    Task<void> whole = history->loadClipboardHistory();
    co_await std::move(whole);
    co_await resumeOn(main);
    co_return alive.lock() != nullptr;
}

HistoryStorePaging::Snapshot HistoryStorePaging::storeSnapshot(bool withEntries) const {
    Snapshot snapshot;
    // With `withEntries` false, `entries` stays null, and the caller must supply the entries
    // separately.
    if (withEntries) snapshot.entries = sharedHeaderTableEntries();
    // The loaded clips by id, shared by every snapshot taken while the list is unchanged:
    // typing into a search does not copy them at every keystroke.
    snapshot.loadedByID = collaborators_.clips.loadedByID();
    snapshot.store = store_.database();
    snapshot.locks = collaborators_.locks;
    // The baseline for lockMoved(): if the count is 4 here and one lock raises it to 5, the run's
    // work is dropped.
    snapshot.locksAtStart = collaborators_.locks->value();
    // The closure refers to the encryption manager itself, not to this object, so the manager must
    // outlive every run that holds the snapshot.
    snapshot.open = [&encryption = collaborators_.encryption](std::span<const std::uint8_t> blob,
                                                             std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
    snapshot.storedMetadata = collaborators_.storedMetadata;
    snapshot.registerSecret = collaborators_.registerSecret;
    snapshot.withoutContent = collaborators_.clips.idsWithoutContent();
    return snapshot;
}

std::pair<std::shared_ptr<const HistoryStorePaging::Snapshot>, std::shared_ptr<const HistoryStorePaging::Entries>>
HistoryStorePaging::takeStoreSnapshot() const {
    auto snapshot = std::make_shared<Snapshot>(storeSnapshot());
    // Moved out while the snapshot can still be changed: the frozen one holds no entries, and the
    // second half of the pair is the way to them.
    std::shared_ptr<const Entries> entries = std::move(snapshot->entries);
    snapshot->entries.reset();
    return {std::move(snapshot), std::move(entries)};
}

std::shared_ptr<const HistoryStorePaging::Entries> HistoryStorePaging::sharedHeaderTableEntries() const {
    return store_.headerTable().sharedEntries();
}

Task<std::vector<VelmoraItem>> HistoryStorePaging::pageFromHistoryStore(std::int64_t maxVisible,
                                                                       std::function<bool(const VelmoraItem&)> matching,
                                                                       WindowOrdering ordering) {
    // This also protects the unsigned cast below, where -1 would become an enormous page size.
    if (maxVisible < 1) co_return std::vector<VelmoraItem>{};
    if (!storeIsUsable()) {
        const ClipboardHistoryPolicy policy = historyPolicy_();
        const ClipHistory& clips = collaborators_.clips;
        // Holding the shared list keeps it alive while idleWindow reads it.
        const auto loaded = clips.sharedItems();
        co_return ScaleEnvelopeProbe::idleWindow(
            *loaded, [policy](const VelmoraItem& a, const VelmoraItem& b) { return policy.precedes(a, b); },
            static_cast<int>(maxVisible), matching, ScaleEnvelopeProbe::WindowOrdering{ordering.unpinnedPrecedes});
    }
    std::weak_ptr<bool> alive = alive_;
    const auto visible = static_cast<std::size_t>(maxVisible);
    // In the table's own order an unfiltered page needs only its own entries.
    const bool inTableOrder = !matching && !ordering.unpinnedPrecedes;
    Entries entries;
    std::shared_ptr<const Snapshot> frozen;
    if (inTableOrder) {
        // A page of 10 asks for room for 9 unpinned clips; a page of 9 asks for none.
        entries = HistoryStoreBrowser::selectUnfilteredStorePageEntries(*sharedHeaderTableEntries(), visible,
                                                                        visible >= 10 ? 9 : 0);
        // No wait lies between choosing the entries and this snapshot, so both describe the same
        // moment on the main executor.
        frozen = std::make_shared<const Snapshot>(storeSnapshot(false));
    } else {
        auto taken = takeStoreSnapshot();
        frozen = std::move(taken.first);
        entries = *taken.second;
    }
    Executor& main = collaborators_.main;
    Task<std::optional<std::vector<VelmoraItem>>> paging = HistoryStoreBrowser::page(
        frozen, std::move(entries), inTableOrder, visible, std::move(matching), ordering, collaborators_.background);
    std::optional<std::vector<VelmoraItem>> page = co_await std::move(paging);
    co_await resumeOn(main);
    // The order matters: `store_` is a member and may be read only after `alive` has proved the
    // object still exists. `frozen` is owned by this coroutine, so it stays readable either way.
    if (!page || !alive.lock() || store_.isHeaderTableLocked() || frozen->lockMoved()) {
        co_return std::vector<VelmoraItem>{};
    }
    co_return std::move(*page);
}

std::unordered_set<std::string> HistoryStorePaging::allKnownHistoryIDs() const {
    // Starting from a set means an id both loaded and stored appears once.
    std::unordered_set<std::string> ids = collaborators_.clips.liveIDs();
    for (const auto& id : store_.headerTable().ids()) ids.insert(id);
    return ids;
}

bool HistoryStorePaging::knowsHistoryID(const std::string& id) const {
    return collaborators_.clips.holds(id) || store_.headerTable().contains(id);
}

bool HistoryStorePaging::hasStoreEntriesOutsideLoadedItems() const {
    const HistoryHeaderIndex& table = store_.headerTable();
    if (!isHistoryStoreCutOver() || table.count() == 0) return false;
    // The table holds each id once: more rows than loaded clips means some row
    // is not loaded, without looking at the rows or the clips' ids (this runs at
    // every refresh).
    if (table.count() > collaborators_.clips.items().size()) return true;
    // The list may repeat an id, so distinct ids are compared next: 3 rows against 4 clips with
    // only 2 different ids still leaves a row unloaded.
    std::unordered_set<std::string> loaded;
    for (const auto& item : collaborators_.clips.items()) loaded.insert(item.id);
    if (table.count() > loaded.size()) return true;
    const auto entries = sharedHeaderTableEntries();
    // Equal counts do not prove equal ids: rows a and b against loaded a and c give true, because
    // of b.
    for (const auto& entry : *entries) {
        if (!loaded.contains(entry.row.id)) return true;
    }
    return false;
}

std::int64_t HistoryStorePaging::unindexedOlderClipCount() const {
    const HistoryHeaderIndex& table = store_.headerTable();
    const ClipHistory& clips = collaborators_.clips;
    if (!isHistoryStoreCutOver() || table.count() == 0) return static_cast<std::int64_t>(clips.unloadedRows().size());
    // Every row with an overview is reachable: nothing to look for (the popup asks at every refresh).
    if (table.missingOverviewCount() == 0) return 0;
    std::unordered_set<std::string> loaded;
    for (const auto& item : clips.items()) loaded.insert(item.id);
    std::int64_t count = 0;
    const auto entries = sharedHeaderTableEntries();
    for (const auto& entry : *entries) {
        // A loaded clip is left out even when its row has no overview.
        if (!entry.hasOverview && !loaded.contains(entry.row.id)) ++count;
    }
    return count;
}

std::int64_t HistoryStorePaging::historyStoreDiskBytes() const {
    return historyStoreDiskBytes(collaborators_.historyStoreURL);
}

std::int64_t HistoryStorePaging::historyStoreDiskBytes(const std::optional<std::filesystem::path>& url) {
    if (!url) return 0;
    std::int64_t total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        // The error_code form reports an absent file without throwing. On failure the returned
        // size is the largest possible value, so `error` must be tested before adding it.
        const auto size = std::filesystem::file_size(url->string() + suffix, error);
        if (!error && size >= 1) total += static_cast<std::int64_t>(size);
    }
    return total;
}

} // namespace velmora
