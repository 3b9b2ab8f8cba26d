/*
 * Builds the JSON bodies for partial writes to the profile row, one type per group of columns, so
 * that a body names just the columns it sets.
 */
#include "core/account/profile/AccountProfilePatches.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

nlohmann::ordered_json PasswordColumnsPatch::json() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["kdf"] = kdf;
    // The encoded text is parsed so that it nests as JSON, not as a quoted string. Without
    // parameters the key stays, with an explicit null.
    body["kdf_params"] = kdfParams ? nlohmann::ordered_json::parse(kdfParams->encodedJSON()) : nullptr;
    body["protected_vault_key"] = protectedVaultKey ? nlohmann::ordered_json(*protectedVaultKey) : nullptr;
    body["key_epoch"] = keyEpoch;
    return body;
}

nlohmann::ordered_json RecoveryWrapPatch::json() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["protected_vault_key_recovery"] = protectedVaultKeyRecovery;
    return body;
}

nlohmann::ordered_json VaultKeyCommitmentPatch::json() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["vault_key_commitment"] = vaultKeyCommitment;
    return body;
}

nlohmann::ordered_json ICloudKeyBackupOffPatch::json() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["icloud_key_backup_off"] = iCloudKeyBackupOff;
    return body;
}

} // namespace velmora
