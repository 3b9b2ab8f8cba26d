#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

// A list of immutable records, each held by a shared pointer, that reads like
// a list of the records themselves. Copying the list copies pointers: the
// records are shared, never duplicated, so one record per clip can be held by
// the header table, the unloaded rows and a search's snapshot at once.
// Every element is non-null.
template <typename T>
class SharedRecordList {
public:
    using Pointer = std::shared_ptr<const T>;
    using value_type = T;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename std::vector<Pointer>::const_iterator base) : base_(base) {}

        reference operator*() const { return **base_; }
        pointer operator->() const { return base_->get(); }
        reference operator[](difference_type n) const { return *base_[n]; }
        const Pointer& shared() const { return *base_; }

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
        typename std::vector<Pointer>::const_iterator base_;
    };
    using iterator = const_iterator;

    SharedRecordList() = default;
    explicit SharedRecordList(std::vector<Pointer> records) : records_(std::move(records)) {}
    // Takes each record into a shared holder of its own.
    SharedRecordList(std::vector<T> records) { // NOLINT: implicit, a list of records reads as one
        records_.reserve(records.size());
        for (auto& record : records) records_.push_back(std::make_shared<const T>(std::move(record)));
    }

    SharedRecordList(std::initializer_list<T> records) : SharedRecordList(std::vector<T>(records)) {}

    // A copy of every record, for code that needs them as plain values.
    operator std::vector<T>() const { // NOLINT: implicit, a list of records reads as one
        std::vector<T> copied;
        copied.reserve(records_.size());
        for (const auto& record : records_) copied.push_back(*record);
        return copied;
    }

    const_iterator begin() const { return const_iterator(records_.begin()); }
    const_iterator end() const { return const_iterator(records_.end()); }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const T& operator[](std::size_t index) const { return *records_[index]; }
    const T& front() const { return *records_.front(); }
    const T& back() const { return *records_.back(); }
    const Pointer& shared(std::size_t index) const { return records_[index]; }

    void reserve(std::size_t count) { records_.reserve(count); }
    void clear() { records_.clear(); }
    void push_back(Pointer record) { records_.push_back(std::move(record)); }
    void push_back(T record) { records_.push_back(std::make_shared<const T>(std::move(record))); }
    const_iterator insert(const_iterator position, Pointer record) {
        const auto at = records_.begin() + (position - begin());
        return const_iterator(records_.insert(at, std::move(record)));
    }
    const_iterator erase(const_iterator position) {
        const auto at = records_.begin() + (position - begin());
        return const_iterator(records_.erase(at));
    }
    void replace(std::size_t index, Pointer record) { records_[index] = std::move(record); }
    template <typename Predicate>
    std::size_t eraseIf(Predicate predicate) {
        return std::erase_if(records_, [&predicate](const Pointer& record) { return predicate(*record); });
    }
    template <typename Compare>
    void sort(Compare compare) {
        std::sort(records_.begin(), records_.end(),
                  [&compare](const Pointer& a, const Pointer& b) { return compare(*a, *b); });
    }

    std::vector<Pointer>& pointers() { return records_; }
    const std::vector<Pointer>& pointers() const { return records_; }

    // Record by record, by value.
    friend bool operator==(const SharedRecordList& lhs, const SharedRecordList& rhs) {
        if (lhs.size() != rhs.size()) return false;
        for (std::size_t i = 0; i < lhs.size(); ++i) {
            if (lhs.records_[i] != rhs.records_[i] && !(*lhs.records_[i] == *rhs.records_[i])) return false;
        }
        return true;
    }

private:
    std::vector<Pointer> records_;
};

} // namespace velmora
