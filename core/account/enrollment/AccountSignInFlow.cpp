/*
 * Turns credentials or a provider's authorization code into a stored session, then settles what
 * that session can open. The password path picks one Secret Key, derives the version-2 keys from
 * it, signs in with the auth hash, reads the profile row and unwraps the vault key with the same
 * derived keys. The provider path has no key to derive, so it either has a vault minted or answers
 * what the user must supply next. Both discard the held vault key before they contact the service
 * and return to the context's queue after each await whose result they go on to use.
 */
#include "core/account/enrollment/AccountSignInFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/enrollment/AccountCreationFlow.hpp"
#include "core/account/enrollment/AccountDevicesFlow.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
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

// Hands the attempt back whole, so a caller can read the error together with the saved Secret Key
// that was tried.
Task<AccountSignInFlow::SignInAttempt> AccountSignInFlow::signInWithICloudSource(std::string email,
                                                                                 std::string masterPassword,
                                                                                 std::optional<std::string> secretKey,
                                                                                 CancellationToken cancellation) {
    co_await resumeOn(context_.queue);
    auto signingIn =
        performSignInWithICloudSource(std::move(email), std::move(masterPassword), std::move(secretKey), cancellation);
    co_return co_await std::move(signingIn);
}

// Runs the same attempt but turns its stored error back into an exception; a saved key reported in
// the attempt is dropped here, so callers that need it use the other entry.
Task<AccountUnlockOutcome> AccountSignInFlow::signIn(std::string email, std::string masterPassword,
                                                     std::optional<std::string> secretKey,
                                                     CancellationToken cancellation) {
    co_await resumeOn(context_.queue);
    auto signingIn =
        performSignInWithICloudSource(std::move(email), std::move(masterPassword), std::move(secretKey), cancellation);
    const SignInAttempt attempt = co_await std::move(signingIn);
    if (attempt.error) std::rethrow_exception(attempt.error);
    co_return AccountUnlockOutcome::unlocked;
}

// The strings are taken by value because the coroutine outlives the call expression: a reference
// could dangle after the first suspension. Errors from the key choice up to the opening of the
// vault are collected in the attempt, and the steps split at the moment the session is stored.
// Before it a failure needs no undoing; after it a cancellation must sign out, while other
// failures keep the session with a locked vault.
Task<AccountSignInFlow::SignInAttempt> AccountSignInFlow::performSignInWithICloudSource(
    std::string email, std::string masterPassword, std::optional<std::string> secretKey,
    CancellationToken cancellation) {
    co_await resumeOn(context_.queue);
    SignInAttempt attempt;
    // Checked before the trace starts and before the discard, so a disabled build leaves the held
    // key alone.
    if (!context_.capabilityEnabled) {
        attempt.error = std::make_exception_ptr(AccountAuthError::accountCapabilityDisabled());
        co_return attempt;
    }
    AccountAuthFlowTrace trace(AccountAuthFlow::signIn, context_.selectedTracer());

    // Whatever was open closes before the credentials are checked: from here the vault stays
    // locked until this attempt holds its key.
    auto discarding = context_.discardVaultKey();
    co_await std::move(discarding);
    co_await resumeOn(context_.queue);

    // --- the Secret Key, the keys, the password sign-in ---
    trace.beginStage(AccountAuthStage::authSRP);
    SignInSecretKeySource source = SignInSecretKeySource::typed;
    std::string chosenKey;
    std::optional<PasswordKeys> keys;
    // C++ forbids co_await inside a catch handler, so errors are carried out in this pointer and
    // dealt with after the block, where awaiting is possible again.
    std::exception_ptr failure;
    try {
        // The first source that yields a key wins, and no other is tried if it turns out wrong. A
        // typed text of only spaces counts as not typed: "  " falls through to the held key, and
        // only without one is the synchronised copy looked up.
        if (secretKey && !Text::trimmingSpacesAndNewlines(*secretKey).empty()) {
            chosenKey = *secretKey;
        } else if (auto held = context_.secretKeyCustody->heldSecretKey(email)) {
            source = SignInSecretKeySource::held;
            chosenKey = std::move(*held);
        } else {
            auto looking = context_.secretKeyCustody->allowedICloudSecretKey(email);
            std::optional<std::string> saved = co_await std::move(looking);
            co_await resumeOn(context_.queue);
            if (!saved) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
            source = SignInSecretKeySource::savedCopy;
            chosenKey = *saved;
            // Recorded before the keys are derived, so the caller learns that the saved copy was
            // used even if the service then refuses the sign-in. The text was copied into
            // chosenKey first because this move empties it.
            attempt.usedSavedICloudKey = std::move(saved);
        }
        keys = context_.deriveMasterV2(email, masterPassword, chosenKey);
        // The last point where a cancellation costs nothing but the vault key discarded above: it
        // lands in the handler and ends the attempt without a service call.
        cancellation.throwIfCancelled(); // nothing is stored yet
        auto signingIn = context_.deps.sessions->signIn(email, AccountCrypto::authHashStringV2(keys->masterKey));
        co_await std::move(signingIn);
        co_await resumeOn(context_.queue);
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
    std::string userID;
    std::string accessToken;
    std::optional<AccountProfile> profile;
    std::optional<SymmetricKey> vaultKey;
    if (!cancelled) {
        try {
            trace.beginStage(AccountAuthStage::bootstrap);
            auto asking = context_.deps.sessions->identity();
            AccountSessionIdentity identity = co_await std::move(asking);
            co_await resumeOn(context_.queue);
            userID = std::move(identity.userID);
            accessToken = std::move(identity.accessToken);
            auto fetching = context_.deps.profiles->fetch(userID, accessToken);
            profile = co_await std::move(fetching);
            co_await resumeOn(context_.queue);
            // Two different dead ends: no row means the account has no vault yet, while a row
            // without a password wrap has a vault this password cannot open. The session stays in
            // both cases.
            if (!profile) throw AccountCryptoError(AccountCryptoError::Code::noVaultEnrolled);
            if (!profile->protectedVaultKey) throw AccountCryptoError(AccountCryptoError::Code::passwordNotEnrolled);

            trace.beginStage(AccountAuthStage::kdfUnwrap);
            // The keys are version 2; an account whose profile still says otherwise cannot
            // open with them.
            if (!profile->kdfParams || profile->kdfParams->version < 2) {
                // Missing parameters and version 1 both end here; version 2 and above go on to the
                // unwrap.
                throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
            }
            vaultKey = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKey, keys->kek(), userID);
            // Locals of a coroutine live in its frame across suspensions, so the derived keys are
            // dropped before the next await instead of staying until the sign-in ends.
            keys.reset();
            auto holding = context_.holdVaultKey(*vaultKey, userID);
            co_await std::move(holding);
            co_await resumeOn(context_.queue);
        } catch (...) {
            failure = std::current_exception();
        }
        // Cancellation errors are let through to the shared sign-out path; anything else is final
        // here. Past this block a non-null failure can therefore only be a cancellation, which is
        // what the assignment to cancelled relies on.
        if (failure && !accountFlowCancelled(failure)) {
            // Signed in with the new session; the vault stays locked.
            trace.failed(failure, cancellation);
            attempt.error = failure;
            co_return attempt;
        }
        cancelled = failure != nullptr;
    }

    if (!cancelled) {
        // Best effort from here on: the vault is open.
        auto recordingCommitment =
            context_.recordOpenedVaultCommitment(*vaultKey, userID, profile->vaultKeyCommitment, accessToken);
        co_await std::move(recordingCommitment);
        // The token was not consulted while the profile was read and the vault opened, so a
        // cancellation from that span is noticed here. This is also the last look: one that comes
        // later no longer undoes the sign-in.
        cancelled = cancellation.isCancelled();
    }

    if (cancelled) {
        trace.endStage(AccountAuthOutcome::cancelled);
        try {
            auto signingOut = signOut_();
            co_await std::move(signingOut);
        } catch (...) {
            // The local clean-up has run; the service's sign-out failing changes nothing here.
            context_.logger.debug("The service's sign-out after a cancelled sign-in failed ({})",
                                  {pub(currentExceptionTypeName())});
        }
        co_await resumeOn(context_.queue);
        trace.finish(AccountAuthOutcome::cancelled);
        attempt.error = std::make_exception_ptr(CancelledError());
        co_return attempt;
    }

    // A key this computer already had is not stored anew. The pending key is settled before the
    // sync, so that the sync works with the current key as that step leaves it.
    if (source == SignInSecretKeySource::held) {
        auto promoting = context_.secretKeyCustody->keepPendingSecretKeyIfUsed(chosenKey, email);
        co_await std::move(promoting);
        co_await resumeOn(context_.queue);
        auto syncing = context_.secretKeyCustody->syncCurrentSecretKeyToICloudIfAllowed(email);
        co_await std::move(syncing);
    } else {
        // A typed or synchronised key is stored only now, after the service took the auth hash and
        // the vault opened with it, so a mistyped key never replaces a stored one.
        auto keeping = context_.secretKeyCustody->keepSecretKey(chosenKey, email);
        co_await std::move(keeping);
    }
    co_await resumeOn(context_.queue);

    trace.beginStage(AccountAuthStage::deviceRegister);
    // Only scheduled, not awaited: the sign-in reports success without waiting for the
    // registration.
    devices_.scheduleDeviceRegistration(std::nullopt);
    trace.succeeded();
    co_return attempt;
}

// Sign-in through an identity provider on the account service's hosted page: the authorize
// address, and the trade of the returned code for a session, after which the account's vault is
// settled (made for a new account, left locked with what opens it for an existing one).

Task<std::string> AccountSignInFlow::authorizeURL(AccountOAuthProvider provider, std::string redirectTo,
                                                  PKCEChallenge pkce) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    co_return context_.deps.sessions->authorizeURL(provider, redirectTo, pkce);
}

// The exchange has to finish before the vault is settled, because the settling reads the identity
// of the session the exchange stored. If the exchange fails, the vault is already locked and stays
// so.
Task<ProviderSignInOutcome> AccountSignInFlow::signInWithAuthorizationCode(std::string code, std::string codeVerifier) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto discarding = context_.discardVaultKey();
    co_await std::move(discarding);
    co_await resumeOn(context_.queue);
    auto exchanging = context_.deps.sessions->exchangeAuthorizationCode(std::move(code), std::move(codeVerifier));
    co_await std::move(exchanging);
    co_await resumeOn(context_.queue);
    auto reconciling = reconcileVaultAfterProviderAuth();
    co_return co_await std::move(reconciling);
}

Task<ProviderSignInOutcome> AccountSignInFlow::reconcileVaultAfterProviderAuth() {
    co_await resumeOn(context_.queue);
    // A new account's vault is made here: one key change at a time, from the read of the profile
    // on, so that a creation or another vault for the same account cannot slip in between.
    auto waitingTurn = context_.deps.sessions->beginKeyChange();
    // Never read again, yet it must stay a named local: its scope keeps the turn through the
    // profile read and the minting, up to the return.
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waitingTurn);
    co_await resumeOn(context_.queue);
    auto asking = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(asking);
    co_await resumeOn(context_.queue);
    auto fetching = context_.deps.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);

    // No row marks a new account. Its recovery key is copied out of the secure buffer into the
    // outcome, for the caller to show, and this branch returns before the discard meant for
    // existing accounts.
    if (!profile) {
        auto minting = creation_.mintPasswordlessVault(identity.userID, identity.accessToken);
        const SecureBytes recoveryKey = co_await std::move(minting);
        co_await resumeOn(context_.queue);
        co_return ProviderSignInOutcome::enrolled(Bytes(recoveryKey.data(), recoveryKey.data() + recoveryKey.size()),
                                                  identity.email);
    }

    // Whatever another flow held while the requests were out, this sign-in leaves the vault locked.
    auto discarding = context_.discardVaultKey();
    co_await std::move(discarding);
    co_await resumeOn(context_.queue);
    devices_.scheduleDeviceRegistration(identity.userID);

    if (profile->isPasswordless()) co_return ProviderSignInOutcome::needsVaultKey();
    // A password prompt is only useful with an e-mail, since the key derivation takes it as input.
    // A password account whose e-mail is absent or blank is therefore sent to the vault key prompt
    // like a passwordless one.
    if (identity.email && !Text::trimmingSpacesAndNewlines(*identity.email).empty()) {
        co_return ProviderSignInOutcome::needsPassword(*identity.email);
    }
    co_return ProviderSignInOutcome::needsVaultKey();
}

} // namespace velmora
