#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velmora {

// A cache bounded by its number of entries and by the total of the costs given on
// insertion (0 means no bound for either). When a bound is exceeded the least
// recently used entries are evicted; get() and insert() count as a use. An entry
// whose cost alone exceeds the cost bound is not kept. Thread-safe.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t countLimit = 0, std::size_t totalCostLimit = 0)
        : countLimit_(countLimit), totalCostLimit_(totalCostLimit) {}

    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // Inserts or replaces the value for `key` and marks it most recently used.
    void insert(const Key& key, Value value, std::size_t cost = 0) {
        MutexLock lock(mutex_);
        if (auto found = index_.find(key); found != index_.end()) eraseLocked(found->second);
        order_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, order_.begin());
        totalCost_ += cost;
        trimLocked();
    }

    // The value for `key`, now the most recently used; nullopt when absent.
    std::optional<Value> get(const Key& key) {
        MutexLock lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, found->second);
        return found->second->value;
    }

    // Whether `key` is cached, without counting as a use.
    bool contains(const Key& key) const {
        MutexLock lock(mutex_);
        return index_.contains(key);
    }

    void remove(const Key& key) {
        MutexLock lock(mutex_);
        if (auto found = index_.find(key); found != index_.end()) eraseLocked(found->second);
    }

    void removeAll() {
        MutexLock lock(mutex_);
        order_.clear();
        index_.clear();
        totalCost_ = 0;
    }

    std::size_t count() const {
        MutexLock lock(mutex_);
        return index_.size();
    }

    std::size_t totalCost() const {
        MutexLock lock(mutex_);
        return totalCost_;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };
    using Iterator = typename std::list<Entry>::iterator;

    void eraseLocked(Iterator it) REQUIRES(mutex_) {
        totalCost_ -= it->cost;
        index_.erase(it->key);
        order_.erase(it);
    }

    void trimLocked() REQUIRES(mutex_) {
        while (!order_.empty() && ((countLimit_ != 0 && index_.size() > countLimit_) ||
                                   (totalCostLimit_ != 0 && totalCost_ > totalCostLimit_))) {
            eraseLocked(std::prev(order_.end()));
        }
    }

    const std::size_t countLimit_;
    const std::size_t totalCostLimit_;
    mutable Mutex mutex_;
    std::list<Entry> order_ GUARDED_BY(mutex_); // most recently used first
    std::unordered_map<Key, Iterator, Hash> index_ GUARDED_BY(mutex_);
    std::size_t totalCost_ GUARDED_BY(mutex_) = 0;
};

} // namespace velmora
