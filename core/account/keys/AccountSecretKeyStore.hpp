#pragma once

#include "core/account/keychain/KeychainSeam.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

// This computer's Secret Keys in the keychain, two entries per account e-mail
// address: the current key, and a pending key that the account service has not
// confirmed yet. Entries are named by the login salt of the address in
// hexadecimal (the pending one with ".pending" appended), never by the address.
//
// Reads validate: an entry that is not a Secret Key of the address (another
// account's key, a damaged value, bytes that are not UTF-8) reads as absent and
// is left as it is. Writes store the text they are given. Keychain failures
// reach the caller as KeychainSeamError. No state beyond its two fields.
class AccountSecretKeyStore final {
public:
    AccountSecretKeyStore(std::string service, std::shared_ptr<account::KeychainSeam> keychain)
        : service_(std::move(service)), keychain_(std::move(keychain)) {}

    // The service "memory" over a new, empty memory seam.
    static std::shared_ptr<AccountSecretKeyStore> inMemory();

    const std::string& service() const { return service_; }

    std::optional<std::string> current(const std::string& email);
    std::optional<std::string> pending(const std::string& email);
    void setCurrent(const std::string& key, const std::string& email);
    void setPending(const std::string& key, const std::string& email);
    // Deletes the current entry, then the pending one; a missing entry is no error.
    void remove(const std::string& email);
    // Makes the pending key current and deletes the pending entry; nothing
    // changes when there is no pending key.
    void promotePending(const std::string& email);

    // The entry name for an address.
    static std::string name(const std::string& email, bool pending);

private:
    std::optional<std::string> read(const std::string& account, const std::string& email);
    void write(const std::string& key, const std::string& account);

    std::string service_;
    std::shared_ptr<account::KeychainSeam> keychain_;
};

} // namespace velmora
