// What a recovery does once the service has accepted the new password: sign in with it, write the
// vault key wrapped under the new keys into the profile (inside a "keys" window when one opens),
// end the other sign-ins, and open the vault here. The password cannot be set back, so every
// failure from here says what is already done.
#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/AccountFlowErrors.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// Where a failure before the password columns were written leaves the caller.
std::exception_ptr mappedRecoveryFailure(const std::exception_ptr& error, const Logger& logger) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountCryptoError& failure) {
        // The Recovery Key does not open the profile's recovery wrap (or there is none).
        if (failure.code() == AccountCryptoError::Code::unwrapFailed ||
            failure.code() == AccountCryptoError::Code::malformed) {
            return std::make_exception_ptr(AccountAuthError::recoveryPasswordSetVaultNotOpened(true));
        }
    } catch (const AccountAuthError& failure) {
        using Code = AccountAuthError::Code;
        if (failure.code() == Code::reauthCommitmentMissing || failure.code() == Code::reauthUnavailable ||
            failure.code() == Code::reauthCommitmentConflict) {
            return error;
        }
    } catch (...) {
        // Weighed below like every other failure.
    }
    logger.error("Recovery: the vault was not re-wrapped under the new password: {}",
                 {pub(AccountEnrollment::reauthFailureKind(error))});
    return std::make_exception_ptr(AccountAuthError::recoveryPasswordSetVaultNotOpened(false));
}

} // namespace

Task<std::string> AccountEnrollment::completeRecovery(std::string email, SymmetricKey recoveryKey,
                                                      std::string secretKey, PasswordKeys keys,
                                                      std::string newAuthHash, CancellationToken cancellation) {
    co_await resumeOn(queue_);
    // The new password was derived with this key: it is the account's Secret Key from now on.
    auto promoting = secretKeyCustody_->promotePendingSecretKey(email);
    co_await std::move(promoting);
    co_await resumeOn(queue_);

    std::string userID;
    std::optional<SymmetricKey> vaultKey;
    KeysWindowAttempt keysWindow;
    std::exception_ptr failure;
    try {
        auto signingIn = deps_.sessions->signInAfterRecovery(email, newAuthHash);
        const AccountSession session = co_await std::move(signingIn);
        co_await resumeOn(queue_);
        userID = session.userID;
        const std::string accessToken = session.accessToken;

        auto fetching = deps_.profiles->fetch(userID, accessToken);
        const std::optional<AccountProfile> profile = co_await std::move(fetching);
        co_await resumeOn(queue_);
        if (!profile) throw AccountAuthError::notSignedIn();
        if (!profile->protectedVaultKeyRecovery) throw AccountCryptoError::unwrapFailed();
        vaultKey = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKeyRecovery,
                                                 AccountCrypto::deriveRecoveryKEK(recoveryKey), userID);

        // The epoch wraps to 0 after its largest value, as a 32-bit counter does.
        const std::uint32_t newEpoch = profile->keyEpoch + 1u;
        const AccountCrypto::WrappedKey newWrap =
            AccountCrypto::wrapVaultKey(*vaultKey, keys.kek(), userID, newEpoch, AesGcm::Nonce());

        try {
            auto committing = commitForProof(*vaultKey, userID, *profile, accessToken);
            co_await std::move(committing);
            co_await resumeOn(queue_);
            auto proving = deps_.sessions->proveSessionReauth(SessionReauthPurpose::keys, newAuthHash, userID, *vaultKey);
            co_await std::move(proving);
            co_await resumeOn(queue_);
        } catch (...) {
            keysWindow.error = std::current_exception();
        }
        if (keysWindow.error) {
            if (accountFlowCancelled(keysWindow.error)) std::rethrow_exception(keysWindow.error);
            reauthLogger().notice("Key columns: no keys window was opened: {}",
                                  {pub(reauthFailureKind(keysWindow.error))});
        }
        cancellation.throwIfCancelled();

        try {
            auto writing =
                deps_.profiles->updatePasswordColumns(newWrap, keys.params, newEpoch, userID, accessToken);
            co_await std::move(writing);
            co_await resumeOn(queue_);
        } catch (const AccountAuthError& refused) {
            if (refused.code() != AccountAuthError::Code::reauthRequired) throw;
            failure = std::current_exception();
        }
        if (failure) {
            auto dropping = deps_.sessions->dropReauthWindow(SessionReauthPurpose::keys);
            co_await std::move(dropping);
            co_await resumeOn(queue_);
            if (keysWindow.error) std::rethrow_exception(keysWindow.error);
            std::rethrow_exception(failure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(mappedRecoveryFailure(failure, logger_));

    // The password, the Secret Key and the profile agree now; what follows ends the other sign-ins
    // and opens the vault here.
    bool proveBeforeEnding = true;
    try {
        keysWindow.throwIfCommitmentConflict();
    } catch (const AccountAuthError&) {
        proveBeforeEnding = false;
        logger_.error("Recovery: the proof before ending the other sessions was refused: {}",
                      {pub(reauthFailureKind(keysWindow.error))});
    }
    if (proveBeforeEnding) {
        std::exception_ptr refused;
        try {
            auto proving = deps_.sessions->proveSessionReauth(SessionReauthPurpose::sessions, newAuthHash, userID,
                                                              *vaultKey);
            co_await std::move(proving);
        } catch (...) {
            refused = std::current_exception();
        }
        co_await resumeOn(queue_);
        if (refused) {
            if (accountAuthFailureIs(refused, AccountAuthError::Code::notSignedIn)) {
                throw AccountAuthError::make(AccountAuthError::Code::recoveryCompletedSessionChanged);
            }
            logger_.error("Recovery: the proof before ending the other sessions was refused: {}",
                          {pub(reauthFailureKind(refused))});
        }
    }

    std::exception_ptr notEnded;
    try {
        auto ending = deps_.sessions->signOutOtherSessions(userID);
        co_await std::move(ending);
    } catch (...) {
        notEnded = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (notEnded) {
        if (accountAuthFailureIs(notEnded, AccountAuthError::Code::notSignedIn)) {
            throw AccountAuthError::make(AccountAuthError::Code::recoveryCompletedSessionChanged);
        }
        if (accountAuthFailureIs(notEnded, AccountAuthError::Code::reauthRequired)) {
            auto dropping = deps_.sessions->dropReauthWindow(SessionReauthPurpose::sessions);
            co_await std::move(dropping);
            co_await resumeOn(queue_);
        }
        // The other sign-ins stay valid until they end by themselves.
        logger_.error("Recovery: the other sessions were not ended: {}", {pub(reauthFailureKind(notEnded))});
    }

    auto holding = deps_.sessions->holdVaultKey(*vaultKey, userID);
    const bool held = co_await std::move(holding);
    co_await resumeOn(queue_);
    if (!held) throw AccountAuthError::make(AccountAuthError::Code::recoveryCompletedSessionChanged);
    if (std::function<Task<void>()> action = std::exchange(afterHoldingVaultKey_, nullptr)) {
        auto running = action();
        co_await std::move(running);
        co_await resumeOn(queue_);
    }

    devices_->scheduleDeviceRegistration(userID);
    co_return secretKey;
}

} // namespace velmora
