// Account recovery: the password-reset e-mail, and redeeming its code with the Recovery Key and a
// new master password up to the service's acceptance of the new password. What follows that is
// in AccountEnrollment+RecoveryCompletion.cpp.
#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/identity/PasswordResetChallenge.hpp"
#include "core/account/identity/RecoveryTokenInput.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Text.hpp"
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

SymmetricKey AccountEnrollment::parseRecoveryKey(std::string_view hex) {
    // Trimmed and lower-cased; anything but 64 hexadecimal digits is malformed("recovery key hex").
    return AccountCrypto::recoveryKeyFromHex(hex);
}

Task<void> AccountEnrollment::recover(std::string email) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto asking = deps_.sessions->recover(std::move(email));
    co_await std::move(asking);
    co_await resumeOn(queue_);
}

Task<void> AccountEnrollment::resendConfirmationEmail(std::string email) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto asking = deps_.sessions->resendConfirmationEmail(std::move(email));
    co_await std::move(asking);
    co_await resumeOn(queue_);
}

Task<void> AccountEnrollment::checkRecoveryKey(std::string email, std::string otp, std::string recoveryKeyHex) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    const std::string code = recoveryCodeFrom(otp);
    const SymmetricKey recoveryKey = parseRecoveryKey(recoveryKeyHex);
    auto asking = deps_.sessions->requestPasswordResetChallenge(std::move(email), code);
    const PasswordResetChallenge challenge = co_await std::move(asking);
    co_await resumeOn(queue_);
    // Only opened, never used: the challenge goes unconfirmed and expires at the service.
    const SymmetricKey kek = AccountCrypto::deriveRecoveryKEK(recoveryKey);
    (void)AccountCrypto::unwrapVaultKey(challenge.protectedVaultKeyRecovery, kek, challenge.accountID);
}

Task<std::string> AccountEnrollment::recoverAccount(std::string email, std::string otp, std::string recoveryKeyHex,
                                                    std::string newPassword, CancellationToken cancellation) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();

    // Nothing goes to the service before the code, the Recovery Key and the new keys are ready.
    const std::string code = recoveryCodeFrom(otp);
    const SymmetricKey recoveryKey = parseRecoveryKey(recoveryKeyHex);
    // A stopped attempt leaves this key pending, so the next attempt for the address uses it again.
    std::string secretKey = secretKeyCustody_->pendingSecretKey(email);
    const std::string secret = AccountSecretKey::parse(secretKey, email);
    AccountKDFParams params = AccountKDFParams::forLoginV2(email);
    SymmetricKey masterKey = [&] {
        const SymmetricKey passwordPart = deps_.kdf->deriveMasterKey(newPassword, params);
        const SymmetricKey secretPart = AccountSecretKey::secretPart(secret, email);
        return AccountCrypto::masterKeyV2(passwordPart, secretPart);
    }();
    PasswordKeys keys{std::move(params), std::move(masterKey)};
    std::string newAuthHash = AccountCrypto::authHashStringV2(keys.masterKey);

    // One key change at a time on this computer: the reset and its completion rewrite the keys.
    auto waitingTurn = deps_.sessions->beginKeyChange();
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(waitingTurn);
    co_await resumeOn(queue_);

    auto asking = deps_.sessions->requestPasswordResetChallenge(email, code);
    const PasswordResetChallenge challenge = co_await std::move(asking);
    co_await resumeOn(queue_);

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

    auto confirming = deps_.sessions->confirmPasswordReset(challenge.challengeID, newAuthHash, std::move(signature));
    co_await std::move(confirming);
    co_await resumeOn(queue_);

    // The service now knows only the new password.
    auto completing = completeRecovery(std::move(email), recoveryKey, std::move(secretKey), std::move(keys),
                                       std::move(newAuthHash), cancellation);
    co_return co_await std::move(completing);
}

} // namespace velmora
