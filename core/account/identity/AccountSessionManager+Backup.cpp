/*
 * Signs the service's challenge for turning the iCloud key backup on, with a key derived from the
 * held vault key. It first gets an access token, then checks on the queue that the vault is open,
 * that its key is the one the challenge names, and that the token belongs to the account. The
 * signature is returned with that same token, because the signed message binds the session id read
 * from it.
 */
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountTokenClaims.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"

namespace velmora {

namespace {

ICloudKeyBackupSettingError backupServerUnavailable() {
    return ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::serverUnavailable);
}

} // namespace

// Signing needs only the held key and a token of the account, not the backup itself.
Task<std::optional<AccountSessionManager::ICloudBackupOnSignature>>
AccountSessionManager::signICloudBackupOn(ICloudBackupOnChallenge challenge, std::string userID) {
    co_await resumeOn(queue_);
    Task<std::string> tokenTask = currentAccessToken(false, userID);
    const std::string token = co_await std::move(tokenTask);
    co_await resumeOn(queue_);

    // Looked up after the token wait, so a lock or a change of account during that wait is seen
    // here.
    const std::optional<SymmetricKey> key =
        heldVaultKey_ && heldVaultKey_->userID == userID ? boundKey() : std::nullopt;
    if (!key) throw ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::vaultLocked);

    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(*key, userID);
    // A key that does not match the challenge is an expected outcome and gives no signature,
    // whereas a locked vault throws.
    if (!commitment || *commitment != challenge.publicKey) co_return std::nullopt;

    std::optional<std::string> accountClaim = AccountTokenClaims::string(token, "account_id");
    // "sub" is tried only when "account_id" is absent; an "account_id" that differs from userID
    // fails without trying it.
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

} // namespace velmora
