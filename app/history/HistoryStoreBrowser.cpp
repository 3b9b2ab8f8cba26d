/*
 * Turns the row entries of a history snapshot into the clips shown on one page. The page method
 * orders the entries, picks those that fit or filters them in batches, and has materializeEntries
 * read the sealed overviews and build the items, across several tasks when there is enough work.
 * Steps share a frozen snapshot, which is asked again and again whether the lock has moved; once
 * it has, work in progress is dropped and no clips are returned. An overview that can't be read or
 * opened costs a row its preview, not its place on the page.
 */
#include "app/history/HistoryStoreBrowser.hpp"

#include "core/history/HistoryStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <algorithm>
#include <iterator>

namespace velmora {

namespace {

// Both limits must be passed before work is split: at least 17 entries, and more than 8 overviews
// to read. With 17 entries, 8 overviews are still opened inline, while 9 are spread over tasks.
constexpr std::size_t parallelEntries = 17;
constexpr std::size_t parallelOverviews = 8;
// Smallest number of entries materialized at a time while filtering; a larger page raises it to
// the page size.
constexpr std::size_t filteredBatch = 256;

using Overviews = std::unordered_map<std::int64_t, Bytes>;

// The clips of entries [begin, end), and the places (in `entries`) of those whose overview did
// not open under the revision their entry names: they show as placeholders until looked at again.
struct TurnedItems {
    std::vector<VelmoraItem> items;
    std::vector<std::size_t> missed;
};

// Gives exactly one item per entry, in entry order, whatever fails to open. The callers depend on
// this: items[k] belongs to entries[begin + k], and materializeEntries compares the total with the
// number of entries.
TurnedItems turnIntoItems(const HistoryStoreBrowser::Entries& entries, std::size_t begin, std::size_t end,
                          const HistoryStoreBrowser::Snapshot& snapshot, const Overviews& overviews) {
    TurnedItems turned;
    turned.items.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const auto& entry = entries[i];
        // A clip the snapshot already holds is copied as it is, so its overview is neither looked
        // up nor opened here.
        if (const VelmoraItem* loaded = snapshot.loadedByID->find(entry.row.id.unpacked())) {
            turned.items.push_back(*loaded);
            continue;
        }
        std::optional<HistoryStoreOverview> overview;
        // An entry absent from the map, because it has no overview or the read failed, becomes a
        // placeholder without being listed as missed. Just the overviews that were read but did
        // not open are tried again.
        if (auto sealed = overviews.find(entry.rid); sealed != overviews.end()) {
            try {
                overview = HistoryStoreEnvelope::openOverview(sealed->second, entry.row.id, entry.overviewRevision,
                                                              snapshot.open);
            } catch (...) {
                // The row still shows, as a placeholder without its preview, unless a newer
                // revision of it opens once the entries are done.
                Logger("HistoryStoreBrowser")
                    .debug("The overview of {} did not open ({})",
                           {pub(entry.row.id), pub(currentExceptionTypeName())});
                // The index counts from the start of entries, not from begin, so the lists of
                // several chunks can be joined without adjusting them.
                turned.missed.push_back(i);
            }
        }
        turned.items.push_back(HistoryRowItems::item(entry.row, overview, false, snapshot.storedMetadata,
                                                     snapshot.registerSecret));
        if (snapshot.withoutContent && snapshot.withoutContent->contains(turned.items.back().id)) {
            HistoryRowItems::markContentMissing(turned.items.back());
        }
    }
    return turned;
}

// Takes its arguments by value, so the coroutine itself keeps the entries, overviews and snapshot
// alive while it runs on another thread.
Task<TurnedItems> chunkTask(std::shared_ptr<const HistoryStoreBrowser::Entries> entries, std::size_t begin,
                            std::size_t end, HistoryStoreBrowser::Frozen snapshot,
                            std::shared_ptr<const Overviews> overviews) {
    // An empty result leaves the joined items short of the entry count, which makes
    // materializeEntries discard the whole set.
    if (snapshot->lockMoved()) co_return TurnedItems{};
    co_return turnIntoItems(*entries, begin, end, *snapshot, *overviews);
}

// The overview of an entry's row that did not open under the entry's revision. A write that
// landed after the entries were taken (a clip filed in a category, its state merged) seals the
// overview under a newer revision, which the row's header now names: it opens under that one.
// A row removed since, or another clip's under the same row id, keeps its placeholder. The
// rest do not open: `unopenable`.
struct ReopenedEntry {
    std::optional<HistoryStoreOverview> overview;
    // Set for failures that materializeEntries adds up into one error line, including a row that
    // could not be read again. A row that is gone, replaced or without an overview leaves it false
    // and is not reported.
    bool unopenable = false;
};

Task<ReopenedEntry> reopenEntryMovedOn(HistoryStoreBrowser::Frozen snapshot, HistoryStoreBrowser::Entry entry) {
    const ReopenedEntry unopenable{std::nullopt, true};
    const std::string id = entry.row.id.str();
    std::optional<HistoryStore::StoredRow> stored;
    try {
        Task<std::optional<HistoryStore::StoredRow>> reading = snapshot->store->row(id);
        stored = co_await std::move(reading);
    } catch (...) {
        Logger("HistoryStoreBrowser")
            .debug("The row of {} could not be read again ({})", {pub(id), pub(currentExceptionTypeName())});
        co_return unopenable;
    }
    // The rid is compared as well as the id, because the row found under this id now may not be
    // the one the entry was taken from.
    if (!stored || stored->rid != entry.rid || !stored->overview) co_return ReopenedEntry{};
    try {
        // The header has to be opened first, since the revision needed to open the overview is
        // sealed inside it. A failure of either step ends in the same catch.
        const std::int64_t revision =
            HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(stored->meta, id, HistoryStoreEnvelope::metaLabel,
                                                                     snapshot->open)
                .overviewRevision;
        // The overview already failed under this revision, so a second try could not be put down
        // to a newer write.
        if (revision == entry.overviewRevision) co_return unopenable;
        co_return ReopenedEntry{HistoryStoreEnvelope::openOverview(*stored->overview, id, revision, snapshot->open),
                                false};
    } catch (...) {
        // Counted with the others.
        Logger("HistoryStoreBrowser")
            .debug("The overview of {} did not open under its row's revision ({})",
                   {pub(id), pub(currentExceptionTypeName())});
    }
    co_return unopenable;
}

} // namespace

// Returns one item per entry in the given order, or an empty vector once the lock has moved. Empty
// is also the answer for no entries, so a caller that must tell the two apart has to check the
// lock itself, as page does.
Task<std::vector<VelmoraItem>> HistoryStoreBrowser::materializeEntries(Entries given,
                                                                   Frozen snapshot,
                                                                   Executor* concurrent) {
    auto moved = [&snapshot] { return snapshot->lockMoved(); };
    if (given.empty() || moved()) co_return std::vector<VelmoraItem>{};
    // Held by shared pointer because the chunk tasks read it at the same time as this coroutine
    // and share its ownership.
    auto entries = std::make_shared<const Entries>(std::move(given));
    std::vector<std::int64_t> rids;
    for (const auto& entry : *entries) {
        // Asks the store just for what turnIntoItems will need: rows with an overview whose clip
        // is not loaded yet.
        if (entry.hasOverview && !snapshot->loadedByID->contains(entry.row.id.unpacked())) rids.push_back(entry.rid);
    }
    auto overviews = std::make_shared<Overviews>();
    if (!rids.empty()) {
        if (moved()) co_return std::vector<VelmoraItem>{};
        std::vector<HistoryStore::OverviewRow> rows;
        try {
            Task<std::vector<HistoryStore::OverviewRow>> reading = snapshot->store->overviewsByRID(rids);
            rows = co_await std::move(reading);
        } catch (...) {
            // Not fatal to the page: every row still shows, as a placeholder without its preview.
            Logger("HistoryStoreBrowser")
                .error("The overviews of {} rows could not be read from history.sqlite ({}); they show without a "
                       "preview",
                       {pub(rids.size()), pub(currentExceptionTypeName())});
            // With no rows the map stays empty, so nothing is listed as missed and no row by row
            // rereading follows a failed read.
            rows.clear();
        }
        for (auto& row : rows) (*overviews)[row.rid] = std::move(row.overview);
        if (moved()) co_return std::vector<VelmoraItem>{};
    }
    TurnedItems turned;
    if (concurrent == nullptr || entries->size() < parallelEntries || rids.size() <= parallelOverviews) {
        turned = turnIntoItems(*entries, 0, entries->size(), *snapshot, *overviews);
    } else {
        // At least one worker, so the division below is never by zero, and no more workers than
        // entries.
        const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(ThreadPool::usableCoreCount(),
                                                                                  entries->size()));
        // Rounded up so that the chunks cover every entry. With 20 entries and 8 workers this is
        // 27 / 8 = 3, giving seven chunks, the last holding 2 entries.
        const std::size_t chunk = (entries->size() + workers - 1) / workers;
        std::vector<JoinHandle<TurnedItems>> handles;
        std::shared_ptr<const Overviews> shared = overviews;
        for (std::size_t begin = 0; begin < entries->size(); begin += chunk) {
            Task<TurnedItems> part = chunkTask(entries, begin, std::min(begin + chunk, entries->size()), snapshot, shared);
            handles.push_back(spawn(*concurrent, std::move(part)));
        }
        turned.items.reserve(entries->size());
        // Awaited in the order they were spawned, not as they finish, which keeps the joined items
        // in entry order.
        for (auto& handle : handles) {
            TurnedItems part = co_await handle;
            std::move(part.items.begin(), part.items.end(), std::back_inserter(turned.items));
            turned.missed.insert(turned.missed.end(), part.missed.begin(), part.missed.end());
        }
        // A chunk that saw the lock move returned nothing, so positions no longer match the
        // entries. The size check catches this before missed is used as an index.
        if (moved() || turned.items.size() != entries->size()) co_return std::vector<VelmoraItem>{};
    }
    std::size_t unopened = 0;
    // Second attempt for the missed overviews, one row at a time, with the lock checked before
    // each since every pass awaits the store.
    for (const std::size_t at : turned.missed) {
        if (moved()) co_return std::vector<VelmoraItem>{};
        const Entry& entry = (*entries)[at];
        Task<ReopenedEntry> reopening = reopenEntryMovedOn(snapshot, entry);
        ReopenedEntry reopened = co_await std::move(reopening);
        if (reopened.unopenable) ++unopened;
        if (!reopened.overview) continue;
        // The placeholder is replaced at its own position, so the order holds. The item is built
        // afresh, which is why the missing content mark has to be put on again below.
        turned.items[at] = HistoryRowItems::item(entry.row, reopened.overview, false, snapshot->storedMetadata,
                                                 snapshot->registerSecret);
        if (snapshot->withoutContent && snapshot->withoutContent->contains(turned.items[at].id)) {
            HistoryRowItems::markContentMissing(turned.items[at]);
        }
    }
    if (unopened > 0) {
        Logger("HistoryStoreBrowser").error("{} overviews of history.sqlite did not open; their rows show without a preview",
                                         {pub(unopened)});
    }
    if (moved()) co_return std::vector<VelmoraItem>{};
    co_return std::move(turned.items);
}

// Puts pinned entries first in their given order, then the unpinned ones sorted by the given
// comparison. Without a comparison the entries come back untouched, pinned ones not gathered in
// front.
HistoryStoreBrowser::Entries HistoryStoreBrowser::orderedEntries(Entries entries, const WindowOrdering& ordering) {
    if (!ordering.unpinnedPrecedes) return entries;
    std::vector<ClipHeaderTable::EntryPointer> pinned;
    std::vector<ClipHeaderTable::EntryPointer> unpinned;
    for (auto& entry : entries.pointers()) (entry->row.isPinned ? pinned : unpinned).push_back(std::move(entry));
    // Stable, so entries that compare equal keep their given order. The comparison sees items made
    // from the row alone, so sorting needs no overview.
    std::stable_sort(unpinned.begin(), unpinned.end(),
                     [&ordering](const ClipHeaderTable::EntryPointer& a, const ClipHeaderTable::EntryPointer& b) {
                         return ordering.unpinnedPrecedes(HistoryRowItems::deferredItem(a->row),
                                                          HistoryRowItems::deferredItem(b->row));
                     });
    pinned.insert(pinned.end(), std::make_move_iterator(unpinned.begin()), std::make_move_iterator(unpinned.end()));
    return Entries(std::move(pinned));
}

namespace {

// Joins pinned and unpinned into one page, pinned first, while keeping up to reserve places for
// unpinned ones. For 20 places, a reserve of 9, 15 pinned and 30 unpinned, the page gets 11 pinned
// and 9 unpinned. The reserve must not exceed maxVisible, or the unsigned subtraction below could
// wrap.
template <typename List, typename IsPinned>
List assemblePage(List pinned, List unpinned, std::size_t maxVisible, std::size_t reserve, IsPinned) {
    // Places are held back just for unpinned items that exist: with 3 of them and a reserve of 9,
    // pinned ones may take all but 3 places.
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

// Picks the page before anything is opened, so overviews are read just for the entries that will
// show.
HistoryStoreBrowser::Entries HistoryStoreBrowser::selectUnfilteredStorePageEntries(const Entries& entries,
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
        // A full count is not enough to stop, because pinned entries alone may have reached it.
        // For 10 places and 12 leading pinned entries, 10 are kept and the walk goes on until 9
        // unpinned ones are found, or the entries run out.
        if (pinned.size() + unpinned.size() >= maxVisible && unpinned.size() >= reserve) break;
    }
    return Entries(assemblePage(std::move(pinned), std::move(unpinned), maxVisible, reserve, 0));
}

// Returns nullopt when the lock has moved, as opposed to an empty vector, which is a page with no
// clips.
Task<std::optional<std::vector<VelmoraItem>>> HistoryStoreBrowser::page(Frozen frozen, Entries entries,
                                                                         bool inTableOrder, std::size_t visible,
                                                                         Matching matching, WindowOrdering ordering,
                                                                         Executor* concurrent) {
    using Page = std::optional<std::vector<VelmoraItem>>;
    // Comes first so that the sorting and filtering below also run on the given executor instead
    // of the caller's thread.
    if (concurrent != nullptr) co_await resumeOn(*concurrent);
    auto moved = [&frozen] { return frozen->lockMoved(); };
    if (moved()) co_return Page{};
    // Pages of 10 or more keep 9 places for unpinned clips; on smaller pages pinned clips may take
    // every place.
    const std::size_t reserve = visible >= 10 ? 9 : 0;
    entries = orderedEntries(std::move(entries), ordering);
    if (!matching) {
        // Entries in table order are used whole, with no cut to visible here, so the caller
        // decides how many there are.
        Entries selected = inTableOrder ? std::move(entries) : selectUnfilteredStorePageEntries(entries, visible, reserve);
        Task<std::vector<VelmoraItem>> materializing = materializeEntries(std::move(selected), frozen, concurrent);
        std::vector<VelmoraItem> items = co_await std::move(materializing);
        // Needed because materializeEntries answers a moved lock with an empty vector, which would
        // otherwise pass for an empty page.
        if (moved()) co_return Page{};
        co_return Page{std::move(items)};
    }
    std::vector<VelmoraItem> pinned;
    std::vector<VelmoraItem> unpinned;
    const std::size_t batch = std::max(filteredBatch, visible);
    bool full = false;
    // Matching needs finished items, so entries are materialized batch by batch and the loop ends
    // once the page is decided, leaving later batches unread.
    for (std::size_t start = 0; start < entries.size() && !full; start += batch) {
        if (moved()) co_return Page{};
        Entries slice(std::vector<ClipHeaderTable::EntryPointer>(
            entries.pointers().begin() + static_cast<std::ptrdiff_t>(start),
            entries.pointers().begin() + static_cast<std::ptrdiff_t>(std::min(start + batch, entries.size()))));
        Task<std::vector<VelmoraItem>> materializing = materializeEntries(std::move(slice), frozen, concurrent);
        std::vector<VelmoraItem> items = co_await std::move(materializing);
        if (moved()) co_return Page{};
        for (auto& item : items) {
            if (!matching(item)) continue;
            if (item.isPinned) {
                if (pinned.size() < visible) pinned.push_back(std::move(item));
            } else if (unpinned.size() < visible) {
                unpinned.push_back(std::move(item));
            }
            // The same stopping rule as in selectUnfilteredStorePageEntries, with the reserve
            // written out as numbers; the 10 and 9 have to change together with reserve above.
            if (unpinned.size() >= visible ||
                (pinned.size() + unpinned.size() >= visible && (visible < 10 || unpinned.size() >= 9))) {
                full = true;
                break;
            }
        }
    }
    co_return Page{assemblePage(std::move(pinned), std::move(unpinned), visible, reserve, 0)};
}

} // namespace velmora
