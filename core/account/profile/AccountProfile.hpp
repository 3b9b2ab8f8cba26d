#pragma once

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The account's profile row on the account service: what any of the user's
// computers needs to open the vault key without another one's help. Wrapped key
// material only; never a vault key, a password or a key-encryption key.
struct AccountProfile {
    std::optional<AccountKDFParams> kdfParams;
    std::optional<AccountCrypto::WrappedKey> protectedVaultKey;
    std::optional<AccountCrypto::WrappedKey> protectedVaultKeyRecovery;
    std::uint32_t keyEpoch = 0;
    std::optional<std::string> vaultKeyCommitment;
    // Absent when the row does not carry the setting: unreadable, not false.
    std::optional<bool> iCloudKeyBackupOff;
    std::optional<std::string> vaultKeyCommitmentOrigin;
    bool neverHadPassword = false;
    std::optional<AccountCrypto::WrappedKey> protectedVaultKeyPRF;

    AccountProfile() = default;
    AccountProfile(std::optional<AccountKDFParams> kdfParams, std::optional<AccountCrypto::WrappedKey> protectedVaultKey,
                   std::optional<AccountCrypto::WrappedKey> protectedVaultKeyRecovery,
                   std::optional<AccountCrypto::WrappedKey> protectedVaultKeyPRF, std::uint32_t keyEpoch,
                   std::optional<std::string> vaultKeyCommitment = std::nullopt,
                   std::optional<bool> iCloudKeyBackupOff = std::nullopt,
                   std::optional<std::string> vaultKeyCommitmentOrigin = std::nullopt, bool neverHadPassword = false);

    // No password wrap (whatever else the profile holds).
    bool isPasswordless() const { return !protectedVaultKey.has_value(); }
    // At least one of the three wraps.
    bool hasAnyWrap() const {
        return protectedVaultKey.has_value() || protectedVaultKeyRecovery.has_value() || protectedVaultKeyPRF.has_value();
    }

    friend bool operator==(const AccountProfile&, const AccountProfile&) = default;
};

} // namespace velmora
