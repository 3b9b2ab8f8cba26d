#pragma once

#include "platform/foundation/HugePageSlotPool.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

// A list of immutable records, each in a pooled slot of its own and held by a
// one-word shared holder (PooledShared), that reads like a list of the records
// themselves, kept in chunks of a few hundred holders that copies of the list
// share. Copying the list copies one pointer a chunk;
// a change copies only the chunk it changes when another list still holds it.
// So a list handed out as a snapshot of 100,000 records costs the next change
// a few hundred pointers, not 100,000, and freeing the snapshot later drops as
// few. Reading a record by its position is a lookup of its chunk, in constant
// time. Every element is non-null.
//
// A list is changed on one thread; lists that share chunks may be read and
// dropped on others meanwhile: a chunk is changed in place only while this
// list is its one holder.
template <typename T>
class ChunkedRecordList {
public:
    using Pointer = PooledShared<T>;
    using value_type = T;

    // A chunk splits in two past this many records; lists made whole are cut
    // into chunks of `fillSize`, which leaves room to insert before a split.
    static constexpr std::size_t maxChunkSize = 512;
    static constexpr std::size_t fillSize = 384;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;

        reference operator*() const { return *chunkBegin_[offset_]; }
        pointer operator->() const { return chunkBegin_[offset_].get(); }
        reference operator[](difference_type n) const { return *(*this + n); }
        const Pointer& shared() const { return chunkBegin_[offset_]; }

        const_iterator& operator++() {
            if (++offset_ == chunkSize_) {
                ++chunk_;
                offset_ = 0;
                enterChunk();
            }
            return *this;
        }
        const_iterator operator++(int) {
            auto copy = *this;
            ++*this;
            return copy;
        }
        const_iterator& operator--() {
            if (offset_ == 0) {
                --chunk_;
                enterChunk();
                offset_ = chunkSize_;
            }
            --offset_;
            return *this;
        }
        const_iterator operator--(int) {
            auto copy = *this;
            --*this;
            return copy;
        }
        const_iterator& operator+=(difference_type n) {
            *this = list_->iteratorAt(static_cast<std::size_t>(static_cast<difference_type>(index()) + n));
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index()) - static_cast<difference_type>(b.index());
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.chunk_ == b.chunk_ && a.offset_ == b.offset_;
        }
        friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.index() <=> b.index();
        }

    private:
        friend class ChunkedRecordList;
        const_iterator(const ChunkedRecordList* list, std::size_t chunk, std::size_t offset)
            : list_(list), chunk_(chunk), offset_(offset) {
            enterChunk();
        }
        // Keeps the current chunk's records at hand, so that a walk reads each
        // record through one pointer, as over a flat list.
        void enterChunk() {
            if (chunk_ < list_->chunks_.size()) {
                chunkBegin_ = list_->chunks_[chunk_]->data();
                chunkSize_ = list_->chunks_[chunk_]->size();
            } else {
                chunkBegin_ = nullptr;
                chunkSize_ = 0;
            }
        }
        std::size_t index() const { return list_->starts_[chunk_] + offset_; }

        const ChunkedRecordList* list_ = nullptr;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
        const Pointer* chunkBegin_ = nullptr;
        std::size_t chunkSize_ = 0;
    };
    using iterator = const_iterator;

    // The records' shared pointers by position, as a read-only range.
    class PointerView {
    public:
        class const_iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using iterator_concept = std::random_access_iterator_tag;
            using value_type = Pointer;
            using difference_type = std::ptrdiff_t;
            using pointer = const Pointer*;
            using reference = const Pointer&;

            const_iterator() = default;
            explicit const_iterator(typename ChunkedRecordList::const_iterator base) : base_(base) {}
            reference operator*() const { return base_.shared(); }
            pointer operator->() const { return &base_.shared(); }
            reference operator[](difference_type n) const { return (base_ + n).shared(); }
            const_iterator& operator++() {
                ++base_;
                return *this;
            }
            const_iterator operator++(int) {
                auto copy = *this;
                ++base_;
                return copy;
            }
            const_iterator& operator--() {
                --base_;
                return *this;
            }
            const_iterator operator--(int) {
                auto copy = *this;
                --base_;
                return copy;
            }
            const_iterator& operator+=(difference_type n) {
                base_ += n;
                return *this;
            }
            const_iterator& operator-=(difference_type n) {
                base_ -= n;
                return *this;
            }
            friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
            friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
            friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
            friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
                return a.base_ - b.base_;
            }
            friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.base_ == b.base_; }
            friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
                return a.base_ <=> b.base_;
            }

        private:
            typename ChunkedRecordList::const_iterator base_;
        };
        using iterator = const_iterator;

        explicit PointerView(const ChunkedRecordList& list) : list_(&list) {}
        std::size_t size() const { return list_->size(); }
        bool empty() const { return list_->empty(); }
        const Pointer& operator[](std::size_t index) const { return list_->shared(index); }
        const_iterator begin() const { return const_iterator(list_->begin()); }
        const_iterator end() const { return const_iterator(list_->end()); }

    private:
        const ChunkedRecordList* list_;
    };

    ChunkedRecordList() { reindex(); }
    explicit ChunkedRecordList(std::vector<Pointer> records) { assign(std::move(records)); }
    // Takes each record into a shared holder of its own.
    ChunkedRecordList(std::vector<T> records) { // NOLINT: implicit, a list of records reads as one
        std::vector<Pointer> shared;
        shared.reserve(records.size());
        for (auto& record : records) shared.push_back(Pointer::make(std::move(record)));
        assign(std::move(shared));
    }
    ChunkedRecordList(std::initializer_list<T> records) : ChunkedRecordList(std::vector<T>(records)) {}

    // A copy of every record, for code that needs them as plain values.
    operator std::vector<T>() const { // NOLINT: implicit, a list of records reads as one
        std::vector<T> copied;
        copied.reserve(size());
        for (const T& record : *this) copied.push_back(record);
        return copied;
    }

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, chunks_.size(), 0); }
    std::size_t size() const { return starts_.back(); }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t index) const { return *shared(index); }
    const T& front() const { return *chunks_.front()->front(); }
    const T& back() const { return *chunks_.back()->back(); }
    const Pointer& shared(std::size_t index) const {
        const std::size_t chunk = chunkOf(index);
        return (*chunks_[chunk])[index - starts_[chunk]];
    }
    PointerView pointers() const { return PointerView(*this); }

    // Every record's pointer, in order, in one vector.
    std::vector<Pointer> pointerVector() const {
        std::vector<Pointer> all;
        all.reserve(size());
        for (const auto& chunk : chunks_) all.insert(all.end(), chunk->begin(), chunk->end());
        return all;
    }
    // The same, leaving this list empty: the pointers are moved out of the
    // chunks this list alone holds.
    std::vector<Pointer> takePointers() {
        std::vector<Pointer> all;
        all.reserve(size());
        for (auto& chunk : chunks_) {
            if (chunk.use_count() == 1) {
                std::move(chunk->begin(), chunk->end(), std::back_inserter(all));
            } else {
                all.insert(all.end(), chunk->begin(), chunk->end());
            }
        }
        clear();
        return all;
    }

    void reserve(std::size_t) {}
    void clear() {
        chunks_.clear();
        reindex();
    }
    // Appends in constant time: the last chunk takes the record until it is
    // full, and the positions' index grows by what was added.
    void push_back(Pointer record) {
        if (chunks_.empty() || chunks_.back()->size() >= maxChunkSize) {
            auto chunk = std::make_shared<Chunk>();
            // A list that has filled a chunk is a long one: its next chunk takes its whole room at
            // once, rather than growing by doubling and leaving a trail of freed smaller blocks in
            // the heap between the records that stay.
            if (!chunks_.empty()) chunk->reserve(maxChunkSize);
            chunks_.push_back(std::move(chunk));
            starts_.push_back(starts_.back());
        }
        mutableChunk(chunks_.size() - 1).push_back(std::move(record));
        const std::size_t position = starts_.back()++;
        if (position % block == 0) blockChunks_.push_back(static_cast<std::uint32_t>(chunks_.size() - 1));
    }
    void push_back(T record) { push_back(Pointer::make(std::move(record))); }

    const_iterator insert(const_iterator position, Pointer record) {
        const std::size_t index = position.index();
        if (chunks_.empty()) {
            chunks_.push_back(std::make_shared<Chunk>());
            chunks_.back()->push_back(std::move(record));
            reindex();
            return begin();
        }
        // At the end of the list it is appended as push_back appends, in constant time: a
        // history filled oldest last (an import) never rebuilds the positions' index per record.
        if (index == size()) {
            push_back(std::move(record));
            return iteratorAt(index);
        }
        std::size_t chunk = chunkOf(index);
        Chunk& into = mutableChunk(chunk);
        into.insert(into.begin() + static_cast<std::ptrdiff_t>(index - starts_[chunk]), std::move(record));
        if (into.size() > maxChunkSize) {
            const auto half = static_cast<std::ptrdiff_t>(into.size() / 2);
            auto upper = std::make_shared<Chunk>(std::make_move_iterator(into.begin() + half),
                                                 std::make_move_iterator(into.end()));
            into.erase(into.begin() + half, into.end());
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(upper));
        }
        reindex();
        return iteratorAt(index);
    }

    const_iterator erase(const_iterator position) {
        const std::size_t index = position.index();
        const std::size_t chunk = position.chunk_;
        Chunk& from = mutableChunk(chunk);
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(position.offset_));
        if (from.empty()) {
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk));
        } else if (from.size() < maxChunkSize / 8) {
            mergeSmall(chunk);
        }
        reindex();
        return iteratorAt(index);
    }

    void replace(std::size_t index, Pointer record) {
        const std::size_t chunk = chunkOf(index);
        mutableChunk(chunk)[index - starts_[chunk]] = std::move(record);
    }

    // Takes out every record `predicate` holds for; it is asked once for each
    // record, in order. Chunks with none of them stay as they are, shared with
    // the lists that hold them.
    template <typename Predicate>
    std::size_t eraseIf(Predicate predicate) {
        std::size_t erased = 0;
        std::vector<std::shared_ptr<Chunk>> kept;
        kept.reserve(chunks_.size());
        for (auto& chunk : chunks_) {
            const auto first =
                std::find_if(chunk->begin(), chunk->end(), [&predicate](const Pointer& p) { return predicate(*p); });
            if (first == chunk->end()) {
                kept.push_back(std::move(chunk));
                continue;
            }
            ++erased;
            auto survivors = std::make_shared<Chunk>(chunk->begin(), first);
            for (auto it = first + 1; it != chunk->end(); ++it) {
                if (predicate(**it)) {
                    ++erased;
                } else {
                    survivors->push_back(*it);
                }
            }
            if (!survivors->empty()) kept.push_back(std::move(survivors));
        }
        chunks_ = std::move(kept);
        for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            if (chunks_[chunk]->size() < maxChunkSize / 8) chunk = mergeSmall(chunk);
        }
        reindex();
        return erased;
    }

    template <typename Compare>
    void sort(Compare compare) {
        std::vector<Pointer> all = takePointers();
        std::sort(all.begin(), all.end(), [&compare](const Pointer& a, const Pointer& b) { return compare(*a, *b); });
        assign(std::move(all));
    }

    // Record by record, by value.
    friend bool operator==(const ChunkedRecordList& lhs, const ChunkedRecordList& rhs) {
        if (lhs.size() != rhs.size()) return false;
        auto a = lhs.begin();
        for (auto b = rhs.begin(); b != rhs.end(); ++a, ++b) {
            if (a.shared() != b.shared() && !(*a == *b)) return false;
        }
        return true;
    }

    // How many chunks hold the records (for tests of the sharing).
    std::size_t chunkCount() const { return chunks_.size(); }
    // How many of this list's chunks `other` holds too.
    std::size_t sharedChunkCount(const ChunkedRecordList& other) const {
        std::vector<const Chunk*> theirs;
        for (const auto& chunk : other.chunks_) theirs.push_back(chunk.get());
        std::sort(theirs.begin(), theirs.end());
        return static_cast<std::size_t>(std::count_if(chunks_.begin(), chunks_.end(), [&theirs](const auto& chunk) {
            return std::binary_search(theirs.begin(), theirs.end(), chunk.get());
        }));
    }

private:
    using Chunk = std::vector<Pointer>;
    // Each run of `block` positions starts in the chunk `blockChunks_` names
    // for it; chunks hold a block or more but in rare states, so finding a
    // position's chunk steps past at most a few.
    static constexpr std::size_t block = 64;

    void assign(std::vector<Pointer> records) {
        chunks_.clear();
        chunks_.reserve((records.size() + fillSize - 1) / fillSize);
        for (std::size_t begin = 0; begin < records.size(); begin += fillSize) {
            const std::size_t end = std::min(begin + fillSize, records.size());
            chunks_.push_back(std::make_shared<Chunk>(std::make_move_iterator(records.begin() + begin),
                                                      std::make_move_iterator(records.begin() + end)));
        }
        reindex();
    }

    // The chunk, copied first when another list holds it too. Only this list
    // hands its chunks to others, and only on this thread, so a count of one
    // cannot grow while the chunk is changed.
    Chunk& mutableChunk(std::size_t chunk) {
        if (chunks_[chunk].use_count() != 1) chunks_[chunk] = std::make_shared<Chunk>(*chunks_[chunk]);
        return *chunks_[chunk];
    }

    // Joins a small chunk to a neighbour when the two fit in one; returns the
    // position of the chunk that now holds its records.
    std::size_t mergeSmall(std::size_t chunk) {
        const auto fits = [this](std::size_t a, std::size_t b) {
            return chunks_[a]->size() + chunks_[b]->size() <= maxChunkSize;
        };
        std::size_t into = chunk;
        std::size_t from = chunk;
        if (chunk + 1 < chunks_.size() && fits(chunk, chunk + 1)) {
            from = chunk + 1;
        } else if (chunk > 0 && fits(chunk - 1, chunk)) {
            into = chunk - 1;
        } else {
            return chunk;
        }
        Chunk& joined = mutableChunk(into);
        const Chunk& taken = *chunks_[from];
        joined.insert(joined.end(), taken.begin(), taken.end());
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(from));
        return into;
    }

    void reindex() {
        starts_.assign(chunks_.size() + 1, 0);
        for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            starts_[chunk + 1] = starts_[chunk] + chunks_[chunk]->size();
        }
        const std::size_t total = starts_.back();
        blockChunks_.assign((total + block - 1) / block, 0);
        std::size_t chunk = 0;
        for (std::size_t b = 0; b < blockChunks_.size(); ++b) {
            while (starts_[chunk + 1] <= b * block) ++chunk;
            blockChunks_[b] = static_cast<std::uint32_t>(chunk);
        }
    }

    // The chunk holding position `index` (< size()).
    std::size_t chunkOf(std::size_t index) const {
        std::size_t chunk = blockChunks_[index / block];
        while (starts_[chunk + 1] <= index) ++chunk;
        return chunk;
    }

    const_iterator iteratorAt(std::size_t index) const {
        if (index >= size()) return end();
        const std::size_t chunk = chunkOf(index);
        return const_iterator(this, chunk, index - starts_[chunk]);
    }

    std::vector<std::shared_ptr<Chunk>> chunks_;
    // Where each chunk starts, with the size of the list after the last.
    std::vector<std::size_t> starts_;
    std::vector<std::uint32_t> blockChunks_;
};

} // namespace velmora
