#pragma once

#include "core/account/keys/AccountKDFParams.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// The bodies of the profile row's column writes. Each writes every member it
// lists, in this order, an absent value as null.

// {"kdf", "kdf_params" (object or null), "protected_vault_key" (text or null), "key_epoch"}.
struct PasswordColumnsPatch {
    std::string kdf;
    std::optional<AccountKDFParams> kdfParams;
    std::optional<std::string> protectedVaultKey;
    std::uint32_t keyEpoch = 0;

    nlohmann::ordered_json json() const;
};

// {"protected_vault_key_recovery"}.
struct RecoveryWrapPatch {
    std::string protectedVaultKeyRecovery;

    nlohmann::ordered_json json() const;
};

// {"vault_key_commitment"}.
struct VaultKeyCommitmentPatch {
    std::string vaultKeyCommitment;

    nlohmann::ordered_json json() const;
};

// {"icloud_key_backup_off"}: the account turned its cloud-keychain key backup off (always true).
struct ICloudKeyBackupOffPatch {
    bool iCloudKeyBackupOff = true;

    nlohmann::ordered_json json() const;
};

} // namespace velmora
