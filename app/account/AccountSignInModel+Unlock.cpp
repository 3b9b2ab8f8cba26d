// The unlock form (the master password, optionally the Secret Key) of an account whose session is
// here but whose vault is closed. There is no biometric unlock on this desktop: that member
// refuses and says so.
#include "app/account/AccountSignInModel.hpp"

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// What the unlock form does after a failed attempt.
enum class UnlockFailureKind { noMasterPassword, secretKey, noVault, unwrapFailed, other };

UnlockFailureKind unlockFailureKindOf(const std::exception_ptr& error, bool& keepsSecretKeyField) {
    keepsSecretKeyField = false;
    try {
        std::rethrow_exception(error);
    } catch (const AccountCryptoError& crypto) {
        if (crypto.code() == AccountCryptoError::Code::passwordNotEnrolled) return UnlockFailureKind::noMasterPassword;
        if (crypto.code() == AccountCryptoError::Code::noVaultEnrolled) return UnlockFailureKind::noVault;
        if (crypto.code() == AccountCryptoError::Code::unwrapFailed) return UnlockFailureKind::unwrapFailed;
    } catch (const AccountSecretKeyError& secretKey) {
        keepsSecretKeyField = secretKey.code() == AccountSecretKeyError::Code::versionMismatch ||
                              secretKey.code() == AccountSecretKeyError::Code::notKept;
        return UnlockFailureKind::secretKey;
    } catch (...) {
        // Any other failure: the kind below.
    }
    return UnlockFailureKind::other;
}

// Whether this computer keeps a Secret Key for `address`, read on the facade's queue.
Task<bool> unlockKeyHeldHere(std::shared_ptr<AccountEnrollment> enrollment, std::string address) {
    co_await resumeOn(enrollment->executor());
    try {
        co_return enrollment->secretKeyCustody().hasSecretKey(address);
    } catch (...) {
        Logger("AccountSignInModel")
            .error("Whether this computer keeps a Secret Key could not be read ({}); it counts "
                   "as not kept",
                   {pub(currentExceptionTypeName())});
        co_return false;
    }
}

} // namespace

Task<void> AccountSignInModel::unlock() {
    if (!screen_.phase.get().is(Phase::Kind::locked) || unlockBusy.get() || deps_.biometric->biometricPromptBusy.get())
        co_return;
    const std::string address = screen_.phase.get().email;
    screen_.errorMessage.set(std::nullopt);
    unlockBusy.set(true);
    std::optional<std::string> secretKey;
    if (needsSecretKey.get()) secretKey = secretKeyInput.get();
    // An empty field leaves the unlock to the key this computer holds.
    const bool typedAKey = secretKey && !Text::trimmingSpacesAndNewlines(*secretKey).empty();
    std::exception_ptr failure;
    try {
        Task<AccountEnrollment::UnlockOutcome> opening =
            deps_.enrollment->unlock().unlock(address, password.get(), std::move(secretKey));
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The master password field keeps what was typed.
        secretKeyInput.set({});
        needsSecretKey.set(false);
        secretKeyHeldHere.set(false);
        screen_.setPhase(Phase::unlocked());
        deps_.biometric->surfaceBiometricRefreshFailure();
        deps_.biometric->considerBiometricSetupOffer(BiometricSetupOfferKind::masterPassword);
        Task<void> secretKeyState = deps_.secretKey->refreshCurrentSecretKeyState();
        co_await std::move(secretKeyState);
        Task<void> refreshing = deps_.biometric->refreshBiometricUnlockState();
        co_await std::move(refreshing);
        unlockBusy.set(false);
        co_return;
    }
    bool keepsSecretKeyField = false;
    switch (unlockFailureKindOf(failure, keepsSecretKeyField)) {
    case UnlockFailureKind::noMasterPassword: {
        password.set({});
        deps_.showVaultKeyForm();
        break;
    }
    case UnlockFailureKind::noVault: {
        password.set({});
        Task<std::optional<std::string>> askAddress = deps_.enrollment->signedInEmail();
        std::optional<std::string> signedIn;
        try {
            signedIn = co_await std::move(askAddress);
        } catch (...) {
            logger_.error("The signed-in address could not be read after an unlock found no vault ({}); the account "
                          "shows as signed out",
                          {pub(currentExceptionTypeName())});
            signedIn.reset();
        }
        if (signedIn) {
            screen_.email.set(*signedIn);
            screen_.setPhase(Phase::needsMasterPassword(*signedIn));
        } else {
            screen_.setPhase(Phase::signedOut());
        }
        unlockBusy.set(false);
        co_return;
    }
    case UnlockFailureKind::secretKey:
        if (!keepsSecretKeyField) needsSecretKey.set(true);
        // Asked for a key the computer turned out not to hold: the field must be filled.
        if (!typedAKey) secretKeyHeldHere.set(false);
        screen_.errorMessage.set(AccountMessages::friendlyMessage(failure));
        break;
    case UnlockFailureKind::unwrapFailed: {
        // The password or the Secret Key is wrong, and nothing tells which. The field shows so
        // another key can be typed; without one the held key is used again, so a mistyped
        // password costs nothing.
        bool heldKeyUsed = false;
        if (!typedAKey) {
            Task<bool> asking = unlockKeyHeldHere(deps_.enrollment, address);
            heldKeyUsed = co_await std::move(asking);
            secretKeyHeldHere.set(heldKeyUsed);
        }
        needsSecretKey.set(true);
        // Without a key, typed or held, none took part: only the password can be wrong.
        screen_.errorMessage.set(typedAKey || heldKeyUsed ? credentialsMessage(failure, heldKeyUsed, false)
                                                          : AccountMessages::friendlyMessage(failure));
        break;
    }
    case UnlockFailureKind::other:
        screen_.errorMessage.set(AccountMessages::friendlyMessage(failure));
        break;
    }
    Task<void> refreshing = deps_.biometric->refreshBiometricUnlockState();
    co_await std::move(refreshing);
    unlockBusy.set(false);
}

Task<void> AccountSignInModel::unlockWithBiometrics() {
    const bool fromEitherForm =
        screen_.phase.get().is(Phase::Kind::locked) || screen_.phase.get().is(Phase::Kind::needsVaultKey);
    if (!fromEitherForm || deps_.biometric->biometricPromptBusy.get() || unlockBusy.get() ||
        deps_.recoveryKeyUnlockBusy())
        co_return;
    // No biometric copy of the vault key can exist here: the unavailable path, without the texts
    // that name a biometric sensor this computer does not have.
    deps_.biometric->biometricPromptBusy.set(true);
    screen_.errorMessage.set(std::nullopt);
    logger_.notice("A biometric unlock was asked for, but this computer has no biometric unlock");
    screen_.errorMessage.set(std::string(AccountBiometricUnlockModel::unavailableText));
    Task<void> refreshing = deps_.biometric->refreshBiometricUnlockState();
    co_await std::move(refreshing);
    deps_.biometric->biometricPromptBusy.set(false);
}

} // namespace velmora
