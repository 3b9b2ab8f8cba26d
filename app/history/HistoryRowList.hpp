#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/ChunkedRecordList.hpp"
#include "core/history/HistoryHeaderEntry.hpp"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

// Header rows, each an immutable record, in a list that reads like a list of
// the rows themselves. Each row sits in a header-table entry: the table's own
// entry of the same clip where the table holds it, else an entry of its own.
// The list keeps the entries in chunks of pointers as the table does, and a
// list taken from the table's entries shares the table's chunks: neither
// copies a chunk until it changes it, so the rows the launch left unloaded
// (most of the table) cost no second list of pointers. Copying the list
// copies one pointer a chunk; a row is never freed while a list holds it.
class HistoryRowList {
public:
    using Row = ClipboardHistoryMetadata;
    using Entry = HistoryHeaderEntry<Row>;
    using Entries = ChunkedRecordList<Entry>;
    using EntryPointer = Entries::Pointer;
    using Pointer = std::shared_ptr<const Row>;
    using value_type = Row;

    // A row with the entry that holds it: it gives the row's shared pointer
    // (sharing the entry's ownership) and goes into another list as the same
    // entry, not a copy.
    class SharedRow {
    public:
        SharedRow(EntryPointer entry) : entry_(std::move(entry)) {} // NOLINT: implicit, an entry holds its row
        const Row& operator*() const { return entry_->row; }
        const Row* operator->() const { return &entry_->row; }
        const Row* get() const { return entry_ ? &entry_->row : nullptr; }
        // A std::shared_ptr of the row, made on demand, that holds the entry.
        operator Pointer() const { // NOLINT: implicit
            if (!entry_) return nullptr;
            const Row* row = &entry_->row;
            return Pointer(entry_.toShared(), row);
        }
        explicit operator bool() const { return entry_ != nullptr; }
        const EntryPointer& entry() const { return entry_; }

    private:
        EntryPointer entry_;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row*;
        using reference = const Row&;

        const_iterator() = default;
        explicit const_iterator(Entries::const_iterator base) : base_(base) {}

        reference operator*() const { return base_->row; }
        pointer operator->() const { return &base_->row; }
        reference operator[](difference_type n) const { return base_[n].row; }
        SharedRow shared() const { return base_.shared(); }
        const Entries::const_iterator& entry() const { return base_; }

        const_iterator& operator++() { ++base_; return *this; }
        const_iterator operator++(int) { auto copy = *this; ++base_; return copy; }
        const_iterator& operator--() { --base_; return *this; }
        const_iterator operator--(int) { auto copy = *this; --base_; return copy; }
        const_iterator& operator+=(difference_type n) { base_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { base_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.base_ - b.base_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.base_ == b.base_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.base_ <=> b.base_; }

    private:
        Entries::const_iterator base_;
    };
    using iterator = const_iterator;

    HistoryRowList() = default;
    // The rows of these entries, sharing their chunks.
    explicit HistoryRowList(Entries entries) : entries_(std::move(entries)) {}
    // Each row copied into an entry of its own.
    explicit HistoryRowList(const std::vector<Pointer>& rows) {
        for (const auto& row : rows) push_back(*row);
    }
    HistoryRowList(std::vector<Row> rows) { // NOLINT: implicit, a list of records reads as one
        std::vector<EntryPointer> held;
        held.reserve(rows.size());
        for (auto& row : rows) held.push_back(entryOf(std::move(row)));
        entries_ = Entries(std::move(held));
    }
    HistoryRowList(std::initializer_list<Row> rows) : HistoryRowList(std::vector<Row>(rows)) {}

    // A copy of every row, for code that needs them as plain values.
    operator std::vector<Row>() const { // NOLINT: implicit, a list of records reads as one
        std::vector<Row> copied;
        copied.reserve(size());
        for (const auto& entry : entries_) copied.push_back(entry.row);
        return copied;
    }

    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Row& operator[](std::size_t index) const { return entries_[index].row; }
    const Row& front() const { return entries_.front().row; }
    const Row& back() const { return entries_.back().row; }
    SharedRow shared(std::size_t index) const { return entries_.shared(index); }
    // The entries that hold the rows, in the list's order.
    const Entries& entries() const { return entries_; }

    void reserve(std::size_t) {}
    void clear() { entries_.clear(); }
    void push_back(SharedRow row) { entries_.push_back(row.entry()); }
    // A row given by its own pointer is copied into an entry of its own.
    void push_back(const Pointer& row) { push_back(*row); }
    void push_back(Row row) { entries_.push_back(entryOf(std::move(row))); }
    const_iterator insert(const_iterator position, SharedRow row) {
        return const_iterator(entries_.insert(position.entry(), row.entry()));
    }
    const_iterator erase(const_iterator position) { return const_iterator(entries_.erase(position.entry())); }
    void replace(std::size_t index, SharedRow row) { entries_.replace(index, row.entry()); }
    void replace(std::size_t index, Row row) { entries_.replace(index, entryOf(std::move(row))); }
    // Takes out every row `predicate` holds for; chunks with none of them stay
    // shared with the lists that hold them.
    template <typename Predicate>
    std::size_t eraseIf(Predicate predicate) {
        return entries_.eraseIf([&predicate](const Entry& entry) { return predicate(entry.row); });
    }
    template <typename Compare>
    void sort(Compare compare) {
        entries_.sort([&compare](const Entry& a, const Entry& b) { return compare(a.row, b.row); });
    }

    // Row by row, by value.
    friend bool operator==(const HistoryRowList& lhs, const HistoryRowList& rhs) {
        if (lhs.size() != rhs.size()) return false;
        auto a = lhs.entries_.begin();
        for (auto b = rhs.entries_.begin(); b != rhs.entries_.end(); ++a, ++b) {
            if (&*a != &*b && !(a->row == b->row)) return false;
        }
        return true;
    }

private:
    // A row that no table entry holds, in an entry of its own (no row id, no overview).
    static EntryPointer entryOf(Row row) { return EntryPointer::make(0, std::move(row), 0, false); }

    Entries entries_;
};

} // namespace velmora
