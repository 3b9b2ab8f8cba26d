// The unlock form (master password, optionally the Secret Key) and the Emergency Kit form
// (the Recovery Key) of an account whose session is here but whose vault is closed. There is no
// biometric unlock on this desktop: those members refuse and say so.
#include "app/account/AccountViewModel.hpp"

#include "app/sync/OriginDeviceNameCache.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/unavailable/BiometricSetupOfferLedger.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <cctype>

namespace velmora {

namespace {

// The Recovery Key as typed: every white-space character removed wherever it stands.
std::string recoveryKeyWithoutSpaces(const std::string& typed) {
    std::string key;
    key.reserve(typed.size());
    for (const char c : typed) {
        if (!std::isspace(static_cast<unsigned char>(c))) key.push_back(c);
    }
    return key;
}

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
        Logger("AccountViewModel")
            .error("Whether this computer keeps a Secret Key could not be read ({}); it counts "
                   "as not kept",
                   {pub(currentExceptionTypeName())});
        co_return false;
    }
}

} // namespace

Task<void> AccountViewModel::unlock() {
    if (!phase.get().is(Phase::Kind::locked) || unlockBusy.get() || biometric_->biometricPromptBusy.get()) co_return;
    const std::string address = phase.get().email;
    errorMessage.set(std::nullopt);
    unlockBusy.set(true);
    std::optional<std::string> secretKey;
    if (needsSecretKey.get()) secretKey = secretKeyInput.get();
    // An empty field leaves the unlock to the key this computer holds.
    const bool typedAKey = secretKey && !Text::trimmingSpacesAndNewlines(*secretKey).empty();
    std::exception_ptr failure;
    try {
        Task<AccountEnrollment::UnlockOutcome> opening =
            deps_.enrollment->unlock(address, password.get(), std::move(secretKey));
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The master password field keeps what was typed.
        secretKeyInput.set({});
        needsSecretKey.set(false);
        secretKeyHeldHere.set(false);
        setPhase(Phase::unlocked());
        biometric_->surfaceBiometricRefreshFailure();
        biometric_->considerBiometricSetupOffer(BiometricSetupOfferKind::masterPassword);
        Task<void> secretKeyState = secretKey_->refreshCurrentSecretKeyState();
        co_await std::move(secretKeyState);
        Task<void> refreshing = biometric_->refreshBiometricUnlockState();
        co_await std::move(refreshing);
        unlockBusy.set(false);
        co_return;
    }
    bool keepsSecretKeyField = false;
    switch (unlockFailureKindOf(failure, keepsSecretKeyField)) {
    case UnlockFailureKind::noMasterPassword: {
        password.set({});
        recoveryKeyInput.set({});
        setPhase(Phase::needsVaultKey());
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
            email.set(*signedIn);
            setPhase(Phase::needsMasterPassword(*signedIn));
        } else {
            setPhase(Phase::signedOut());
        }
        unlockBusy.set(false);
        co_return;
    }
    case UnlockFailureKind::secretKey:
        if (!keepsSecretKeyField) needsSecretKey.set(true);
        // Asked for a key the computer turned out not to hold: the field must be filled.
        if (!typedAKey) secretKeyHeldHere.set(false);
        errorMessage.set(friendlyMessage(failure));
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
        errorMessage.set(typedAKey || heldKeyUsed ? credentialsMessage(failure, heldKeyUsed, false)
                                                  : friendlyMessage(failure));
        break;
    }
    case UnlockFailureKind::other:
        errorMessage.set(friendlyMessage(failure));
        break;
    }
    Task<void> refreshing = biometric_->refreshBiometricUnlockState();
    co_await std::move(refreshing);
    unlockBusy.set(false);
}

Task<void> AccountViewModel::unlockWithBiometrics() {
    const bool fromEitherForm = phase.get().is(Phase::Kind::locked) || phase.get().is(Phase::Kind::needsVaultKey);
    if (!fromEitherForm || biometric_->biometricPromptBusy.get() || unlockBusy.get() || recoveryBusy.get()) co_return;
    // No biometric copy of the vault key can exist here: the unavailable path, without the texts
    // that name a biometric sensor this computer does not have.
    biometric_->biometricPromptBusy.set(true);
    errorMessage.set(std::nullopt);
    logger_.notice("A biometric unlock was asked for, but this computer has no biometric unlock");
    errorMessage.set(std::string(AccountBiometricUnlockModel::unavailableText));
    Task<void> refreshing = biometric_->refreshBiometricUnlockState();
    co_await std::move(refreshing);
    biometric_->biometricPromptBusy.set(false);
}

Task<void> AccountViewModel::unlockWithEmergencyKit() {
    if (!phase.get().is(Phase::Kind::needsVaultKey) || recoveryBusy.get() || biometric_->biometricPromptBusy.get()) {
        co_return;
    }
    errorMessage.set(std::nullopt);
    recoveryBusy.set(true);
    const std::string key = recoveryKeyWithoutSpaces(recoveryKeyInput.get());
    std::exception_ptr failure;
    try {
        Task<void> opening = deps_.enrollment->unlockWithRecoveryKey(key);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The typed key stays, so the user can correct it.
        errorMessage.set(recoveryMessage(failure));
        recoveryBusy.set(false);
        co_return;
    }
    recoveryKeyInput.set({});
    setPhase(Phase::unlocked());
    biometric_->surfaceBiometricRefreshFailure();
    biometric_->considerBiometricSetupOffer(BiometricSetupOfferKind::recoveryKey);
    Task<void> secretKeyState = secretKey_->refreshCurrentSecretKeyState();
    co_await std::move(secretKeyState);
    recoveryBusy.set(false);
}

Task<void> AccountViewModel::cancelVaultKeyPrompt() {
    if (!phase.get().is(Phase::Kind::needsVaultKey) || biometric_->biometricPromptBusy.get() || recoveryBusy.get()) {
        co_return;
    }
    recoveryKeyInput.set({});
    try {
        Task<void> signingOut = deps_.enrollment->signOut();
        co_await std::move(signingOut);
    } catch (const std::exception& error) {
        // The form still leaves: the model shows signed out whatever the service said.
        logger_.notice("Signing out from the Emergency Kit form failed: {}", {pub(std::string(typeid(error).name()))});
    } catch (...) {
        logger_.notice("Signing out from the Emergency Kit form failed with an unknown error");
    }
    setPhase(Phase::signedOut());
    if (deps_.firstRunAccountSync) deps_.firstRunAccountSync->defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
    devices_->devices.set({});
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->clear();
}

} // namespace velmora
