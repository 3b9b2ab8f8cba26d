#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Mutex.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmora::account {

// The account layer's keychain access: one generic-password item by service
// and account, read, written and deleted. Failures throw KeychainSeamError with
// the keychain status. (The platform's velmora::KeychainSeam is the item store
// underneath; this one is the account layer's narrow view of it.)
class KeychainSeam {
public:
    virtual ~KeychainSeam() = default;
    // The item's data, or nothing when there is no such item.
    virtual std::optional<Bytes> read(const std::string& service, const std::string& account) = 0;
    // Creates the item or replaces its data.
    virtual void write(const Bytes& data, const std::string& service, const std::string& account) = 0;
    // Removes the item; removing a missing item is not an error.
    virtual void remove(const std::string& service, const std::string& account) = 0;
};

// The seam over the keychain's item calls: plain items (not synchronised),
// accessible when unlocked on this device only. Holds no mutable state.
class SystemKeychain final : public KeychainSeam {
public:
    // Over the desktop's Secret Service; every call is refused with
    // KeychainTestIsolation::refusedStatus when the process runs as a test.
    static std::shared_ptr<SystemKeychain> makeDefault();
    // `refusesAll`: answer every call with KeychainTestIsolation::refusedStatus
    // without calling `items`.
    explicit SystemKeychain(std::shared_ptr<KeychainItemOperations> items, bool refusesAll = false)
        : items_(std::move(items)), refusesAll_(refusesAll) {}

    std::optional<Bytes> read(const std::string& service, const std::string& account) override;
    void write(const Bytes& data, const std::string& service, const std::string& account) override;
    void remove(const std::string& service, const std::string& account) override;

    // class generic password, the service, the account, not synchronisable.
    static KeychainDictionary baseQuery(const std::string& service, const std::string& account);

private:
    std::shared_ptr<KeychainItemOperations> items_;
    bool refusesAll_ = false;
};

// Items in memory, for tests and the self test. Never throws.
class MemoryKeychainSeam final : public KeychainSeam {
public:
    std::optional<Bytes> read(const std::string& service, const std::string& account) override;
    void write(const Bytes& data, const std::string& service, const std::string& account) override;
    void remove(const std::string& service, const std::string& account) override;

private:
    // The service, one NUL character, the account.
    static std::string key(const std::string& service, const std::string& account);

    Mutex lock_;
    std::map<std::string, Bytes> items_ GUARDED_BY(lock_);
};

} // namespace velmora::account
