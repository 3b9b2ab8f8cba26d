// Account recovery: the password-reset e-mail, and redeeming its code with the Recovery Key and a
// new master password up to the service's acceptance of the new password; then, further down,
// what follows that acceptance.
#include "core/account/enrollment/AccountRecoveryFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/enrollment/AccountDevicesFlow.hpp"
#include "core/account/enrollment/AccountReauthFlow.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/PasswordResetChallenge.hpp"
#include "core/account/identity/RecoveryTokenInput.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// A link of the former e-mail design (a hashed token or an access token in the link).
AccountAuthError linkFromAnOlderEmail() {
    return AccountAuthError::server(400, "That link is from an older email. Request a new code and enter it here.");
}

// The code the user pasted: a plain code, or a link of the recovery e-mail that carries it.
std::string recoveryCodeFrom(const std::string& otp) {
    if (const std::optional<std::string> type = RecoveryTokenInput::linkType(otp); type && *type != "recovery") {
        throw AccountAuthError::make(AccountAuthError::Code::linkTypeMismatch);
    }
    std::string trimmed = Text::trimmingSpacesAndNewlines(otp);
    const std::optional<RecoveryTokenInput> link = RecoveryTokenInput::parseRecoveryURL(trimmed);
    if (!link) return trimmed;
    if (link->kind == RecoveryTokenInput::Kind::otp) return link->value;
    throw linkFromAnOlderEmail();
}

} // namespace

void AccountRecoveryFlow::KeysWindowAttempt::throwIfCommitmentConflict() const {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& failure) {
        if (failure.code() == AccountAuthError::Code::reauthCommitmentConflict) throw;
    } catch (...) {
        // Any other failure is weighed by the flow itself.
    }
}

SymmetricKey AccountRecoveryFlow::parseRecoveryKey(std::string_view hex) {
    // Trimmed and lower-cased; anything but 64 hexadecimal digits is malformed("recovery key hex").
    return AccountCrypto::recoveryKeyFromHex(hex);
}

Task<void> AccountRecoveryFlow::recover(std::string email) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto asking = context_.deps.sessions->recover(std::move(email));
    co_await std::move(asking);
    co_await resumeOn(context_.queue);
}

Task<void> AccountRecoveryFlow::resendConfirmationEmail(std::string email) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto asking = context_.deps.sessions->resendConfirmationEmail(std::move(email));
    co_await std::move(asking);
    co_await resumeOn(context_.queue);
}

Task<void> AccountRecoveryFlow::checkRecoveryKey(std::string email, std::string otp, std::string recoveryKeyHex) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    const std::string code = recoveryCodeFrom(otp);
    const SymmetricKey recoveryKey = parseRecoveryKey(recoveryKeyHex);
    auto asking = context_.deps.sessions->requestPasswordResetChallenge(std::move(email), code);
    const PasswordResetChallenge challenge = co_await std::move(asking);
    co_await resumeOn(context_.queue);
    // Only opened, never used: the challenge goes unconfirmed and expires at the service.
    const SymmetricKey kek = AccountCrypto::deriveRecoveryKEK(recoveryKey);
    (void)AccountCrypto::unwrapVaultKey(challenge.protectedVaultKeyRecovery, kek, challenge.accountID);
}

Task<std::string> AccountRecoveryFlow::recoverAccount(std::string email, std::string otp, std::string recoveryKeyHex,
                                                      std::string newPassword, CancellationToken cancellation) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();

    // Nothing goes to the service before the code, the Recovery Key and the new keys are ready.
    const std::string code = recoveryCodeFrom(otp);
    const SymmetricKey recoveryKey = parseRecoveryKey(recoveryKeyHex);
    // A stopped attempt leaves this key pending, so the next attempt for the address uses it again.
    std::string secretKey = context_.secretKeyCustody->pendingSecretKey(email);
    const std::string secret = AccountSecretKey::parse(secretKey, email);
    AccountKDFParams params = AccountKDFParams::forLoginV2(email);
    SymmetricKey masterKey = [&] {
        const SymmetricKey passwordPart = context_.deps.kdf->deriveMasterKey(newPassword, params);
        const SymmetricKey secretPart = AccountSecretKey::secretPart(secret, email);
        return AccountCrypto::masterKeyV2(passwordPart, secretPart);
    }();
    PasswordKeys keys{std::move(params), std::move(masterKey)};
    std::string newAuthHash = AccountCrypto::authHashStringV2(keys.masterKey);

    // One key change at a time on this computer: the reset and its completion rewrite the keys.
    auto waitingTurn = context_.deps.sessions->beginKeyChange();
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(waitingTurn);
    co_await resumeOn(context_.queue);

    auto asking = context_.deps.sessions->requestPasswordResetChallenge(email, code);
    const PasswordResetChallenge challenge = co_await std::move(asking);
    co_await resumeOn(context_.queue);

    // The recovery wrap opens only with the right Recovery Key; the key opened serves the proof.
    std::string signature;
    {
        const SymmetricKey kek = AccountCrypto::deriveRecoveryKEK(recoveryKey);
        const SymmetricKey vaultKey =
            AccountCrypto::unwrapVaultKey(challenge.protectedVaultKeyRecovery, kek, challenge.accountID);
        const std::optional<Bytes> message = AccountCrypto::passwordResetMessage(
            challenge.accountID, challenge.challengeID, newAuthHash, challenge.nonce, challenge.expiresAt);
        const std::optional<Ed25519::PrivateKey> signer =
            AccountCrypto::possessionSigningKey(vaultKey, challenge.accountID);
        if (!message || !signer) throw AccountCryptoError::malformed("password reset proof");
        signature = lowerHex(signer->signature(*message));
    }

    auto confirming =
        context_.deps.sessions->confirmPasswordReset(challenge.challengeID, newAuthHash, std::move(signature));
    co_await std::move(confirming);
    co_await resumeOn(context_.queue);

    // The service now knows only the new password.
    auto completing = completeRecovery(std::move(email), recoveryKey, std::move(secretKey), std::move(keys),
                                       std::move(newAuthHash), cancellation);
    co_return co_await std::move(completing);
}

// --- the completion ---
// What a recovery does once the service has accepted the new password: sign in with it, write the
// vault key wrapped under the new keys into the profile (inside a "keys" window when one opens),
// end the other sign-ins, and open the vault here. The password cannot be set back, so every
// failure from here says what is already done.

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
                 {pub(AccountReauthFlow::reauthFailureKind(error))});
    return std::make_exception_ptr(AccountAuthError::recoveryPasswordSetVaultNotOpened(false));
}

} // namespace

Task<std::string> AccountRecoveryFlow::completeRecovery(std::string email, SymmetricKey recoveryKey,
                                                        std::string secretKey, PasswordKeys keys,
                                                        std::string newAuthHash, CancellationToken cancellation) {
    co_await resumeOn(context_.queue);
    // The new password was derived with this key: it is the account's Secret Key from now on.
    auto promoting = context_.secretKeyCustody->promotePendingSecretKey(email);
    co_await std::move(promoting);
    co_await resumeOn(context_.queue);

    std::string userID;
    std::optional<SymmetricKey> vaultKey;
    KeysWindowAttempt keysWindow;
    std::exception_ptr failure;
    try {
        auto signingIn = context_.deps.sessions->signInAfterRecovery(email, newAuthHash);
        const AccountSession session = co_await std::move(signingIn);
        co_await resumeOn(context_.queue);
        userID = session.userID;
        const std::string accessToken = session.accessToken;

        auto fetching = context_.deps.profiles->fetch(userID, accessToken);
        const std::optional<AccountProfile> profile = co_await std::move(fetching);
        co_await resumeOn(context_.queue);
        if (!profile) throw AccountAuthError::notSignedIn();
        if (!profile->protectedVaultKeyRecovery) throw AccountCryptoError::unwrapFailed();
        vaultKey = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKeyRecovery,
                                                 AccountCrypto::deriveRecoveryKEK(recoveryKey), userID);

        // The epoch wraps to 0 after its largest value, as a 32-bit counter does.
        const std::uint32_t newEpoch = profile->keyEpoch + 1u;
        const AccountCrypto::WrappedKey newWrap =
            AccountCrypto::wrapVaultKey(*vaultKey, keys.kek(), userID, newEpoch, AesGcm::Nonce());

        try {
            auto committing = reauth_.commitForProof(*vaultKey, userID, *profile, accessToken);
            co_await std::move(committing);
            co_await resumeOn(context_.queue);
            auto proving =
                context_.deps.sessions->proveSessionReauth(SessionReauthPurpose::keys, newAuthHash, userID, *vaultKey);
            co_await std::move(proving);
            co_await resumeOn(context_.queue);
        } catch (...) {
            keysWindow.error = std::current_exception();
        }
        if (keysWindow.error) {
            if (accountFlowCancelled(keysWindow.error)) std::rethrow_exception(keysWindow.error);
            EnrollmentContext::reauthLogger().notice("Key columns: no keys window was opened: {}",
                                                     {pub(AccountReauthFlow::reauthFailureKind(keysWindow.error))});
        }
        cancellation.throwIfCancelled();

        try {
            auto writing =
                context_.deps.profiles->updatePasswordColumns(newWrap, keys.params, newEpoch, userID, accessToken);
            co_await std::move(writing);
            co_await resumeOn(context_.queue);
        } catch (const AccountAuthError& refused) {
            if (refused.code() != AccountAuthError::Code::reauthRequired) throw;
            failure = std::current_exception();
        }
        if (failure) {
            auto dropping = context_.deps.sessions->dropReauthWindow(SessionReauthPurpose::keys);
            co_await std::move(dropping);
            co_await resumeOn(context_.queue);
            if (keysWindow.error) std::rethrow_exception(keysWindow.error);
            std::rethrow_exception(failure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(mappedRecoveryFailure(failure, context_.logger));

    // The password, the Secret Key and the profile agree now; what follows ends the other sign-ins
    // and opens the vault here.
    bool proveBeforeEnding = true;
    try {
        keysWindow.throwIfCommitmentConflict();
    } catch (const AccountAuthError&) {
        proveBeforeEnding = false;
        context_.logger.error("Recovery: the proof before ending the other sessions was refused: {}",
                              {pub(AccountReauthFlow::reauthFailureKind(keysWindow.error))});
    }
    if (proveBeforeEnding) {
        std::exception_ptr refused;
        try {
            auto proving = context_.deps.sessions->proveSessionReauth(SessionReauthPurpose::sessions, newAuthHash,
                                                                      userID, *vaultKey);
            co_await std::move(proving);
        } catch (...) {
            refused = std::current_exception();
        }
        co_await resumeOn(context_.queue);
        if (refused) {
            if (accountAuthFailureIs(refused, AccountAuthError::Code::notSignedIn)) {
                throw AccountAuthError::make(AccountAuthError::Code::recoveryCompletedSessionChanged);
            }
            context_.logger.error("Recovery: the proof before ending the other sessions was refused: {}",
                                  {pub(AccountReauthFlow::reauthFailureKind(refused))});
        }
    }

    std::exception_ptr notEnded;
    try {
        auto ending = context_.deps.sessions->signOutOtherSessions(userID);
        co_await std::move(ending);
    } catch (...) {
        notEnded = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (notEnded) {
        if (accountAuthFailureIs(notEnded, AccountAuthError::Code::notSignedIn)) {
            throw AccountAuthError::make(AccountAuthError::Code::recoveryCompletedSessionChanged);
        }
        if (accountAuthFailureIs(notEnded, AccountAuthError::Code::reauthRequired)) {
            auto dropping = context_.deps.sessions->dropReauthWindow(SessionReauthPurpose::sessions);
            co_await std::move(dropping);
            co_await resumeOn(context_.queue);
        }
        // The other sign-ins stay valid until they end by themselves.
        context_.logger.error("Recovery: the other sessions were not ended: {}",
                              {pub(AccountReauthFlow::reauthFailureKind(notEnded))});
    }

    auto holding = context_.deps.sessions->holdVaultKey(*vaultKey, userID);
    const bool held = co_await std::move(holding);
    co_await resumeOn(context_.queue);
    if (!held) throw AccountAuthError::make(AccountAuthError::Code::recoveryCompletedSessionChanged);
    if (std::function<Task<void>()> action = std::exchange(context_.afterHoldingVaultKey, nullptr)) {
        auto running = action();
        co_await std::move(running);
        co_await resumeOn(context_.queue);
    }

    devices_.scheduleDeviceRegistration(userID);
    co_return secretKey;
}

} // namespace velmora
