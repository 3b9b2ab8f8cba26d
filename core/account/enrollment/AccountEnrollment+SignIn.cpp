/*
 * Signs an account in with email, password and Secret Key, and opens its vault in the same
 * attempt. A Secret Key is chosen, the master key is derived from it and the password, and a hash
 * of that master key signs in to the service. The profile is then fetched and its wrapped vault
 * key opened with the same keys. Before the session exists a failure just ends the attempt;
 * afterwards an ordinary failure leaves the user signed in but locked, while a cancellation signs
 * out again. The Secret Key is stored only after success.
 */
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/AccountFlowErrors.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// Where the Secret Key of a sign-in came from; decides how it is kept afterwards.
enum class SignInSecretKeySource { typed, held, savedCopy };

} // namespace

std::shared_ptr<AccountAuthTracing> AccountEnrollment::selectedTracer() const {
    // A tracer given in the dependencies wins over the one in the global registry.
    return deps_.authTracer ? deps_.authTracer : AccountAuthTraceRegistry::tracer();
}

// Version-1 derivation: the password and the email's parameters are enough. Unlocking uses it for
// profiles below version 2; signing in does not use it.
PasswordKeys AccountEnrollment::deriveMaster(const std::string& email, const std::string& password) const {
    AccountKDFParams params = AccountKDFParams::forLogin(email);
    SymmetricKey masterKey = deps_.kdf->deriveMasterKey(password, params);
    return PasswordKeys{std::move(params), std::move(masterKey)};
}

PasswordKeys AccountEnrollment::deriveMasterV2(const std::string& email, const std::string& password,
                                               const std::string& secretKey) const {
    // Parsing comes first, so a malformed Secret Key that makes it throw costs no password
    // derivation.
    const std::string secret = AccountSecretKey::parse(secretKey, email);
    // The parameters are returned along with the key, so they are moved out only after the
    // derivation below has used them.
    AccountKDFParams params = AccountKDFParams::forLoginV2(email);
    // Both parts are dropped as soon as the master key exists.
    SymmetricKey masterKey = [&] {
        const SymmetricKey passwordPart = deps_.kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart = AccountSecretKey::secretPart(secret, email);
        return AccountCrypto::masterKeyV2(passwordPart, secretPart);
    }();
    return PasswordKeys{std::move(params), std::move(masterKey)};
}

// Reports a failed sign-in in the attempt's error field instead of throwing it, so the caller can
// still read usedSavedICloudKey and learn that a saved key was tried.
Task<AccountEnrollment::SignInAttempt> AccountEnrollment::signInWithICloudSource(std::string email,
                                                                                 std::string masterPassword,
                                                                                 std::optional<std::string> secretKey,
                                                                                 CancellationToken cancellation) {
    co_await resumeOn(queue_);
    auto signingIn =
        performSignInWithICloudSource(std::move(email), std::move(masterPassword), std::move(secretKey), cancellation);
    co_return co_await std::move(signingIn);
}

Task<AccountEnrollment::UnlockOutcome> AccountEnrollment::signIn(std::string email, std::string masterPassword,
                                                                 std::optional<std::string> secretKey,
                                                                 CancellationToken cancellation) {
    co_await resumeOn(queue_);
    auto signingIn =
        performSignInWithICloudSource(std::move(email), std::move(masterPassword), std::move(secretKey), cancellation);
    const SignInAttempt attempt = co_await std::move(signingIn);
    // Turns the stored error back into an exception for callers that need only success or failure;
    // usedSavedICloudKey is lost on this path.
    if (attempt.error) std::rethrow_exception(attempt.error);
    co_return UnlockOutcome::unlocked;
}

Task<AccountEnrollment::SignInAttempt> AccountEnrollment::performSignInWithICloudSource(
    std::string email, std::string masterPassword, std::optional<std::string> secretKey,
    CancellationToken cancellation) {
    co_await resumeOn(queue_);
    SignInAttempt attempt;
    if (!capabilityEnabled_) {
        attempt.error = std::make_exception_ptr(AccountAuthError::accountCapabilityDisabled());
        co_return attempt;
    }
    AccountAuthFlowTrace trace(AccountAuthFlow::signIn, selectedTracer());

    // Whatever was open closes before the credentials are checked: from here the vault stays
    // locked until this attempt holds its key.
    auto discarding = discardVaultKey();
    co_await std::move(discarding);
    co_await resumeOn(queue_);

    // --- the Secret Key, the keys, the password sign-in ---
    trace.beginStage(AccountAuthStage::authSRP);
    SignInSecretKeySource source = SignInSecretKeySource::typed;
    std::string chosenKey;
    std::optional<PasswordKeys> keys;
    std::exception_ptr failure;
    try {
        // The order is typed, then held, then saved copy. A typed key made only of spaces or
        // newlines counts as absent: "  \n" trims to nothing, so the held key is tried next.
        if (secretKey && !Text::trimmingSpacesAndNewlines(*secretKey).empty()) {
            chosenKey = *secretKey;
        } else if (auto held = secretKeyCustody_->heldSecretKey(email)) {
            source = SignInSecretKeySource::held;
            chosenKey = std::move(*held);
        } else {
            auto looking = secretKeyCustody_->allowedICloudSecretKey(email);
            std::optional<std::string> saved = co_await std::move(looking);
            co_await resumeOn(queue_);
            if (!saved) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
            source = SignInSecretKeySource::savedCopy;
            chosenKey = *saved;
            // Set before the password has been checked, so the attempt names the saved key even
            // when the sign-in below is refused.
            attempt.usedSavedICloudKey = std::move(saved);
        }
        keys = deriveMasterV2(email, masterPassword, chosenKey);
        // Deriving the keys can take a while, so cancellation is tested right after it. Stopping
        // here leaves no session to undo, and the exception ends up in the attempt like other
        // failures of this stage.
        cancellation.throwIfCancelled(); // nothing is stored yet
        // The service is given a hash string made from the master key, not the password or the
        // master key. The keys stay in memory because the vault key still has to be unwrapped with
        // them.
        auto signingIn = deps_.sessions->signIn(email, AccountCrypto::authHashStringV2(keys->masterKey));
        co_await std::move(signingIn);
        co_await resumeOn(queue_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        trace.failed(failure, cancellation);
        attempt.error = failure;
        co_return attempt;
    }
    trace.endStage(AccountAuthOutcome::ok);

    // From here a new session is stored: a cancelled attempt signs it out again.
    bool cancelled = cancellation.isCancelled();
    // Declared outside the try block because recording the commitment needs them after it.
    std::string userID;
    std::string accessToken;
    std::optional<AccountProfile> profile;
    std::optional<SymmetricKey> vaultKey;
    if (!cancelled) {
        try {
            trace.beginStage(AccountAuthStage::bootstrap);
            auto asking = deps_.sessions->identity();
            AccountSessionIdentity identity = co_await std::move(asking);
            co_await resumeOn(queue_);
            // The user id and the token come from one answer, so the profile fetch cannot mix two
            // sessions.
            userID = std::move(identity.userID);
            accessToken = std::move(identity.accessToken);
            auto fetching = deps_.profiles->fetch(userID, accessToken);
            profile = co_await std::move(fetching);
            co_await resumeOn(queue_);
            // The two errors tell apart an account without a profile and one whose profile has no
            // vault key wrapped for a password.
            if (!profile) throw AccountCryptoError(AccountCryptoError::Code::noVaultEnrolled);
            if (!profile->protectedVaultKey) throw AccountCryptoError(AccountCryptoError::Code::passwordNotEnrolled);

            trace.beginStage(AccountAuthStage::kdfUnwrap);
            // The keys are version 2; an account whose profile still says otherwise cannot
            // open with them.
            if (!profile->kdfParams || profile->kdfParams->version < 2) {
                throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
            }
            vaultKey = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKey, keys->kek(), userID);
            // The password keys have done their work once the vault key is open, so they are
            // dropped before the next await instead of living on through it.
            keys.reset();
            auto holding = holdVaultKey(*vaultKey, userID);
            co_await std::move(holding);
            co_await resumeOn(queue_);
        } catch (...) {
            // Only noted here, since C++ does not allow co_await inside a handler and undoing a
            // cancelled attempt has to await the sign-out.
            failure = std::current_exception();
        }
        // An ordinary failure returns with the session still stored, so the user can go on to
        // unlock without signing in again. A cancellation skips this block and is undone further
        // down.
        if (failure && !accountFlowCancelled(failure)) {
            // Signed in with the new session; the vault stays locked.
            trace.failed(failure, cancellation);
            attempt.error = failure;
            co_return attempt;
        }
        // A failure that gets this far can only be a cancellation.
        cancelled = failure != nullptr;
    }

    if (!cancelled) {
        // Best effort from here on: the vault is open.
        if (auto commitment = AccountCrypto::vaultKeyCommitment(*vaultKey, userID)) {
            auto recording = AccountCommitmentRecorder::recordCommitment(std::move(*commitment), userID, profile->vaultKeyCommitment, accessToken,
                                              deps_.profiles, deps_.commitmentLedger, deps_.sessions);
            co_await std::move(recording);
            co_await resumeOn(queue_);
        } else {
            logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        }
        // The last look at the token: a cancellation during the recording above is still undone,
        // while one that arrives later no longer changes the result.
        cancelled = cancellation.isCancelled();
    }

    if (cancelled) {
        trace.endStage(AccountAuthOutcome::cancelled);
        try {
            // The facade's own signOut is used because a vault key may already be held: it drops
            // that key and announces the lock before ending the session.
            auto signingOut = signOut();
            co_await std::move(signingOut);
        } catch (...) {
            // The local clean-up has run; the service's sign-out failing changes nothing here.
            logger_.debug("The service's sign-out after a cancelled sign-in failed ({})",
                          {pub(currentExceptionTypeName())});
        }
        co_await resumeOn(queue_);
        trace.finish(AccountAuthOutcome::cancelled);
        // However the cancellation showed itself, as an exception or as a flag, the caller gets
        // the same CancelledError.
        attempt.error = std::make_exception_ptr(CancelledError());
        co_return attempt;
    }

    // A held key is already in custody, so it only needs promoting if it was the pending one, and
    // then syncing. A typed or saved key is new to this device and is kept now. Doing this after
    // the vault has opened means a mistyped key cannot replace a good one.
    if (source == SignInSecretKeySource::held) {
        auto promoting = secretKeyCustody_->keepPendingSecretKeyIfUsed(chosenKey, email);
        co_await std::move(promoting);
        co_await resumeOn(queue_);
        auto syncing = secretKeyCustody_->syncCurrentSecretKeyToICloudIfAllowed(email);
        co_await std::move(syncing);
    } else {
        auto keeping = secretKeyCustody_->keepSecretKey(chosenKey, email);
        co_await std::move(keeping);
    }
    co_await resumeOn(queue_);

    trace.beginStage(AccountAuthStage::deviceRegister);
    // Registration is only scheduled, not awaited, so the sign-in does not depend on its result.
    devices_->scheduleDeviceRegistration(std::nullopt);
    trace.succeeded();
    co_return attempt;
}

} // namespace velmora
