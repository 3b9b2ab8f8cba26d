/*
 * Keeps a bounded, ordered list of ids in a deque, with a hash set of the same ids beside it to
 * spot duplicates quickly. The constructor fills both from the persistence and record adds to
 * both; each then trims from the front. The two containers must change together, or an id that was
 * pushed out could never be recorded again.
 */
#include "app/sync/SyncEvictionLedger.hpp"

#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>

namespace velmora {

SyncEvictionLedger::UserDefaultsPersistence::UserDefaultsPersistence(UserDefaults& defaults, std::string key)
    : defaults_(defaults), key_(std::move(key)) {}

std::vector<std::string> SyncEvictionLedger::UserDefaultsPersistence::load() {
    return defaults_.stringArrayForKey(key_).value_or(std::vector<std::string>{});
}

void SyncEvictionLedger::UserDefaultsPersistence::save(const std::vector<std::string>& order) {
    DefaultsValue::Array array;
    array.reserve(order.size());
    for (const auto& id : order) array.emplace_back(id);
    defaults_.set(key_, std::move(array));
}

SyncEvictionLedger::SyncEvictionLedger(std::unique_ptr<Persistence> persistence, std::size_t capacity)
    : persistence_(std::move(persistence)), capacity_(std::max<std::size_t>(capacity, 1)) {
    for (auto& id : persistence_->load()) {
        if (membership_.insert(id).second) order_.push_back(std::move(id));
    }
    trimLocked();
}

void SyncEvictionLedger::record(const std::vector<std::string>& ids) {
    MutexLock guard(lock_);
    bool appended = false;
    for (const auto& id : ids) {
        // A known id keeps its old place: recording "a" into [a, b] leaves it first in line to be
        // pushed out.
        if (!membership_.insert(id).second) continue;
        order_.push_back(id);
        appended = true;
    }
    const bool trimmed = trimLocked();
    if (appended || trimmed) persistence_->save({order_.begin(), order_.end()});
}

std::vector<std::string> SyncEvictionLedger::order() const {
    MutexLock guard(lock_);
    return {order_.begin(), order_.end()};
}

bool SyncEvictionLedger::trimLocked() {
    if (order_.size() <= capacity_) return false;
    while (order_.size() > capacity_) {
        // The set is erased first, because front() refers to the string that pop_front destroys.
        membership_.erase(order_.front());
        order_.pop_front();
    }
    return true;
}

} // namespace velmora
