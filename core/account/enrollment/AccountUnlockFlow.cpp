/*
 * Opens the vault of an account that is already signed in, with the master password or with the
 * Recovery Key. Both ways read the session, get a token for its user, fetch the profile row,
 * unwrap the vault key from the matching wrap and put it in custody; what follows only records,
 * syncs and registers. Unlike a sign-in, neither discards a held key first, so an attempt that
 * fails before the new key is held leaves the earlier state alone. The state query reads the same
 * row but touches no key.
 */
#include "core/account/enrollment/AccountUnlockFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountDevicesFlow.hpp"
#include "core/account/enrollment/AccountRecoveryFlow.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/AccountVaultKeyCustody.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// Where the Secret Key of an unlock came from; decides how it is kept afterwards.
enum class UnlockSecretKeySource { typed, stored, savedCopy };

} // namespace

// The answer comes from the profile row alone: it tells how the vault is protected, not whether it
// is open at the moment.
Task<AccountVaultState> AccountUnlockFlow::vaultState() {
    auto fetching = context_.signedInProfile();
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    if (!profile) co_return AccountVaultState::none;
    co_return profile->isPasswordless() ? AccountVaultState::passwordless : AccountVaultState::password;
}

// The password is never sent to the service here; whether it is right shows only when the wrap
// opens. Everything up to holding the key sits in one try block, so each failure there is traced
// once and then rethrown unchanged.
Task<AccountUnlockOutcome> AccountUnlockFlow::unlock(std::string email, std::string masterPassword,
                                                     std::optional<std::string> secretKey) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    AccountAuthFlowTrace trace(AccountAuthFlow::unlock, context_.selectedTracer());
    trace.beginStage(AccountAuthStage::bootstrap);

    // Starts as stored and changes only on the version-2 path. A version-1 unlock thus ends in the
    // sync branch below even when a Secret Key was typed, which is how that text stays out of
    // storage.
    UnlockSecretKeySource source = UnlockSecretKeySource::stored;
    std::optional<std::string> typed;
    std::optional<std::string> savedCopy;
    std::string userID;
    std::string accessToken;
    std::optional<AccountProfile> profile;
    std::optional<SymmetricKey> vaultKey;
    std::exception_ptr failure;
    try {
        auto reading = context_.deps.sessions->currentIdentity();
        const std::optional<AccountCustodySession> session = co_await std::move(reading);
        co_await resumeOn(context_.queue);
        if (!session) throw AccountAuthError::notSignedIn();
        userID = session->userID;
        auto fetchingToken = context_.deps.sessions->currentAccessToken(false, userID);
        accessToken = co_await std::move(fetchingToken);
        co_await resumeOn(context_.queue);
        auto fetching = context_.deps.profiles->fetch(userID, accessToken);
        profile = co_await std::move(fetching);
        co_await resumeOn(context_.queue);
        // The two errors tell apart an account without a vault and one whose vault has no password
        // wrap, which may still open with its Recovery Key.
        if (!profile) throw AccountCryptoError(AccountCryptoError::Code::noVaultEnrolled);
        if (!profile->protectedVaultKey) throw AccountCryptoError(AccountCryptoError::Code::passwordNotEnrolled);

        trace.beginStage(AccountAuthStage::kdfUnwrap);
        if (secretKey && !Text::trimmingSpacesAndNewlines(*secretKey).empty()) typed = secretKey;
        const std::optional<std::string> current = context_.deps.secretKeys->current(email);
        // Absent parameters count as version 1: none or 1 gives false, 2 or 3 gives true. Sign-in
        // refuses the lower versions, while this path still opens them with the password alone.
        const bool version2 = profile->kdfParams && profile->kdfParams->version >= 2;
        std::optional<PasswordKeys> keys;
        // Only a current Secret Key contradicts a version-1 row; a merely pending one is not
        // looked at and does not block the unlock.
        if (!version2) {
            // No Secret Key takes part, so a typed one is not kept either: stored for this account,
            // it would refuse every later unlock as a version mismatch.
            if (current) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
            keys = context_.deriveMaster(email, masterPassword);
        } else {
            // The order is typed, current, pending, then the synchronised copy, which is looked up
            // only when this computer has none. With nothing typed, no current key and a pending
            // K, K is used and the source stays stored. Pending keys count because an enrolment
            // that stopped half-way can leave the row already wrapped under one.
            std::optional<std::string> chosen = typed ? typed : current;
            if (typed) source = UnlockSecretKeySource::typed;
            if (!chosen) chosen = context_.deps.secretKeys->pending(email);
            if (!chosen) {
                auto looking = context_.secretKeyCustody->allowedICloudSecretKey(email);
                savedCopy = co_await std::move(looking);
                co_await resumeOn(context_.queue);
                if (!savedCopy) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
                source = UnlockSecretKeySource::savedCopy;
                chosen = savedCopy;
            }
            keys = context_.deriveMasterV2(email, masterPassword, *chosen);
        }
        // A wrong password and a wrong Secret Key both surface here, as both feed the key that
        // opens the wrap. There is no second try with another stored key.
        vaultKey = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKey, keys->kek(), userID);
        // Dropped before the next suspension, so the derived keys do not stay in the coroutine
        // frame for the rest of the unlock.
        keys.reset();
        auto holding = context_.holdVaultKey(*vaultKey, userID);
        co_await std::move(holding);
        co_await resumeOn(context_.queue);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        trace.failed(failure);
        std::rethrow_exception(failure);
    }

    // Best effort from here on: the vault is open.
    auto recordingCommitment =
        context_.recordOpenedVaultCommitment(*vaultKey, userID, profile->vaultKeyCommitment, accessToken);
    co_await std::move(recordingCommitment);

    // Reached only after the vault opened, so the key being kept is proven against this row. The
    // optional read in each branch is set whenever its source value is.
    if (source == UnlockSecretKeySource::typed) {
        auto keeping = context_.secretKeyCustody->keepSecretKey(*typed, email);
        co_await std::move(keeping);
    } else if (source == UnlockSecretKeySource::savedCopy) {
        auto keeping = context_.secretKeyCustody->keepSecretKey(*savedCopy, email);
        co_await std::move(keeping);
    } else {
        auto syncing = context_.secretKeyCustody->syncCurrentSecretKeyToICloudIfAllowed(email);
        co_await std::move(syncing);
    }
    co_await resumeOn(context_.queue);

    trace.beginStage(AccountAuthStage::deviceRegister);
    // Registration is left to run by itself, while the biometric window is awaited, so its refresh
    // has ended before the caller sees the vault as unlocked.
    devices_.scheduleDeviceRegistration(userID);
    auto refreshing = vaultKeyCustody_.refreshBiometricWindow(userID);
    co_await std::move(refreshing);
    co_await resumeOn(context_.queue);
    trace.succeeded();
    co_return AccountUnlockOutcome::unlocked;
}

// Opening the signed-in account's vault with the Recovery Key of its Emergency Kit: the profile's
// recovery wrap is opened and the key held as a password unlock holds it. Nothing on the account
// is rewritten.

Task<void> AccountUnlockFlow::unlockWithRecoveryKey(std::string recoveryKeyHex) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = context_.deps.sessions->currentIdentity();
    const std::optional<AccountCustodySession> session = co_await std::move(reading);
    co_await resumeOn(context_.queue);
    if (!session) throw AccountAuthError::notSignedIn();
    const std::string userID = session->userID;

    // The token of this account, so that a session that changed meanwhile is not asked for.
    auto fetchingToken = context_.deps.sessions->currentAccessToken(false, userID);
    const std::string accessToken = co_await std::move(fetchingToken);
    co_await resumeOn(context_.queue);
    auto fetching = context_.deps.profiles->fetch(userID, accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    if (!profile) throw AccountAuthError::notSignedIn();
    // The wrap is looked at before the text: without one no Recovery Key can help.
    if (!profile->protectedVaultKeyRecovery) throw AccountCryptoError::unwrapFailed();

    // The lambda limits the life of the parsed Recovery Key: it is destroyed on return, before the
    // next await, and only the vault key remains in the frame. A text that does not parse throws
    // from here, before anything is held.
    const SymmetricKey vaultKey = [&] {
        const SymmetricKey recoveryKey = AccountRecoveryFlow::parseRecoveryKey(recoveryKeyHex);
        return AccountCrypto::unwrapVaultKey(*profile->protectedVaultKeyRecovery,
                                             AccountCrypto::deriveRecoveryKEK(recoveryKey), userID);
    }();
    auto holding = context_.holdVaultKey(vaultKey, userID);
    co_await std::move(holding);
    co_await resumeOn(context_.queue);

    // Best effort from here on: the vault is open.
    auto recordingCommitment =
        context_.recordOpenedVaultCommitment(vaultKey, userID, profile->vaultKeyCommitment, accessToken);
    co_await std::move(recordingCommitment);
    devices_.scheduleDeviceRegistration(userID);

    // Another screen may have signed out or switched accounts while this ran.
    auto rereading = context_.deps.sessions->currentIdentity();
    const std::optional<AccountCustodySession> now = co_await std::move(rereading);
    co_await resumeOn(context_.queue);
    // Secret Keys are filed by e-mail, and this method is given none, so it takes the one of the
    // session read just now. If account A was opened but B is signed in by this point, the ids
    // differ and the sync is skipped, which keeps B's key out of A's unlock.
    if (now && now->userID == userID && now->email) {
        auto syncing = context_.secretKeyCustody->syncCurrentSecretKeyToICloudIfAllowed(*now->email);
        co_await std::move(syncing);
        co_await resumeOn(context_.queue);
    }
    // An account with a master password gets no refresh from a Recovery Key; of the two ways to
    // open it here, only the password unlock renews its window.
    if (profile->isPasswordless()) {
        auto refreshing = vaultKeyCustody_.refreshBiometricWindow(userID);
        co_await std::move(refreshing);
        co_await resumeOn(context_.queue);
    }
}

} // namespace velmora
