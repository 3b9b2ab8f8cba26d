/*
 * Provides two stores behind one interface. `SystemKeychain` turns each call into an attribute
 * dictionary and the returned status into a value, nothing or an exception; `MemoryKeychainSeam`
 * keeps a locked map instead. In both, writing creates or replaces, and a missing item is an
 * ordinary outcome of reading and removing. The system store tests its refusal flag first in each
 * operation, before the item calls are reached.
 */
#include "core/account/keychain/KeychainSeam.hpp"

#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keychain/KeychainTestIsolation.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

namespace velmora::account {

// The test-process check is made once, here, and its answer holds for the object's lifetime. The
// item store is still constructed in a test process, but the refusal flag keeps reads, writes and
// removals from calling it.
std::shared_ptr<SystemKeychain> SystemKeychain::makeDefault() {
    return std::make_shared<SystemKeychain>(
        std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>()),
        KeychainTestIsolation::isTestProcess());
}

// These four attributes identify an item. Adding, reading, updating and removing all start from
// them, so an attribute changed here changes which existing items are found.
KeychainDictionary SystemKeychain::baseQuery(const std::string& service, const std::string& account) {
    return {
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service},
        {keychainAttr::account, account},
        {keychainAttr::synchronizable, false},
    };
}

std::optional<Bytes> SystemKeychain::read(const std::string& service, const std::string& account) {
    if (refusesAll_) throw KeychainSeamError::unexpectedStatus(KeychainTestIsolation::refusedStatus);
    KeychainDictionary query = baseQuery(service, account);
    query[keychainAttr::returnData] = true;
    query[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitOne);
    KeychainCopyOutcome outcome = items_->copyMatching(query);
    if (outcome.status == errSec::success) {
        // Success alone is not enough: the result may be absent or hold attributes instead of
        // bytes, and either case is reported as a decode failure.
        Bytes* data = outcome.result ? std::get_if<Bytes>(&*outcome.result) : nullptr;
        if (data == nullptr) throw KeychainSeamError::unexpectedStatus(errSec::decode);
        return std::move(*data);
    }
    // Only this status means "no item". An item with empty data comes back as empty bytes, so
    // callers can tell the two apart.
    if (outcome.status == errSec::itemNotFound) return std::nullopt;
    throw KeychainSeamError::unexpectedStatus(outcome.status);
}

void SystemKeychain::write(const Bytes& data, const std::string& service, const std::string& account) {
    if (refusesAll_) throw KeychainSeamError::unexpectedStatus(KeychainTestIsolation::refusedStatus);
    KeychainDictionary attributes = baseQuery(service, account);
    attributes[keychainAttr::valueData] = data;
    attributes[keychainAttr::accessible] = std::string(keychainAttr::accessibleWhenUnlockedThisDeviceOnly);
    // Adding first and updating on a duplicate needs no lookup beforehand, so an item created by
    // someone else just before this call is handled as a replacement.
    const OSStatus added = items_->add(attributes);
    if (added == errSec::success) return;
    if (added != errSec::duplicateItem) throw KeychainSeamError::unexpectedStatus(added);
    // The item exists: replace its data only, keeping its accessibility.
    const OSStatus updated = items_->update(baseQuery(service, account), {{keychainAttr::valueData, data}});
    if (updated != errSec::success) throw KeychainSeamError::unexpectedStatus(updated);
}

void SystemKeychain::remove(const std::string& service, const std::string& account) {
    if (refusesAll_) throw KeychainSeamError::unexpectedStatus(KeychainTestIsolation::refusedStatus);
    const OSStatus status = items_->remove(baseQuery(service, account));
    // A missing item counts as removed, so the call can be repeated without error.
    if (status != errSec::success && status != errSec::itemNotFound) throw KeychainSeamError::unexpectedStatus(status);
}

// The separator keeps pairs apart that would otherwise join alike: "ab" with "c" and "a" with "bc"
// would both give "abc". It is added with `push_back` because appending the literal "\0" would add
// nothing.
std::string MemoryKeychainSeam::key(const std::string& service, const std::string& account) {
    std::string joined = service;
    joined.push_back('\0');
    joined += account;
    return joined;
}

std::optional<Bytes> MemoryKeychainSeam::read(const std::string& service, const std::string& account) {
    const MutexLock guard(lock_);
    const auto found = items_.find(key(service, account));
    if (found == items_.end()) return std::nullopt;
    // The bytes are copied while the lock is still held, so the caller's copy is unaffected by
    // later writes.
    return found->second;
}

void MemoryKeychainSeam::write(const Bytes& data, const std::string& service, const std::string& account) {
    const MutexLock guard(lock_);
    items_[key(service, account)] = data;
}

void MemoryKeychainSeam::remove(const std::string& service, const std::string& account) {
    const MutexLock guard(lock_);
    // Erasing an absent key does nothing, which matches the system store's treatment of a missing
    // item.
    items_.erase(key(service, account));
}

} // namespace velmora::account
