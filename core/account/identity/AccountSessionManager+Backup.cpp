#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountTokenClaims.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"

namespace velmora {

namespace {

constexpr const char* availabilityKey = "backupAvailability";

ICloudKeyBackupSettingError backupServerUnavailable() {
    return ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::serverUnavailable);
}

} // namespace

// This manager is composed without a backup (there is no cloud keychain here), so the switch has
// nothing to turn on or off in either direction.
Task<void> AccountSessionManager::setICloudKeyBackup(bool, std::optional<std::string>,
                                                     std::optional<VaultKeyCommitmentSource>) {
    co_await resumeOn(queue_);
    logger_.notice("Cloud keychain backup of the account Vault Key not switched: this computer has no cloud keychain");
    throw AccountAuthError::accountCapabilityDisabled();
}

// Signing needs only the held key and a token of the account, not the backup itself.
Task<std::optional<AccountSessionManager::ICloudBackupOnSignature>>
AccountSessionManager::signICloudBackupOn(ICloudBackupOnChallenge challenge, std::string userID) {
    co_await resumeOn(queue_);
    Task<std::string> tokenTask = currentAccessToken(false, userID);
    const std::string token = co_await std::move(tokenTask);
    co_await resumeOn(queue_);

    const std::optional<SymmetricKey> key =
        heldVaultKey_ && heldVaultKey_->userID == userID ? boundKey() : std::nullopt;
    if (!key) throw ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::vaultLocked);

    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(*key, userID);
    if (!commitment || *commitment != challenge.publicKey) co_return std::nullopt;

    std::optional<std::string> accountClaim = AccountTokenClaims::string(token, "account_id");
    if (!accountClaim) accountClaim = AccountTokenClaims::string(token, "sub");
    if (!accountClaim || *accountClaim != userID) throw backupServerUnavailable();
    std::optional<std::string> sessionClaim = AccountTokenClaims::string(token, "origin_jti");
    if (!sessionClaim) sessionClaim = AccountTokenClaims::string(token, "session_id");
    if (!sessionClaim) throw backupServerUnavailable();

    const std::optional<Bytes> message = AccountCrypto::iCloudBackupOnMessage(
        *accountClaim, *sessionClaim, challenge.challengeID, challenge.nonce, challenge.expiresAt);
    if (!message) throw backupServerUnavailable();
    const auto signingKey = AccountCrypto::possessionSigningKey(*key, *accountClaim);
    if (!signingKey) throw backupServerUnavailable();
    Bytes signature;
    try {
        signature = signingKey->signature(*message);
    } catch (const std::exception&) {
        throw backupServerUnavailable();
    }
    if (signature.size() != Ed25519::signatureSize) throw backupServerUnavailable();
    co_return ICloudBackupOnSignature{std::move(signature), token};
}

ObservationToken AccountSessionManager::observeICloudKeyBackupAvailability(std::function<void()> onChange) {
    return availabilityWatchers_.add(availabilityKey, std::move(onChange));
}

Task<std::optional<bool>> AccountSessionManager::iCloudKeyBackupAvailable(std::string userID) {
    co_await resumeOn(queue_);
    const auto known = backupAvailable_.find(userID);
    if (known == backupAvailable_.end()) co_return std::nullopt;
    co_return known->second;
}

// No backup was ever written or restored here.
Task<std::optional<ICloudVaultKeyBackupWrite>> AccountSessionManager::lastICloudBackupResult() {
    co_await resumeOn(queue_);
    co_return std::nullopt;
}

Task<std::optional<std::string>> AccountSessionManager::accountWithSavedICloudBackup() {
    co_await resumeOn(queue_);
    co_return std::nullopt;
}

// There is no copy to judge or remove.
Task<void> AccountSessionManager::removeICloudCopyUnlessHeld(std::string, bool) {
    co_await resumeOn(queue_);
}

} // namespace velmora
