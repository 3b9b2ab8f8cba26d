#pragma once

#include "core/history/HistoryHeaderSortableRow.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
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
// The store-backed operations open sealed rows in parallel chunks when given
// an executor for it (a thread pool), else on the calling thread.
template <HistoryHeaderSortableRow Row>
class HistoryHeaderTable {
public:
    struct Entry {
        std::int64_t rid = 0;
        Row row;
        std::int64_t overviewRevision = 0;
        bool hasOverview = false;

        Entry(std::int64_t rid, Row row, std::int64_t overviewRevision, bool hasOverview)
            : rid(rid), row(std::move(row)), overviewRevision(overviewRevision), hasOverview(hasOverview) {}
        const std::string& id() const { return HistoryStoreRowID<Row>::of(row); }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct IndexedOverview {
        std::size_t index;
        Entry entry;
        HistoryStoreEnvelope::Overview overview;
    };

    using OpenFunction = HistoryStoreEnvelope::OpenFunction;
    using RowPredicate = std::function<bool(const Row&)>;
    using BatchBody = std::function<void(const std::vector<IndexedOverview>&)>;

    HistoryHeaderTable() = default;

    // Keeps the first entry of each id and sorts into table order.
    explicit HistoryHeaderTable(std::vector<Entry> entries, bool promoteRestoredItems = false)
        : promoteRestoredItems_(promoteRestoredItems) {
        std::unordered_set<std::string> seen;
        for (auto& entry : entries) {
            if (!seen.insert(entry.id()).second) continue;
            if (entry.row.isAuthoredRow()) authoredIDs_.insert(entry.id());
            entries_.push_back(std::move(entry));
        }
        sortEntries();
    }

    // Opens every header row of the store. All or nothing: one row that does
    // not open fails the load.
    static Task<HistoryHeaderTable> load(HistoryStore& store, bool promoteRestoredItems, OpenFunction open,
                                         Executor* concurrent = nullptr) {
        // Named steps: no co_await inside a larger expression (temporaries there
        // are not reliably kept across the suspension by every compiler).
        std::vector<HistoryStore::StoredMetaRow> stored = co_await store.allClipMetaRows();
        if (stored.empty()) co_return HistoryHeaderTable({}, promoteRestoredItems);
        auto rows = std::make_shared<const std::vector<HistoryStore::StoredMetaRow>>(std::move(stored));
        // At most 16 chunks up to 16,384 rows, chunks of 1024 beyond.
        const std::size_t chunkSize = std::min<std::size_t>((rows->size() + 15) / 16, 1024);
        const auto openChunk = [rows, open](std::size_t begin, std::size_t end) {
            std::vector<Entry> opened;
            opened.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                const auto& row = (*rows)[i];
                auto meta = HistoryStoreEnvelope::openMeta<Row>(row.meta, row.id, HistoryStoreEnvelope::metaLabel, open);
                opened.emplace_back(row.rid, std::move(meta.row), meta.overviewRevision, row.hasOverview);
            }
            return opened;
        };
        Task<std::vector<Entry>> opening = inChunks<Entry>(concurrent, rows->size(), chunkSize, openChunk);
        std::vector<Entry> entries = co_await std::move(opening);
        co_return HistoryHeaderTable(std::move(entries), promoteRestoredItems);
    }

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t count() const { return entries_.size(); }
    bool isEmpty() const { return entries_.empty(); }
    std::size_t authoredCount() const { return authoredIDs_.size(); }
    bool containsAuthored(const std::string& id) const { return authoredIDs_.contains(id); }

    bool promoteRestoredItems() const { return promoteRestoredItems_; }
    void setPromoteRestoredItems(bool value) {
        if (value == promoteRestoredItems_) return;
        promoteRestoredItems_ = value;
        sortEntries();
    }

    void clear() {
        entries_.clear();
        authoredIDs_.clear();
    }

    std::vector<Entry> entries(const std::vector<std::int64_t>& indexes) const {
        std::vector<Entry> result;
        for (const auto index : indexes) {
            if (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) result.push_back(entries_[index]);
        }
        return result;
    }

    std::vector<Entry> page(std::int64_t offset, std::int64_t limit) const {
        const auto total = static_cast<std::int64_t>(entries_.size());
        if (offset < 0 || limit <= 0 || offset >= total) return {};
        const auto end = std::min(offset + limit, total);
        return std::vector<Entry>(entries_.begin() + offset, entries_.begin() + end);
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
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].hasOverview) candidates.emplace_back(i, entries_[i]);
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
        for (const auto& entry : entries_) {
            if (entry.row.checksum == checksum) return entry.id();
        }
        return std::nullopt;
    }

    void upsert(Entry entry) {
        const std::string id = entry.id();
        std::erase_if(entries_, [&](const Entry& existing) { return existing.id() == id; });
        if (entry.row.isAuthoredRow()) {
            authoredIDs_.insert(id);
        } else {
            authoredIDs_.erase(id);
        }
        // The rest is in table order already and the order is total, so placing
        // the entry at its sorted position gives exactly what a full sort would.
        const auto position = std::lower_bound(
            entries_.begin(), entries_.end(), entry,
            [this](const Entry& existing, const Entry& added) { return comesBefore(existing, added); });
        entries_.insert(position, std::move(entry));
    }

    void remove(const std::set<std::string>& ids) {
        if (ids.empty()) return;
        for (const auto& id : ids) authoredIDs_.erase(id);
        std::erase_if(entries_, [&](const Entry& entry) { return ids.contains(entry.id()); });
    }

    // An overview written under an older revision does not count.
    void markOverviewPresent(const std::string& id, std::int64_t expectedRevision) {
        for (auto& entry : entries_) {
            if (entry.id() == id && entry.overviewRevision == expectedRevision) {
                entry.hasOverview = true;
                return;
            }
        }
    }

    std::vector<Entry> entriesMissingOverview() const {
        std::vector<Entry> result;
        for (const auto& entry : entries_) {
            if (!entry.hasOverview) result.push_back(entry);
        }
        return result;
    }

    using Timestamp = std::remove_cvref_t<decltype(std::declval<const Row&>().timestamp)>;

    std::vector<std::string> expiredIDs(const Timestamp& cutoff, const RowPredicate& isDurable) const {
        std::vector<std::string> ids;
        for (const auto& entry : entries_) {
            if (!isDurable(entry.row) && entry.row.timestamp < cutoff) ids.push_back(entry.id());
        }
        return ids;
    }

    std::vector<std::string> overCountCapIDs(std::int64_t maxItems, const RowPredicate& isDurable) const {
        if (maxItems < 1) return {};
        std::vector<std::string> ids;
        std::int64_t kept = 0;
        for (const auto& entry : entries_) {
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
        for (const auto& entry : entries_) {
            if (isDurable(entry.row)) continue;
            candidates.push_back(&entry);
            total += static_cast<std::int64_t>(entry.row.size);
        }
        if (total <= maxBytes) return {};
        std::sort(candidates.begin(), candidates.end(), [](const Entry* lhs, const Entry* rhs) {
            if (lhs->row.timestamp != rhs->row.timestamp) return lhs->row.timestamp < rhs->row.timestamp;
            return lhs->id() < rhs->id();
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
        return lhs.entries_ == rhs.entries_ && lhs.authoredIDs_ == rhs.authoredIDs_ &&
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
            return lhs.id() < rhs.id();
        }
        const auto keyA = promoteRestoredItems_ && a.lastAccessed ? *a.lastAccessed : a.timestamp;
        const auto keyB = promoteRestoredItems_ && b.lastAccessed ? *b.lastAccessed : b.timestamp;
        if (keyA != keyB) return keyB < keyA;
        return lhs.id() < rhs.id();
    }

    void sortEntries() {
        std::sort(entries_.begin(), entries_.end(),
                  [this](const Entry& lhs, const Entry& rhs) { return comesBefore(lhs, rhs); });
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

    std::vector<Entry> entries_;
    std::set<std::string> authoredIDs_;
    bool promoteRestoredItems_ = false;
};

} // namespace velmora
