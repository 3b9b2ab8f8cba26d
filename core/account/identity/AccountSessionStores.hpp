#pragma once

#include "core/account/identity/AccountSessionStore.hpp"
#include "platform/runtime/Mutex.hpp"

#include <optional>
#include <string>

namespace velmora {

namespace account {
class KeychainSeam;
}

// The session as one keychain item: its bytes are AccountSession::encodedJSON. A stored item that
// is not that JSON fails load() with AccountSessionDecodingError (never reads as no session);
// keychain failures reach the caller as KeychainSeamError. Holds no mutable state; the keychain
// serialises access to the item. The seam must outlive the store.
class KeychainAccountSessionStore final : public AccountSessionStore {
public:
    // The item the program keeps the session in: this account under KeychainServiceNames::account.
    static constexpr const char* programAccount = "session";

    KeychainAccountSessionStore(std::string service, std::string account, account::KeychainSeam& keychain);

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

    std::optional<AccountSession> load() override;
    void save(const AccountSession& session) override;
    void clear() override;

private:
    std::string service_;
    std::string account_;
    account::KeychainSeam& keychain_;
};

// The session in memory, for tests. Every operation holds the lock for its whole body; none fails.
class InMemoryAccountSessionStore final : public AccountSessionStore {
public:
    explicit InMemoryAccountSessionStore(std::optional<AccountSession> session = std::nullopt);

    std::optional<AccountSession> load() override;
    void save(const AccountSession& session) override;
    void clear() override;

private:
    Mutex lock_;
    std::optional<AccountSession> session_ GUARDED_BY(lock_);
};

} // namespace velmora
