/*
 * Re-proves a signed-in account, by master password or by e-mailed code, so that the session
 * manager can open a window for it. Both routes read the session's identity, fetch the profile,
 * get hold of the vault key and pass commitForProof before a proof is asked for. They differ in
 * the key's source: the password route opens the profile's wrapped copy, while the e-mail route
 * needs the key already held. The e-mail route takes two calls, the first answering the challenge
 * id that the second must bring back with the code.
 */
#include "core/account/enrollment/AccountReauthFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// The master key of the password and the auth hash the service knows it by, on the route the
// profile's key-derivation version selects (the stored parameter values are not used).
struct ConfirmedPasswordKeys {
    PasswordKeys keys;
    std::string authHash;
};

// The Secret Key and the profile's version must agree, and a disagreement throws instead of trying
// the other route: version 2 without a Secret Key is "needed", an older version with one is
// "versionMismatch".
ConfirmedPasswordKeys passwordKeysForConfirm(const PasswordKDF& kdf, const AccountProfile& profile,
                                             const std::optional<std::string>& secretKey, const std::string& email,
                                             const std::string& password) {
    // A profile without stored parameters counts as the older kind, as version 1 does; 2 and
    // anything above it take the two-part route.
    const bool versionTwo = profile.kdfParams && profile.kdfParams->version >= 2;
    if (versionTwo) {
        if (!secretKey) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
        const std::string secret = AccountSecretKey::parse(*secretKey, email);
        const AccountKDFParams params = AccountKDFParams::forLoginV2(email);
        const SymmetricKey passwordPart = kdf.deriveMasterKey(password, params);
        // The password gives only one part of the master key here. A well-formed but wrong Secret
        // Key is therefore not noticed at this point; it yields another master key, which later
        // fails to open the wrap.
        SymmetricKey master = AccountCrypto::masterKeyV2(passwordPart, AccountSecretKey::secretPart(secret, email));
        // Must be computed before the return below moves the master key away.
        std::string authHash = AccountCrypto::authHashStringV2(master);
        return ConfirmedPasswordKeys{PasswordKeys{params, std::move(master)}, std::move(authHash)};
    }
    if (secretKey) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
    const AccountKDFParams params = AccountKDFParams::forLogin(email);
    SymmetricKey master = kdf.deriveMasterKey(password, params);
    std::string authHash = AccountCrypto::authHashString(master);
    return ConfirmedPasswordKeys{PasswordKeys{params, std::move(master)}, std::move(authHash)};
}

} // namespace

// Sorts a failure by rethrowing it and catching it by type, since an exception_ptr cannot be
// inspected directly. The null check comes first because rethrowing a null pointer is undefined. A
// network reason wins over the codes below.
std::string AccountReauthFlow::reauthFailureKind(const std::exception_ptr& error) {
    if (!error) return "other";
    if (auto network = AccountCommitmentRecorder::networkFailureReason(error)) return *network;
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& failure) {
        using Code = AccountAuthError::Code;
        switch (failure.code()) {
        case Code::server:
            // The only text carrying a number: a status of 503 gives "server 503".
            return "server " + std::to_string(failure.status());
        case Code::rateLimited:
            return "rate";
        case Code::codeExpiredOrInvalid:
            return "invalid_code";
        case Code::reauthRequired:
            return "reauth_required";
        case Code::reauthFailed:
            return "reauth_failed";
        case Code::reauthCommitmentMissing:
            return "commitment_missing";
        case Code::reauthUnavailable:
            return "reauth_unavailable";
        case Code::reauthCommitmentConflict:
            return "commitment conflict";
        case Code::reauthPasswordRequired:
            return "password_required";
        case Code::sessionEnded:
            return "session ended";
        // Codes without a text of their own, notSignedIn among them, end here.
        default:
            return "other";
        }
    } catch (...) {
        return "other";
    }
}

// Answers false, without throwing, when accounts are off or nobody is signed in, so false does not
// tell these cases from a window that is not open.
Task<bool> AccountReauthFlow::holdsReauthWindow(SessionReauthPurpose purpose) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) co_return false;
    auto reading = context_.deps.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(reading);
    if (!userID) co_return false;
    auto asking = context_.deps.sessions->holdsReauthWindow(purpose, *userID);
    co_return co_await std::move(asking);
}

Task<void> AccountReauthFlow::confirmMasterPassword(std::string password) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    // The address is an input of the key derivation, so a session without one cannot go on.
    if (!identity.email) throw AccountAuthError::notSignedIn();
    const std::string& email = *identity.email;

    auto fetching = context_.deps.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    if (!profile) throw AccountAuthError::notSignedIn();
    // An account without a master password has nothing to confirm.
    if (!profile->protectedVaultKey) throw AccountAuthError::make(AccountAuthError::Code::reauthUnavailable);

    // Only the confirmed key counts: a pending one belongs to an upgrade the service has not seen.
    const std::optional<std::string> secretKey = context_.deps.secretKeys->current(email);
    // Kept outside the try below, so a missing or mismatched Secret Key reaches the caller as its
    // own error and not as a wrong password.
    const ConfirmedPasswordKeys derived =
        passwordKeysForConfirm(*context_.deps.kdf, *profile, secretKey, email, password);
    std::optional<SymmetricKey> vaultKey;
    try {
        // This is the local password check: keys derived from a wrong password do not open the
        // wrap, and the method ends before any proof is sent.
        vaultKey = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKey, derived.keys.kek(), identity.userID);
    } catch (const AccountCryptoError&) {
        throw AccountAuthError::make(AccountAuthError::Code::reauthFailed);
    }

    // A commitment conflict thrown here stops the method before the auth hash is handed over for
    // the proof.
    auto committing = commitForProof(*vaultKey, identity.userID, *profile, identity.accessToken);
    co_await std::move(committing);
    // The key just opened signs, so this works while the vault stays locked.
    auto proving = context_.deps.sessions->proveSessionReauth(SessionReauthPurpose::sessions, derived.authHash,
                                                              identity.userID, *vaultKey);
    (void)co_await std::move(proving);
}

// The arguments are taken by value because the coroutine suspends while recording; its own copies
// outlive whatever the caller passed.
Task<void> AccountReauthFlow::commitForProof(SymmetricKey vaultKey, std::string userID, AccountProfile profile,
                                             std::string accessToken) {
    co_await resumeOn(context_.queue);
    // Without a commitment nothing is recorded, and the outcome depends on the profile: one that
    // has no commitment lets the call return normally, one that has any ends in the conflict
    // below.
    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, userID);
    if (commitment) {
        auto recording = AccountCommitmentRecorder::recordCommitment(
            *commitment, userID, profile.vaultKeyCommitment, accessToken, context_.deps.profiles,
            context_.deps.commitmentLedger, context_.deps.sessions);
        co_await std::move(recording);
        co_await resumeOn(context_.queue);
    } else {
        context_.logger.error("Account key commitment not recorded: the Vault Key is not 256 bits");
    }
    // Judged on the profile as fetched: a proof signed with another key than the committed one
    // would only be refused.
    if (profile.vaultKeyCommitment && (!commitment || *commitment != *profile.vaultKeyCommitment)) {
        // With a profile committed to A, a key giving A passes and a key giving B throws. A
        // profile that had no commitment when fetched passes with either.
        throw AccountAuthError::make(AccountAuthError::Code::reauthCommitmentConflict);
    }
}

Task<std::string> AccountReauthFlow::preparePasswordlessProof() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    // Looked up for the account just identified. A locked vault stops the route here, before the
    // profile is fetched.
    const std::optional<SymmetricKey> held = context_.deps.sessions->vaultKey(identity.userID);
    if (!held) throw ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::vaultLocked);
    auto fetching = context_.deps.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    if (!profile) throw AccountAuthError::notSignedIn();
    auto committing = commitForProof(*held, identity.userID, *profile, identity.accessToken);
    co_await std::move(committing);
    // Handed back so that the caller starts the proof for the same account whose key was checked.
    co_return identity.userID;
}

// Needs no check of its own for accounts being off: the preparation throws that, and every other
// unmet precondition, before a challenge is requested.
Task<std::string> AccountReauthFlow::startPasswordlessReauth(SessionReauthPurpose purpose) {
    co_await resumeOn(context_.queue);
    auto preparing = preparePasswordlessProof();
    const std::string userID = co_await std::move(preparing);
    // The held key signs; the service's window purpose is checked by the session manager.
    auto starting = context_.deps.sessions->startPasswordlessReauth(purpose, userID, std::nullopt);
    co_return co_await std::move(starting);
}

// The purpose is passed again because nothing is remembered here between the two calls. The
// commitment is not checked a second time, and the account is read afresh.
Task<void> AccountReauthFlow::completePasswordlessReauth(SessionReauthPurpose purpose, std::string challengeID,
                                                         std::string code) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    auto completing = context_.deps.sessions->completePasswordlessReauth(purpose, std::move(challengeID),
                                                                         std::move(code), identity.userID);
    (void)co_await std::move(completing);
}

// Fixes the purpose to "keys"; the challenge id it answers belongs with verifyKeysEmailCode, which
// fixes the same one.
Task<std::string> AccountReauthFlow::startKeysEmailCode() {
    auto starting = startPasswordlessReauth(SessionReauthPurpose::keys);
    co_return co_await std::move(starting);
}

Task<void> AccountReauthFlow::verifyKeysEmailCode(std::string challengeID, std::string code) {
    auto completing = completePasswordlessReauth(SessionReauthPurpose::keys, std::move(challengeID), std::move(code));
    co_await std::move(completing);
}

} // namespace velmora
