/*
 * Keeps keychain items in a map, with planned failures and call counts on top. Each keychain call
 * locks mutex_, passes through enter(), has its texts validated and then touches the items. A
 * planned fault therefore hides both a bad query and the item's real state, and the call changes
 * no item. Items are copied in and out, so callers hold no reference into the map.
 */
#include "platform/keychain/MemoryKeychainSeam.hpp"

namespace velmora {

// The caller must hold mutex_. The call is counted before anything can refuse it. After failNext()
// with a count of 2, the first call leaves remaining at 1, the second brings it to 0 and drops the
// fault, and the third gets success here.
KeychainStatus MemoryKeychainSeam::enter(Operation operation) {
    ++calls_[operation];
    auto fault = faults_.find(operation);
    if (fault == faults_.end()) return KeychainStatus::success;
    // Copied first, because the erase below destroys the fault.
    const KeychainStatus status = fault->second.status;
    if (--fault->second.remaining <= 0) faults_.erase(fault);
    return status;
}

KeychainStatus MemoryKeychainSeam::add(const KeychainItem& item) {
    MutexLock lock(mutex_);
    if (auto status = enter(Operation::add); status != KeychainStatus::success) return status;
    if (auto status = validate(item); status != KeychainStatus::success) return status;
    auto [position, inserted] = items_.try_emplace(keyOf(item.query), item);
    if (!inserted) return KeychainStatus::duplicateItem;
    // The flag belongs to one request, not to the stored item; lookup() fills in the asker's own.
    position->second.query.allowsInteraction = false;
    return KeychainStatus::success;
}

KeychainStatus MemoryKeychainSeam::update(const KeychainQuery& query, const Bytes& newData) {
    MutexLock lock(mutex_);
    if (auto status = enter(Operation::update); status != KeychainStatus::success) return status;
    if (auto status = validate(query); status != KeychainStatus::success) return status;
    auto found = items_.find(keyOf(query));
    if (found == items_.end()) return KeychainStatus::itemNotFound;
    found->second.data = newData;
    return KeychainStatus::success;
}

KeychainReadResult MemoryKeychainSeam::lookup(const KeychainQuery& query, Operation operation, bool withData) {
    MutexLock lock(mutex_);
    if (auto status = enter(operation); status != KeychainStatus::success) return {status, std::nullopt};
    if (auto status = validate(query); status != KeychainStatus::success) return {status, std::nullopt};
    auto found = items_.find(keyOf(query));
    if (found == items_.end()) return {KeychainStatus::itemNotFound, std::nullopt};
    KeychainItem item = found->second;
    item.query.allowsInteraction = query.allowsInteraction;
    // Clears the copy, so the stored data is untouched.
    if (!withData) item.data.clear();
    return {KeychainStatus::success, std::move(item)};
}

KeychainReadResult MemoryKeychainSeam::read(const KeychainQuery& query) {
    return lookup(query, Operation::read, true);
}

KeychainReadResult MemoryKeychainSeam::attributes(const KeychainQuery& query) {
    return lookup(query, Operation::attributes, false);
}

KeychainStatus MemoryKeychainSeam::remove(const KeychainQuery& query) {
    MutexLock lock(mutex_);
    if (auto status = enter(Operation::remove); status != KeychainStatus::success) return status;
    if (auto status = validate(query); status != KeychainStatus::success) return status;
    return items_.erase(keyOf(query)) == 0 ? KeychainStatus::itemNotFound : KeychainStatus::success;
}

KeychainListResult MemoryKeychainSeam::accounts(const std::string& service, KeychainHome home) {
    MutexLock lock(mutex_);
    if (auto status = enter(Operation::accounts); status != KeychainStatus::success) return {status, {}};
    // The empty account just completes the query so that validate() can check the service.
    if (auto status = validate(KeychainQuery{service, "", home, false}); status != KeychainStatus::success) {
        return {status, {}};
    }
    KeychainListResult result{KeychainStatus::success, {}};
    for (const auto& [key, item] : items_) {
        if (std::get<0>(key) == home && std::get<1>(key) == service) result.accounts.push_back(std::get<2>(key));
    }
    return result;
}

void MemoryKeychainSeam::failNext(Operation operation, KeychainStatus status, int count) {
    MutexLock lock(mutex_);
    // A count of zero or less cancels a pending fault; otherwise the new fault replaces the
    // pending one, and their counts do not add up.
    if (count <= 0) {
        faults_.erase(operation);
        return;
    }
    faults_[operation] = {status, count};
}

int MemoryKeychainSeam::callCount(Operation operation) const {
    MutexLock lock(mutex_);
    auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

std::size_t MemoryKeychainSeam::itemCount() const {
    MutexLock lock(mutex_);
    return items_.size();
}

} // namespace velmora
