#pragma once

#include "core/history/ChunkedRecordList.hpp"
#include "core/history/FlatIDIndex.hpp"
#include "core/history/HistoryHeaderEntry.hpp"
#include "core/history/HistoryHeaderSortableRow.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/foundation/HugePageSlotPool.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

// The decrypted header rows of history.sqlite, always in table order:
// pinned rows first (earliest pin first, a missing pin time counting as the
// earliest), then the others newest first by timestamp (or by last use when
// promoteRestoredItems is on); equal keys by ascending id. A plain value: its
// holder owns it and changes it on one thread.
//
// Each entry is an immutable record in a pooled slot, held by one-word shared
// holders (PooledShared), one per clip id; the list of them is shared too: the
// first change after a snapshot was taken makes a new list that shares the
// snapshot's chunks of holders, and copies only the chunk it changes, so a snapshot never sees a change and costs the
// next change a few hundred pointers whatever the size of the table.
//
// The store-backed operations open sealed rows in parallel chunks when given
// an executor for it (a thread pool), else on the calling thread.
template <HistoryHeaderSortableRow Row>
class HistoryHeaderTable {
public:
    // One entry per clip (HistoryHeaderEntry).
    using Entry = HistoryHeaderEntry<Row>;
    using Entries = ChunkedRecordList<Entry>;
    using EntryPointer = typename Entries::Pointer;
    static_assert(sizeof(EntryPointer) == sizeof(void*), "the lists hold each entry by one word");

    // A new shared entry. A table holds a great many entries, most of them
    // made at once when it is read: they come from a pool of slots on huge
    // pages rather than one heap block each, and carry their holders' count
    // in the pool rather than in a control block of their own.
    template <typename... Args>
    static EntryPointer makeEntry(Args&&... args) {
        return EntryPointer::make(std::forward<Args>(args)...);
    }

    // The row of a (non-null) shared entry as a std::shared_ptr that holds the
    // entry: made on demand, its control block is the only memory it adds.
    static std::shared_ptr<const Row> sharedRow(const EntryPointer& entry) {
        const Row* row = &entry->row;
        return std::shared_ptr<const Row>(entry.toShared(), row);
    }

    struct IndexedOverview {
        std::size_t index;
        Entry entry;
        HistoryStoreEnvelope::Overview overview;
    };

    using OpenFunction = HistoryStoreEnvelope::OpenFunction;
    using RowPredicate = std::function<bool(const Row&)>;
    using BatchBody = std::function<void(const std::vector<IndexedOverview>&)>;

    HistoryHeaderTable() = default;
    HistoryHeaderTable(const HistoryHeaderTable&) = default;
    HistoryHeaderTable& operator=(const HistoryHeaderTable&) = default;
    // A table moved from is left empty.
    HistoryHeaderTable(HistoryHeaderTable&& other)
        : entries_(std::exchange(other.entries_, std::make_shared<Entries>())), handedOut_(other.handedOut_),
          byID_(std::move(other.byID_)), authoredIDs_(std::move(other.authoredIDs_)),
          promoteRestoredItems_(other.promoteRestoredItems_),
          missingOverviews_(std::exchange(other.missingOverviews_, 0)) {
        other.byID_.clear();
        other.authoredIDs_.clear();
    }
    HistoryHeaderTable& operator=(HistoryHeaderTable&& other) {
        if (this == &other) return *this;
        entries_ = std::exchange(other.entries_, std::make_shared<Entries>());
        handedOut_ = other.handedOut_;
        byID_ = std::move(other.byID_);
        authoredIDs_ = std::move(other.authoredIDs_);
        promoteRestoredItems_ = other.promoteRestoredItems_;
        missingOverviews_ = std::exchange(other.missingOverviews_, 0);
        other.byID_.clear();
        other.authoredIDs_.clear();
        return *this;
    }

    // Keeps the first entry of each id and sorts into table order.
    explicit HistoryHeaderTable(std::vector<Entry> entries, bool promoteRestoredItems = false)
        : promoteRestoredItems_(promoteRestoredItems) {
        std::vector<EntryPointer> shared;
        shared.reserve(entries.size());
        for (auto& entry : entries) shared.push_back(makeEntry(std::move(entry)));
        adopt(Entries(std::move(shared)));
    }
    // The same over entries already shared: they are taken as they are, not copied.
    static HistoryHeaderTable ofShared(Entries entries, bool promoteRestoredItems = false) {
        HistoryHeaderTable table;
        table.promoteRestoredItems_ = promoteRestoredItems;
        table.adopt(std::move(entries));
        return table;
    }

    // The same, the order worked out on `concurrent` while the index by id is
    // made here: for a large read whose ids are expected to differ. Should two
    // entries share an id after all, the table is made as ofShared makes it.
    static Task<HistoryHeaderTable> ofSharedWithOrderOn(Executor& concurrent, Entries given,
                                                        bool promoteRestoredItems = false) {
        std::vector<EntryPointer> pointers = given.takePointers();
        // The order task reads the pointers: it is awaited before they can go.
        Task<std::vector<std::size_t>> ordering = tableOrderTask(&pointers, promoteRestoredItems);
        JoinHandle<std::vector<std::size_t>> order = spawn(concurrent, std::move(ordering));
        HistoryHeaderTable table;
        table.promoteRestoredItems_ = promoteRestoredItems;
        bool distinct = true;
        std::exception_ptr failure;
        try {
            table.byID_.reserve(pointers.size());
            for (const auto& entry : pointers) {
                if (!table.indexEntry(entry)) {
                    distinct = false;
                    break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        std::vector<std::size_t> positions = co_await order;
        if (failure) std::rethrow_exception(failure);
        if (!distinct) co_return ofShared(Entries(std::move(pointers)), promoteRestoredItems);
        reorderInPlace(pointers, std::move(positions));
        table.entries_ = std::make_shared<Entries>(std::move(pointers));
        co_return table;
    }

    // Opens every header row of the store. All or nothing: one row that does
    // not open fails the load.
    static Task<HistoryHeaderTable> load(HistoryStore& store, bool promoteRestoredItems, OpenFunction open,
                                         Executor* concurrent = nullptr) {
        // Named steps: no co_await inside a larger expression (temporaries there
        // are not reliably kept across the suspension by every compiler).
        std::vector<HistoryStore::StoredMetaRow> stored = co_await store.allClipMetaRows();
        if (stored.empty()) co_return HistoryHeaderTable(std::vector<Entry>{}, promoteRestoredItems);
        auto rows = std::make_shared<const std::vector<HistoryStore::StoredMetaRow>>(std::move(stored));
        // At most 16 chunks up to 16,384 rows, chunks of 1024 beyond.
        const std::size_t chunkSize = std::min<std::size_t>((rows->size() + 15) / 16, 1024);
        const auto openChunk = [rows, open](std::size_t begin, std::size_t end) {
            std::vector<EntryPointer> opened;
            opened.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                const auto& row = (*rows)[i];
                auto meta =
                    HistoryStoreEnvelope::openMeta<Row>(row.meta, row.id, HistoryStoreEnvelope::metaLabel, open);
                opened.push_back(makeEntry(row.rid, std::move(meta.row), meta.overviewRevision, row.hasOverview));
            }
            return opened;
        };
        Task<std::vector<EntryPointer>> opening =
            inChunks<EntryPointer>(concurrent, rows->size(), chunkSize, openChunk);
        std::vector<EntryPointer> entries = co_await std::move(opening);
        co_return ofShared(Entries(std::move(entries)), promoteRestoredItems);
    }

    const Entries& entries() const { return *entries_; }
    // The entries as they are now, unchanged by any later change of the table.
    std::shared_ptr<const Entries> sharedEntries() const {
        handedOut_.set.store(true, std::memory_order_relaxed);
        return entries_;
    }
    std::size_t count() const { return entries_->size(); }
    bool isEmpty() const { return entries_->empty(); }
    bool contains(std::string_view id) const { return byID_.contains(id); }
    // The entry of an id, or none. The index by id points at the entry; its
    // shared holder is the list's, found by the entry's place in the order.
    EntryPointer find(const std::string& id) const {
        const Entry* const* found = byID_.find(id);
        return found ? positionOf(**found).shared() : nullptr;
    }
    // The entries of those of `ids` the table holds, each once, in table order. Each is
    // found by the index by id, so the cost goes with the ids asked for, not the table.
    std::vector<EntryPointer> findInTableOrder(const std::vector<std::string>& ids) const {
        std::vector<typename Entries::const_iterator> positions;
        positions.reserve(ids.size());
        for (const std::string& id : ids) {
            if (const Entry* const* found = byID_.find(id)) positions.push_back(positionOf(**found));
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        std::vector<EntryPointer> found;
        found.reserve(positions.size());
        for (const auto& position : positions) found.push_back(position.shared());
        return found;
    }
    // How many entries are pinned: the table keeps them first, so only they are looked at.
    std::size_t pinnedCount() const {
        std::size_t pinned = 0;
        for (const Entry& entry : *entries_) {
            if (!entry.row.isPinned) break;
            ++pinned;
        }
        return pinned;
    }
    std::size_t authoredCount() const { return authoredIDs_.size(); }
    bool containsAuthored(const std::string& id) const { return authoredIDs_.contains(id); }

    bool promoteRestoredItems() const { return promoteRestoredItems_; }
    void setPromoteRestoredItems(bool value) {
        if (value == promoteRestoredItems_) return;
        promoteRestoredItems_ = value;
        sortEntries();
    }

    void clear() {
        entries_ = std::make_shared<Entries>();
        byID_.clear();
        authoredIDs_.clear();
        missingOverviews_ = 0;
    }

    // How many entries have no overview stored yet.
    std::size_t missingOverviewCount() const { return missingOverviews_; }

    std::vector<Entry> entries(const std::vector<std::int64_t>& indexes) const {
        std::vector<Entry> result;
        for (const auto index : indexes) {
            if (index >= 0 && static_cast<std::size_t>(index) < entries_->size()) result.push_back((*entries_)[index]);
        }
        return result;
    }

    std::vector<Entry> page(std::int64_t offset, std::int64_t limit) const {
        const auto total = static_cast<std::int64_t>(entries_->size());
        if (offset < 0 || limit <= 0 || offset >= total) return {};
        const auto end = std::min(offset + limit, total);
        return std::vector<Entry>(entries_->begin() + offset, entries_->begin() + end);
    }

    // The overviews of the given entries that the store holds, by clip id.
    // Fails as a whole on the first overview that does not open, or when the
    // store's row for a row id is another clip's.
    static Task<std::map<std::string, HistoryStoreEnvelope::Overview>> readOverviews(std::vector<Entry> entries,
                                                                                     HistoryStore& store,
                                                                                     OpenFunction open,
                                                                                     Executor* concurrent = nullptr) {
        std::map<std::string, HistoryStoreEnvelope::Overview> result;
        if (entries.empty()) co_return result;
        auto byRID = std::make_shared<std::map<std::int64_t, Entry>>();
        std::vector<std::int64_t> rids;
        for (auto& entry : entries) {
            if (byRID->emplace(entry.rid, entry).second) rids.push_back(entry.rid);
        }
        std::vector<HistoryStore::OverviewRow> rows = co_await store.overviewsByRID(std::move(rids));
        auto stored = std::make_shared<const std::vector<HistoryStore::OverviewRow>>(std::move(rows));
        for (const auto& row : *stored) {
            const auto found = byRID->find(row.rid);
            if (found == byRID->end() || found->second.id() != row.id) {
                throw HistoryStoreEnvelope::Failure::rowIDMismatch();
            }
        }
        using Opened = std::pair<std::string, HistoryStoreEnvelope::Overview>;
        const std::size_t chunkSize = std::max<std::size_t>(1, (stored->size() + 15) / 16);
        const auto openChunk = [stored, byRID, open](std::size_t begin, std::size_t end) {
            std::vector<Opened> out;
            for (std::size_t i = begin; i < end; ++i) {
                const auto& row = (*stored)[i];
                const Entry& entry = byRID->at(row.rid);
                out.emplace_back(entry.id(), HistoryStoreEnvelope::openOverview(row.overview, entry.id(),
                                                                                entry.overviewRevision, open));
            }
            return out;
        };
        Task<std::vector<Opened>> opening = inChunks<Opened>(concurrent, stored->size(), chunkSize, openChunk);
        std::vector<Opened> opened = co_await std::move(opening);
        for (auto& [id, overview] : opened) result.emplace(std::move(id), std::move(overview));
        co_return result;
    }

    // Walks the entries that have an overview, `batchSize` at a time (at
    // least 1), reading each batch's overviews and handing them to `body`
    // before the next batch is read.
    Task<void> forEachOverviewBatch(std::int64_t batchSize, HistoryStore& store, OpenFunction open, BatchBody body,
                                    Executor* concurrent = nullptr) const {
        const std::size_t size = batchSize < 1 ? 1 : static_cast<std::size_t>(batchSize);
        std::vector<std::pair<std::size_t, Entry>> candidates;
        const Entries& all = *entries_;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].hasOverview) candidates.emplace_back(i, all[i]);
        }
        for (std::size_t start = 0; start < candidates.size(); start += size) {
            const std::size_t end = std::min(start + size, candidates.size());
            std::vector<Entry> batch;
            for (std::size_t i = start; i < end; ++i) batch.push_back(candidates[i].second);
            Task<std::map<std::string, HistoryStoreEnvelope::Overview>> reading =
                readOverviews(std::move(batch), store, open, concurrent);
            auto overviews = co_await std::move(reading);
            std::vector<IndexedOverview> triples;
            for (std::size_t i = start; i < end; ++i) {
                const auto found = overviews.find(candidates[i].second.id());
                if (found == overviews.end()) continue;
                triples.push_back({candidates[i].first, candidates[i].second, std::move(found->second)});
            }
            body(triples);
        }
    }

    std::optional<std::string> duplicateItemID(const std::string& checksum) const {
        if (checksum.empty()) return std::nullopt;
        // Made once in the rows' own form, so that each row compares as it is kept.
        const std::remove_cvref_t<decltype(std::declval<const Row&>().checksum)> wanted(checksum);
        for (const auto& entry : *entries_) {
            if (entry.row.checksum == wanted) return entry.id();
        }
        return std::nullopt;
    }

    void upsert(Entry entry) {
        auto added = makeEntry(std::move(entry));
        const std::string& id = added->id();
        Entries& all = mutableEntries();
        if (const Entry* replaced = byID_.erase(id)) {
            if (!replaced->hasOverview) --missingOverviews_;
            // The list holds the entry until this erase: nothing reads it after.
            all.erase(positionOf(*replaced));
        }
        if (!added->hasOverview) ++missingOverviews_;
        if (added->row.isAuthoredRow()) {
            authoredIDs_.insert(id);
        } else {
            authoredIDs_.erase(id);
        }
        // The rest is in table order already and the order is total, so placing
        // the entry at its sorted position gives exactly what a full sort would.
        all.insert(lowerBound(*added), added);
        byID_.insert(added.get());
    }

    void remove(const std::set<std::string>& ids) {
        if (ids.empty()) return;
        std::vector<const Entry*> removed;
        for (const auto& id : ids) {
            authoredIDs_.erase(id);
            if (const Entry* taken = byID_.erase(id)) {
                if (!taken->hasOverview) --missingOverviews_;
                removed.push_back(taken);
            }
        }
        if (removed.empty()) return;
        Entries& all = mutableEntries();
        // A few entries are taken out where they stand (each is read only
        // before its own erase, which may free it); many in one pass.
        if (removed.size() <= 16) {
            for (const auto& entry : removed) all.erase(positionOf(*entry));
        } else {
            const std::unordered_set<const Entry*> taken(removed.begin(), removed.end());
            all.eraseIf([&taken](const Entry& entry) { return taken.contains(&entry); });
        }
    }

    // An overview written under an older revision does not count.
    void markOverviewPresent(const std::string& id, std::int64_t expectedRevision) {
        const Entry** found = byID_.find(id);
        if (found == nullptr || (*found)->overviewRevision != expectedRevision) return;
        if ((*found)->hasOverview) return;
        --missingOverviews_;
        Entries& all = mutableEntries();
        const auto position = positionOf(**found);
        Entry marked = **found;
        marked.hasOverview = true;
        auto replaced = makeEntry(std::move(marked));
        *found = replaced.get();
        all.replace(static_cast<std::size_t>(position - all.begin()), std::move(replaced));
    }

    std::vector<Entry> entriesMissingOverview() const {
        std::vector<Entry> result;
        for (const auto& entry : *entries_) {
            if (!entry.hasOverview) result.push_back(entry);
        }
        return result;
    }

    using Timestamp = std::remove_cvref_t<decltype(std::declval<const Row&>().timestamp)>;

    std::vector<std::string> expiredIDs(const Timestamp& cutoff, const RowPredicate& isDurable) const {
        std::vector<std::string> ids;
        for (const auto& entry : *entries_) {
            if (!isDurable(entry.row) && entry.row.timestamp < cutoff) ids.push_back(entry.id());
        }
        return ids;
    }

    std::vector<std::string> overCountCapIDs(std::int64_t maxItems, const RowPredicate& isDurable) const {
        if (maxItems < 1) return {};
        std::vector<std::string> ids;
        std::int64_t kept = 0;
        for (const auto& entry : *entries_) {
            if (isDurable(entry.row)) continue;
            if (kept < maxItems) {
                ++kept;
            } else {
                ids.push_back(entry.id());
            }
        }
        return ids;
    }

    std::vector<std::string> overStorageBudgetIDs(std::int64_t maxBytes, const RowPredicate& isDurable) const {
        if (maxBytes < 1) return {};
        std::vector<const Entry*> candidates;
        std::int64_t total = 0;
        for (const auto& entry : *entries_) {
            if (isDurable(entry.row)) continue;
            candidates.push_back(&entry);
            total += static_cast<std::int64_t>(entry.row.size);
        }
        if (total <= maxBytes) return {};
        std::sort(candidates.begin(), candidates.end(), [](const Entry* lhs, const Entry* rhs) {
            if (lhs->row.timestamp != rhs->row.timestamp) return lhs->row.timestamp < rhs->row.timestamp;
            return idComesBefore(*lhs, *rhs);
        });
        std::vector<std::string> ids;
        for (const Entry* entry : candidates) {
            if (total <= maxBytes) break;
            ids.push_back(entry->id());
            total -= static_cast<std::int64_t>(entry->row.size);
        }
        return ids;
    }

    friend bool operator==(const HistoryHeaderTable& lhs, const HistoryHeaderTable& rhs) {
        return *lhs.entries_ == *rhs.entries_ && lhs.authoredIDs_ == rhs.authoredIDs_ &&
               lhs.promoteRestoredItems_ == rhs.promoteRestoredItems_;
    }

private:
    bool comesBefore(const Entry& lhs, const Entry& rhs) const {
        const Row& a = lhs.row;
        const Row& b = rhs.row;
        if (a.isPinned != b.isPinned) return a.isPinned;
        if (a.isPinned) {
            // A missing pin time counts as the earliest.
            if (a.pinnedAt != b.pinnedAt) {
                if (!a.pinnedAt) return true;
                if (!b.pinnedAt) return false;
                return *a.pinnedAt < *b.pinnedAt;
            }
            return idComesBefore(lhs, rhs);
        }
        const auto keyA = promoteRestoredItems_ && a.lastAccessed ? *a.lastAccessed : a.timestamp;
        const auto keyB = promoteRestoredItems_ && b.lastAccessed ? *b.lastAccessed : b.timestamp;
        if (keyA != keyB) return keyB < keyA;
        return idComesBefore(lhs, rhs);
    }
    // Ids in ascending byte order, compared as the rows keep them.
    static bool idComesBefore(const Entry& lhs, const Entry& rhs) {
        return HistoryStoreRowID<Row>::of(lhs.row) < HistoryStoreRowID<Row>::of(rhs.row);
    }

    // The positions of `pointers` in table order, by comesBefore's keys copied
    // out of the records first: the sort then runs over one contiguous array
    // instead of reaching into a record on the heap at every comparison.
    static std::vector<std::size_t> tableOrder(const std::vector<EntryPointer>& pointers, bool promoteRestoredItems) {
        using Time = std::remove_cvref_t<decltype(std::declval<const Row&>().timestamp)>;
        // 32 bytes, so that a launch's 100,000 keys take as little room as they can.
        struct SortKey {
            Time pinnedAt{};
            Time key{};
            const std::remove_cvref_t<decltype(HistoryStoreRowID<Row>::of(std::declval<const Row&>()))>* id = nullptr;
            std::uint32_t index = 0;
            bool pinned = false;
            bool hasPinnedAt = false;
        };
        if (pointers.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("a header table holds at most 2^32 - 1 entries");
        }
        std::vector<SortKey> keys;
        keys.reserve(pointers.size());
        for (std::size_t i = 0; i < pointers.size(); ++i) {
            const Row& row = pointers[i]->row;
            SortKey sortKey;
            sortKey.pinned = row.isPinned;
            sortKey.hasPinnedAt = row.pinnedAt.has_value();
            if (row.pinnedAt) sortKey.pinnedAt = *row.pinnedAt;
            sortKey.key = promoteRestoredItems && row.lastAccessed ? *row.lastAccessed : row.timestamp;
            sortKey.id = &HistoryStoreRowID<Row>::of(row);
            sortKey.index = static_cast<std::uint32_t>(i);
            keys.push_back(sortKey);
        }
        // The same order as comesBefore.
        std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
            if (a.pinned != b.pinned) return a.pinned;
            if (a.pinned) {
                if (a.hasPinnedAt != b.hasPinnedAt) return !a.hasPinnedAt;
                if (a.hasPinnedAt && a.pinnedAt != b.pinnedAt) return a.pinnedAt < b.pinnedAt;
                return *a.id < *b.id;
            }
            if (a.key != b.key) return b.key < a.key;
            return *a.id < *b.id;
        });
        std::vector<std::size_t> order;
        order.reserve(keys.size());
        for (const SortKey& sortKey : keys) order.push_back(sortKey.index);
        return order;
    }

    static Task<std::vector<std::size_t>> tableOrderTask(const std::vector<EntryPointer>* pointers,
                                                         bool promoteRestoredItems) {
        co_return tableOrder(*pointers, promoteRestoredItems);
    }

    // Moves the pointers into the given order where they stand: position i
    // takes the pointer at order[i]. No second list is made, so a large table
    // is never held twice while it is put in order. `order` must be a
    // permutation of the positions; it is used up as the cycles are followed.
    static void reorderInPlace(std::vector<EntryPointer>& pointers, std::vector<std::size_t> order) {
        for (std::size_t start = 0; start < order.size(); ++start) {
            if (order[start] == start) continue;
            EntryPointer first = std::move(pointers[start]);
            std::size_t at = start;
            while (order[at] != start) {
                const std::size_t from = order[at];
                pointers[at] = std::move(pointers[from]);
                order[at] = at;
                at = from;
            }
            pointers[at] = std::move(first);
            order[at] = at;
        }
    }

    // Sorts into table order.
    void sortEntries() {
        std::vector<EntryPointer> pointers = mutableEntries().takePointers();
        reorderInPlace(pointers, tableOrder(pointers, promoteRestoredItems_));
        *entries_ = Entries(std::move(pointers));
    }

    // Counts a new entry in the index by id, the authored ids and the missing
    // overviews; false, and nothing counted, when its id is held already.
    bool indexEntry(const EntryPointer& entry) {
        if (!byID_.insert(entry.get()).second) return false;
        if (entry->row.isAuthoredRow()) authoredIDs_.insert(entry->id());
        if (!entry->hasOverview) ++missingOverviews_;
        return true;
    }

    // Takes the entries, the first of each id, and sorts them.
    void adopt(Entries entries) {
        std::vector<EntryPointer> given = entries.takePointers();
        std::vector<EntryPointer> kept;
        kept.reserve(given.size());
        byID_.reserve(given.size());
        for (auto& entry : given) {
            if (indexEntry(entry)) kept.push_back(std::move(entry));
        }
        reorderInPlace(kept, tableOrder(kept, promoteRestoredItems_));
        entries_ = std::make_shared<Entries>(std::move(kept));
    }

    // The list, made anew first when it has been handed out or a snapshot
    // still shares it (the new list shares the old one's chunks, copying one
    // pointer a chunk). A list once handed out is never changed in place, even
    // when nobody holds it any more: whoever kept a weak reference to it (a
    // cache that knows a list by its identity) takes it to be what it was.
    Entries& mutableEntries() {
        if (handedOut_.set.exchange(false, std::memory_order_relaxed) || entries_.use_count() > 1) {
            entries_ = std::make_shared<Entries>(*entries_);
        }
        return *entries_;
    }

    typename Entries::const_iterator lowerBound(const Entry& entry) const {
        return std::lower_bound(entries_->begin(), entries_->end(), entry,
                                [this](const Entry& existing, const Entry& key) { return comesBefore(existing, key); });
    }

    // Where a held entry stands: found by its sort key, since the order is total.
    typename Entries::const_iterator positionOf(const Entry& held) const {
        auto position = lowerBound(held);
        if (position != entries_->end() && &*position == &held) return position;
        return std::find_if(entries_->begin(), entries_->end(),
                            [&held](const Entry& entry) { return &entry == &held; });
    }

    template <typename T, typename Fn>
    static Task<std::vector<T>> runChunk(Fn fn, std::size_t begin, std::size_t end) {
        co_return fn(begin, end);
    }

    // fn(begin, end) over [0, count) in chunks, on `concurrent` when given;
    // the results in chunk order. The first failure is rethrown after every
    // chunk has finished (so none outlives what it reads).
    template <typename T, typename Fn>
    static Task<std::vector<T>> inChunks(Executor* concurrent, std::size_t count, std::size_t chunkSize, Fn fn) {
        if (concurrent == nullptr || count <= chunkSize) co_return fn(0, count);
        std::vector<JoinHandle<std::vector<T>>> handles;
        for (std::size_t begin = 0; begin < count; begin += chunkSize) {
            handles.push_back(spawn(*concurrent, runChunk<T>(fn, begin, std::min(begin + chunkSize, count))));
        }
        std::vector<T> results;
        std::exception_ptr failure;
        for (auto& handle : handles) {
            try {
                auto part = co_await handle;
                if (!failure) std::move(part.begin(), part.end(), std::back_inserter(results));
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        co_return results;
    }

    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    // Whether `entries_` has been handed out (sharedEntries) since it was made.
    // A copied or moved flag counts as set: the list it stands for may have been.
    struct HandedOut {
        HandedOut() = default;
        HandedOut(const HandedOut&) : set(true) {}
        HandedOut& operator=(const HandedOut&) {
            set.store(true, std::memory_order_relaxed);
            return *this;
        }
        mutable std::atomic<bool> set{false};
    };
    HandedOut handedOut_;
    struct EntryID {
        decltype(auto) operator()(const Entry* entry) const { return entry->idView(); }
    };
    // Every entry of the list by its own id. It points at the entries the list
    // holds (plain pointers, no holders of their own to count) and always holds
    // exactly the list's entries, so none it points at is ever freed under it.
    FlatIDIndex<const Entry*, EntryID> byID_;
    std::set<std::string> authoredIDs_;
    bool promoteRestoredItems_ = false;
    std::size_t missingOverviews_ = 0;
};

} // namespace velmora
