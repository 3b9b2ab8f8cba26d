#include "core/account/keys/AccountVaultKeyEnclave.hpp"

#include "core/account/keychain/KeychainServiceNames.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

namespace {

const Logger& accountVaultKeyEnclaveLogger() {
    static const Logger logger("AccountVaultKey");
    return logger;
}

} // namespace

std::string AccountVaultKeyNames::service(AccountVaultKeyNamespace ns) {
    return ns == AccountVaultKeyNamespace::account ? KeychainServiceNames::accountVaultKey
                                                   : KeychainServiceNames::accountVaultKeySelfTest;
}

std::string AccountVaultKeyNames::iCloudService(AccountVaultKeyNamespace ns) {
    return ns == AccountVaultKeyNamespace::account ? KeychainServiceNames::accountVaultKeyICloud
                                                   : KeychainServiceNames::accountVaultKeyICloudSelfTest;
}

Bytes AccountVaultKeyNames::wrappingKeyTag(AccountVaultKeyNamespace ns) {
    const std::string tag =
        ns == AccountVaultKeyNamespace::account ? "com.velmora.se.accountwrap" : "com.velmora.se.accountwrap.selftest";
    return Bytes(tag.begin(), tag.end());
}

AccountVaultKeySealOutcome SystemAccountVaultKeyEnclave::seal(std::span<const std::uint8_t>) const {
    return AccountVaultKeySealOutcome::noSecureEnclave();
}

std::optional<SecureBytes> SystemAccountVaultKeyEnclave::open(std::span<const std::uint8_t>) const {
    // No wrapping key can exist here, so nothing sealed can be opened.
    return std::nullopt;
}

OSStatus SystemAccountVaultKeyEnclave::destroyWrappingKey() const {
    accountVaultKeyEnclaveLogger().notice("Account Vault Key wrapping key absent; nothing to delete");
    return errSec::itemNotFound;
}

} // namespace velmora
