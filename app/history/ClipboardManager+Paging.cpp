#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <thread>

namespace velmora {

namespace {

constexpr std::size_t parallelEntries = 17;
constexpr std::size_t parallelOverviews = 8;
constexpr std::size_t filteredBatch = 256;

using Overviews = std::unordered_map<std::int64_t, Bytes>;

std::vector<VelmoraItem> turnIntoItems(const ClipboardManager::StoreEntries& entries, std::size_t begin,
                                       std::size_t end, const ClipboardManager::StoreSnapshot& snapshot,
                                       const Overviews& overviews) {
    std::vector<VelmoraItem> items;
    items.reserve(end - begin);
    std::size_t unopened = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const auto& entry = entries[i];
        if (auto loaded = snapshot.loadedByID->find(entry.row.id); loaded != snapshot.loadedByID->end()) {
            items.push_back(loaded->second);
            continue;
        }
        std::optional<HistoryStoreOverview> overview;
        if (auto sealed = overviews.find(entry.rid); sealed != overviews.end()) {
            try {
                overview = HistoryStoreEnvelope::openOverview(sealed->second, entry.row.id, entry.overviewRevision,
                                                              snapshot.open);
            } catch (...) {
                // The row still shows, as a placeholder without its preview.
                ++unopened;
            }
        }
        items.push_back(HistoryRowItems::item(entry.row, overview, false, snapshot.storedMetadata,
                                              snapshot.registerSecret));
    }
    if (unopened > 0) {
        Logger("ClipboardManager").error("{} overviews of history.sqlite did not open; their rows show without a preview",
                                         {pub(unopened)});
    }
    return items;
}

Task<std::vector<VelmoraItem>> chunkTask(std::shared_ptr<const ClipboardManager::StoreEntries> entries,
                                         std::size_t begin, std::size_t end,
                                         std::shared_ptr<const ClipboardManager::StoreSnapshot> snapshot,
                                         std::shared_ptr<const Overviews> overviews) {
    if (snapshot->lockMoved()) co_return std::vector<VelmoraItem>{};
    co_return turnIntoItems(*entries, begin, end, *snapshot, *overviews);
}

} // namespace

bool ClipboardManager::storeIsUsable() const {
    return isHistoryStoreCutOver_ && !isHeaderTableLocked_ && historyHeaderTable_->count() > 0 &&
           databaseOf(historyStore_) != nullptr;
}

ClipboardManager::StoreSnapshot ClipboardManager::storeSnapshot(bool withEntries) const {
    StoreSnapshot snapshot;
    if (withEntries) snapshot.entries = sharedHeaderTableEntries();
    auto loaded = std::make_shared<std::unordered_map<std::string, VelmoraItem>>();
    for (const auto& item : clipboardItems_) loaded->emplace(item.id, item);
    snapshot.loadedByID = std::move(loaded);
    snapshot.store = databaseOf(historyStore_);
    snapshot.locks = vaultLocksSeen_;
    snapshot.locksAtStart = vaultLocksSeen_->value();
    snapshot.open = envelopeOpener();
    snapshot.storedMetadata = loading_.storedMetadata;
    snapshot.registerSecret = loading_.registerSecret;
    return snapshot;
}

std::pair<std::shared_ptr<const ClipboardManager::StoreSnapshot>, std::shared_ptr<const ClipboardManager::StoreEntries>>
ClipboardManager::takeStoreSnapshot() const {
    auto snapshot = std::make_shared<StoreSnapshot>(storeSnapshot());
    std::shared_ptr<const StoreEntries> entries = std::move(snapshot->entries);
    snapshot->entries.reset();
    return {std::move(snapshot), std::move(entries)};
}

Task<std::vector<VelmoraItem>> ClipboardManager::materializeEntries(StoreEntries given,
                                                                   std::shared_ptr<const StoreSnapshot> snapshot,
                                                                   Executor* concurrent) {
    auto moved = [&snapshot] { return snapshot->lockMoved(); };
    if (given.empty() || moved()) co_return std::vector<VelmoraItem>{};
    auto entries = std::make_shared<const StoreEntries>(std::move(given));
    std::vector<std::int64_t> rids;
    for (const auto& entry : *entries) {
        if (entry.hasOverview && !snapshot->loadedByID->contains(entry.row.id)) rids.push_back(entry.rid);
    }
    auto overviews = std::make_shared<Overviews>();
    if (!rids.empty()) {
        if (moved()) co_return std::vector<VelmoraItem>{};
        std::vector<HistoryStore::OverviewRow> rows;
        try {
            Task<std::vector<HistoryStore::OverviewRow>> reading = snapshot->store->overviewsByRID(rids);
            rows = co_await std::move(reading);
        } catch (...) {
            rows.clear();
        }
        for (auto& row : rows) (*overviews)[row.rid] = std::move(row.overview);
        if (moved()) co_return std::vector<VelmoraItem>{};
    }
    if (concurrent == nullptr || entries->size() < parallelEntries || rids.size() <= parallelOverviews) {
        co_return turnIntoItems(*entries, 0, entries->size(), *snapshot, *overviews);
    }
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(),
                                                                              entries->size()));
    const std::size_t chunk = (entries->size() + workers - 1) / workers;
    std::vector<JoinHandle<std::vector<VelmoraItem>>> handles;
    std::shared_ptr<const Overviews> shared = overviews;
    for (std::size_t begin = 0; begin < entries->size(); begin += chunk) {
        Task<std::vector<VelmoraItem>> part =
            chunkTask(entries, begin, std::min(begin + chunk, entries->size()), snapshot, shared);
        handles.push_back(spawn(*concurrent, std::move(part)));
    }
    std::vector<VelmoraItem> items;
    items.reserve(entries->size());
    for (auto& handle : handles) {
        std::vector<VelmoraItem> part = co_await handle;
        std::move(part.begin(), part.end(), std::back_inserter(items));
    }
    if (moved() || items.size() != entries->size()) co_return std::vector<VelmoraItem>{};
    co_return items;
}

ClipboardManager::StoreEntries ClipboardManager::orderedEntries(StoreEntries entries, const WindowOrdering& ordering) {
    if (!ordering.unpinnedPrecedes) return entries;
    std::vector<ClipHeaderTable::EntryPointer> pinned;
    std::vector<ClipHeaderTable::EntryPointer> unpinned;
    for (auto& entry : entries.pointers()) (entry->row.isPinned ? pinned : unpinned).push_back(std::move(entry));
    std::stable_sort(unpinned.begin(), unpinned.end(),
                     [&ordering](const ClipHeaderTable::EntryPointer& a, const ClipHeaderTable::EntryPointer& b) {
                         return ordering.unpinnedPrecedes(HistoryRowItems::deferredItem(a->row),
                                                          HistoryRowItems::deferredItem(b->row));
                     });
    pinned.insert(pinned.end(), std::make_move_iterator(unpinned.begin()), std::make_move_iterator(unpinned.end()));
    return StoreEntries(std::move(pinned));
}

namespace {

template <typename List, typename IsPinned>
List assemblePage(List pinned, List unpinned, std::size_t maxVisible, std::size_t reserve, IsPinned) {
    const std::size_t r = std::min(reserve, unpinned.size());
    List page;
    const std::size_t pinnedTaken = std::min(pinned.size(), maxVisible - r);
    page.insert(page.end(), pinned.begin(), pinned.begin() + static_cast<std::ptrdiff_t>(pinnedTaken));
    for (auto& item : unpinned) {
        if (page.size() >= maxVisible) break;
        page.push_back(std::move(item));
    }
    return page;
}

} // namespace

ClipboardManager::StoreEntries ClipboardManager::selectUnfilteredStorePageEntries(const StoreEntries& entries,
                                                                                 std::size_t maxVisible,
                                                                                 std::size_t reserve) {
    std::vector<ClipHeaderTable::EntryPointer> pinned;
    std::vector<ClipHeaderTable::EntryPointer> unpinned;
    for (const auto& entry : entries.pointers()) {
        if (entry->row.isPinned) {
            if (pinned.size() < maxVisible) pinned.push_back(entry);
        } else if (unpinned.size() < maxVisible) {
            unpinned.push_back(entry);
        }
        if (unpinned.size() >= maxVisible) break;
        if (pinned.size() + unpinned.size() >= maxVisible && unpinned.size() >= reserve) break;
    }
    return StoreEntries(assemblePage(std::move(pinned), std::move(unpinned), maxVisible, reserve, 0));
}

Task<std::vector<VelmoraItem>> ClipboardManager::pageFromHistoryStore(std::int64_t maxVisible,
                                                                     std::function<bool(const VelmoraItem&)> matching,
                                                                     WindowOrdering ordering) {
    if (maxVisible < 1) co_return std::vector<VelmoraItem>{};
    if (!storeIsUsable()) {
        const ClipboardHistoryPolicy policy = historyPolicy();
        const std::vector<VelmoraItem> loaded(clipboardItems_.begin(), clipboardItems_.end());
        co_return ScaleEnvelopeProbe::idleWindow(
            loaded, [policy](const VelmoraItem& a, const VelmoraItem& b) { return policy.precedes(a, b); },
            static_cast<int>(maxVisible), matching, ScaleEnvelopeProbe::WindowOrdering{ordering.unpinnedPrecedes});
    }
    std::weak_ptr<bool> alive = alive_;
    const auto visible = static_cast<std::size_t>(maxVisible);
    const std::size_t reserve = visible >= 10 ? 9 : 0;
    // In the table's own order an unfiltered page needs only its own entries.
    const bool tableOrderPage = !matching && !ordering.unpinnedPrecedes;
    StoreEntries entries;
    std::shared_ptr<const StoreSnapshot> frozen;
    if (tableOrderPage) {
        entries = selectUnfilteredStorePageEntries(*sharedHeaderTableEntries(), visible, reserve);
        frozen = std::make_shared<const StoreSnapshot>(storeSnapshot(false));
    } else {
        auto taken = takeStoreSnapshot();
        frozen = std::move(taken.first);
        entries = *taken.second;
    }
    Executor* concurrent = loading_.background;
    if (concurrent != nullptr) co_await resumeOn(*concurrent);
    auto moved = [&frozen] { return frozen->lockMoved(); };
    std::vector<VelmoraItem> page;
    if (!moved()) {
        entries = orderedEntries(std::move(entries), ordering);
        if (!matching) {
            StoreEntries selected =
                tableOrderPage ? std::move(entries) : selectUnfilteredStorePageEntries(entries, visible, reserve);
            Task<std::vector<VelmoraItem>> materializing = materializeEntries(std::move(selected), frozen, concurrent);
            page = co_await std::move(materializing);
        } else {
            std::vector<VelmoraItem> pinned;
            std::vector<VelmoraItem> unpinned;
            const std::size_t batch = std::max(filteredBatch, visible);
            bool full = false;
            bool gaveUp = false;
            for (std::size_t start = 0; start < entries.size() && !full; start += batch) {
                if (moved()) {
                    gaveUp = true;
                    break;
                }
                StoreEntries slice(std::vector<ClipHeaderTable::EntryPointer>(
                    entries.pointers().begin() + static_cast<std::ptrdiff_t>(start),
                    entries.pointers().begin() + static_cast<std::ptrdiff_t>(std::min(start + batch, entries.size()))));
                Task<std::vector<VelmoraItem>> materializing = materializeEntries(std::move(slice), frozen, concurrent);
                std::vector<VelmoraItem> items = co_await std::move(materializing);
                if (moved()) {
                    gaveUp = true;
                    break;
                }
                for (auto& item : items) {
                    if (!matching(item)) continue;
                    if (item.isPinned) {
                        if (pinned.size() < visible) pinned.push_back(std::move(item));
                    } else if (unpinned.size() < visible) {
                        unpinned.push_back(std::move(item));
                    }
                    if (unpinned.size() >= visible ||
                        (pinned.size() + unpinned.size() >= visible && (visible < 10 || unpinned.size() >= 9))) {
                        full = true;
                        break;
                    }
                }
            }
            if (!gaveUp) page = assemblePage(std::move(pinned), std::move(unpinned), visible, reserve, 0);
        }
    }
    co_await resumeOn(main_);
    if (!alive.lock() || isHeaderTableLocked_ || moved()) co_return std::vector<VelmoraItem>{};
    co_return page;
}

std::unordered_set<std::string> ClipboardManager::allKnownHistoryIDs() const {
    std::unordered_set<std::string> ids = liveIDs();
    for (const auto& id : historyHeaderTable_->ids()) ids.insert(id);
    return ids;
}

bool ClipboardManager::hasStoreEntriesOutsideLoadedItems() const {
    if (!isHistoryStoreCutOver_ || historyHeaderTable_->count() == 0) return false;
    std::unordered_set<std::string> loaded;
    for (const auto& item : clipboardItems_) loaded.insert(item.id);
    for (const auto& id : historyHeaderTable_->ids()) {
        if (!loaded.contains(id)) return true;
    }
    return false;
}

std::int64_t ClipboardManager::unindexedOlderClipCount() const {
    if (!isHistoryStoreCutOver_ || historyHeaderTable_->count() == 0) {
        return static_cast<std::int64_t>(unloadedHistoryRows_.size());
    }
    std::unordered_set<std::string> loaded;
    for (const auto& item : clipboardItems_) loaded.insert(item.id);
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
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(url->string() + suffix, error);
        if (!error && size >= 1) total += static_cast<std::int64_t>(size);
    }
    return total;
}

} // namespace velmora
