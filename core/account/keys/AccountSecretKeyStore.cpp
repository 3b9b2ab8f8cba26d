/*
 * Stores Secret Keys as plain text bytes in the keychain and checks them on the way out, not on
 * the way in. The public calls turn an address into an entry name and share one read and one
 * write, which wipe their own buffers. A key saved with setPending becomes current through
 * promotePending.
 */
#include "core/account/keys/AccountSecretKeyStore.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Hex.hpp"

#include <unicode/ustring.h>

namespace velmora {

namespace {

// Without a destination buffer ICU only measures the UTF-16 length, so good text normally ends in
// an overflow error and still counts as valid: the bytes of "V1-" need 3 units against a capacity
// of 0. Malformed bytes give another error and return false.
bool isValidSecretKeyStoreUTF8(const Bytes& bytes) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                  &error);
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

Bytes secretKeyStoreBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

} // namespace

std::shared_ptr<AccountSecretKeyStore> AccountSecretKeyStore::inMemory() {
    return std::make_shared<AccountSecretKeyStore>("memory", std::make_shared<account::MemoryKeychainSeam>());
}

// Entries are found only by computing this name again, so a change to the salt or the hex form
// would leave stored keys unreachable.
std::string AccountSecretKeyStore::name(const std::string& email, bool pending) {
    const auto salt = AccountCrypto::loginSalt(email);
    std::string entry = lowerHex(salt);
    if (pending) entry += ".pending";
    return entry;
}

std::optional<std::string> AccountSecretKeyStore::read(const std::string& account, const std::string& email) {
    std::optional<Bytes> stored = keychain_->read(service_, account);
    if (!stored) return std::nullopt;
    std::optional<std::string> result;
    if (isValidSecretKeyStoreUTF8(*stored)) {
        std::string text(stored->begin(), stored->end());
        try {
            (void)AccountSecretKey::parse(text, email);
            // Set only once parse has accepted the text for this address; the caller gets the text
            // as stored, not a normalised form.
            result = text;
        } catch (const AccountSecretKeyError&) {
            // Not a Secret Key of this address: reads as absent and stays stored.
        }
        secureZero(text.data(), text.size());
    }
    secureZero(stored->data(), stored->size());
    return result;
}

std::optional<std::string> AccountSecretKeyStore::current(const std::string& email) {
    return read(name(email, false), email);
}

std::optional<std::string> AccountSecretKeyStore::pending(const std::string& email) {
    return read(name(email, true), email);
}

// The temporary bytes are wiped whether or not the keychain write throws; the caller's own string
// is left as it is.
void AccountSecretKeyStore::write(const std::string& key, const std::string& account) {
    Bytes data = secretKeyStoreBytes(key);
    try {
        keychain_->write(data, service_, account);
    } catch (...) {
        secureZero(data.data(), data.size());
        throw;
    }
    secureZero(data.data(), data.size());
}

void AccountSecretKeyStore::setCurrent(const std::string& key, const std::string& email) {
    write(key, name(email, false));
}

void AccountSecretKeyStore::setPending(const std::string& key, const std::string& email) {
    write(key, name(email, true));
}

void AccountSecretKeyStore::remove(const std::string& email) {
    keychain_->remove(service_, name(email, false));
    keychain_->remove(service_, name(email, true));
}

// The current entry is written before the pending one is removed, so a failed write leaves the
// pending key in place and the promotion can be repeated.
void AccountSecretKeyStore::promotePending(const std::string& email) {
    std::optional<std::string> key = pending(email);
    if (!key) return;
    try {
        setCurrent(*key, email);
    } catch (...) {
        secureZero(key->data(), key->size());
        throw;
    }
    secureZero(key->data(), key->size());
    keychain_->remove(service_, name(email, true));
}

} // namespace velmora
