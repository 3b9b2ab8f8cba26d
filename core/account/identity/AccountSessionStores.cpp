/*
 * Converts a session to JSON bytes for the keychain and back, or keeps one in memory behind the
 * same load, save and clear calls. The keychain path overwrites its serialized buffers with zeros
 * after use, also when decoding or writing throws. The in-memory path shares one optional between
 * threads under a lock.
 */
#include "core/account/identity/AccountSessionStores.hpp"

#include "core/account/keychain/KeychainSeam.hpp"
#include "platform/crypto/SecureZero.hpp"

#include <string_view>
#include <utility>

namespace velmora {

KeychainAccountSessionStore::KeychainAccountSessionStore(std::string service, std::string account,
                                                         account::KeychainSeam& keychain)
    : service_(std::move(service)), account_(std::move(account)), keychain_(keychain) {}

std::optional<AccountSession> KeychainAccountSessionStore::load() {
    std::optional<Bytes> stored = keychain_.read(service_, account_);
    if (!stored) return std::nullopt;
    try {
        // Decoding reads the buffer through a view, so the wipe has to wait until it returns; the
        // catch block repeats it because a throw skips the one below.
        AccountSession session =
            AccountSession::decodeJSON(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
        secureZero(stored->data(), stored->size());
        return session;
    } catch (...) {
        secureZero(stored->data(), stored->size());
        throw;
    }
}

void KeychainAccountSessionStore::save(const AccountSession& session) {
    std::string json = session.encodedJSON();
    Bytes data(json.begin(), json.end());
    // The JSON now exists twice; wiping the string here leaves one buffer to clear around the
    // write.
    secureZero(json.data(), json.size());
    try {
        keychain_.write(data, service_, account_);
    } catch (...) {
        secureZero(data.data(), data.size());
        throw;
    }
    secureZero(data.data(), data.size());
}

void KeychainAccountSessionStore::clear() { keychain_.remove(service_, account_); }

InMemoryAccountSessionStore::InMemoryAccountSessionStore(std::optional<AccountSession> session)
    : session_(std::move(session)) {}

std::optional<AccountSession> InMemoryAccountSessionStore::load() {
    MutexLock lock(lock_);
    // The result is a copy made under the lock, so later saves do not change it.
    return session_;
}

void InMemoryAccountSessionStore::save(const AccountSession& session) {
    MutexLock lock(lock_);
    session_ = session;
}

void InMemoryAccountSessionStore::clear() {
    MutexLock lock(lock_);
    session_.reset();
}

} // namespace velmora
