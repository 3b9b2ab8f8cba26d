/*
 * Holds a sorted set of ids in memory and mirrors it to a replaceable store. The constructor fills
 * the set from the store; after that the store is only written, so queries are answered from
 * memory alone. Both record overloads and clear alter the set under the lock and pass the whole of
 * it to saveLocked once per call.
 */
#include "app/sync/SyncTombstoneLedger.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

SyncTombstoneLedger::UserDefaultsPersistence::UserDefaultsPersistence(UserDefaults& defaults, std::string key)
    : defaults_(defaults), key_(std::move(key)) {}

std::vector<std::string> SyncTombstoneLedger::UserDefaultsPersistence::load() {
    return defaults_.stringArrayForKey(key_).value_or(std::vector<std::string>{});
}

void SyncTombstoneLedger::UserDefaultsPersistence::save(const std::vector<std::string>& ids) {
    DefaultsValue::Array array;
    array.reserve(ids.size());
    for (const auto& id : ids) array.emplace_back(id);
    defaults_.set(key_, std::move(array));
}

SyncTombstoneLedger::InMemory::InMemory(std::vector<std::string> initial) : stored_(std::move(initial)) {}

std::vector<std::string> SyncTombstoneLedger::InMemory::load() {
    MutexLock guard(lock_);
    return stored_;
}

void SyncTombstoneLedger::InMemory::save(const std::vector<std::string>& ids) {
    MutexLock guard(lock_);
    stored_ = ids;
}

std::vector<std::string> SyncTombstoneLedger::InMemory::stored() const {
    MutexLock guard(lock_);
    return stored_;
}

SyncTombstoneLedger::SyncTombstoneLedger(std::unique_ptr<Persistence> persistence)
    : persistence_(std::move(persistence)) {
    const auto loaded = persistence_->load();
    ids_.insert(loaded.begin(), loaded.end());
}

void SyncTombstoneLedger::record(const std::string& id) {
    MutexLock guard(lock_);
    if (ids_.insert(id).second) saveLocked();
}

void SyncTombstoneLedger::record(const std::vector<std::string>& ids) {
    MutexLock guard(lock_);
    bool added = false;
    // The insert stands left of the || so that it runs for every id; with `added` first, the short
    // circuit would skip the inserts after the first new id. With {a} held, recording {a, b, c}
    // adds b and c and saves once.
    for (const auto& id : ids) added = ids_.insert(id).second || added;
    if (added) saveLocked();
}

void SyncTombstoneLedger::clear(const std::vector<std::string>& ids) {
    MutexLock guard(lock_);
    const std::size_t before = ids_.size();
    for (const auto& id : ids) ids_.erase(id);
    // Erasing can only shrink the set, so an equal size means that none of the ids was held.
    if (ids_.size() != before) saveLocked();
}

std::vector<std::string> SyncTombstoneLedger::sortedIDs() const {
    MutexLock guard(lock_);
    return {ids_.begin(), ids_.end()};
}

void SyncTombstoneLedger::saveLocked() { persistence_->save({ids_.begin(), ids_.end()}); }

} // namespace velmora
