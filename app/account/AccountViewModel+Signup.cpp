// Account setup with a master password: an account signed in on the website with no vault yet
// gets one here, and its Emergency Kit goes on show. The session can change between the awaits,
// so the signed-in address is read before the write and again after it.
#include "app/account/AccountViewModel.hpp"

#include "app/sync/OriginDeviceNameCache.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/keys/AccountCreationOutcome.hpp"
#include "core/account/keys/RegeneratedEmergencyKit.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

// Sets the master password of a signed-in account and gives it a vault, then shows the account as
// unlocked with its Emergency Kit. createMasterPassword compares the session's address with the
// one in the phase, creates, sorts the outcome or the failure, and compares again before it shows
// anything as unlocked. A session lost or replaced before the write goes to
// refuseReplacedSignupSession, one that changed after it to followLiveSession. signupBusy is held
// through the awaits and keeps out both a second attempt and abandonSignup, which signs out
// instead of finishing.
constexpr const char* alreadySetUpNotice =
    "This account was already set up, and it's now unlocked. If you never saved its Emergency Kit, you can generate "
    "one now. It's how you get back in if you forget your master password.";

bool signupFailureIs(const std::exception_ptr& error, AccountAuthError::Code code) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        return auth.code() == code;
    } catch (...) {
        return false;
    }
}

bool accountAlreadyHasVault(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountProfileError& profile) {
        return profile.code() == AccountProfileError::Code::alreadyExists;
    } catch (...) {
        return false;
    }
}

} // namespace

std::string AccountViewModel::signupMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        switch (auth.code()) {
        case AccountAuthError::Code::passwordRejected:
            // The error's own text is shown when it has one; an absent or empty message gets the
            // general advice.
            if (auth.message() && !auth.message()->empty()) return *auth.message();
            return "That password doesn't meet the requirements. Try a longer, stronger one.";
        case AccountAuthError::Code::invalidCredentials:
            return "This account's master password couldn't be set. If it already has one, sign out and sign in with it.";
        case AccountAuthError::Code::rateLimited: return "Too many attempts. Please wait a moment and try again.";
        case AccountAuthError::Code::sessionRevoked: return sessionRevokedMessage();
        default: break;
        }
    } catch (...) {
        // Any other failure: the words below.
    }
    return "Something went wrong. Please check your connection and try again.";
}

Task<void> AccountViewModel::createMasterPassword() {
    // A copy, because the phase can change during the awaits; expected stays the address this
    // attempt began with.
    const Phase started = phase.get();
    if (!started.is(Phase::Kind::needsMasterPassword) || signupBusy.get() || signIn_->password.get().empty()) co_return;
    const std::string expected = started.email;
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    errorMessage.set(std::nullopt);
    signupBusy.set(true);

    Task<std::optional<std::string>> askBefore = facade->signedInEmail();
    const std::optional<std::string> before = co_await std::move(askBefore);
    // Nothing has been written yet, so a missing or different session can be refused outright, and
    // the user can be told that the password wasn't saved.
    if (!before || !sameAccount(*before, expected)) {
        Task<void> refuse = refuseReplacedSignupSession(true);
        co_await std::move(refuse);
        signupBusy.set(false);
        co_return;
    }

    std::optional<AccountCreationOutcome> outcome;
    std::exception_ptr failure;
    try {
        Task<AccountCreationOutcome> create =
            facade->createAccountAfterEmailVerification(signIn_->password.get(), expected);
        outcome = co_await std::move(create);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // The session was gone by the time of the write. Passing false picks the text that makes
        // no claim about the password.
        if (signupFailureIs(failure, AccountAuthError::Code::notSignedIn)) {
            Task<void> refuse = refuseReplacedSignupSession(false);
            co_await std::move(refuse);
        } else if (accountAlreadyHasVault(failure)) {
            // The vault comes from an earlier setup, so the typed password is dropped and
            // openWithThisComputersCopy is tried. If that doesn't open it, hasMasterPassword
            // decides what the user is asked for: the password in the locked phase, or the
            // Emergency Kit in needsVaultKey.
            signIn_->password.set({});
            Task<bool> open = openWithThisComputersCopy();
            const bool opened = co_await std::move(open);
            bool withPassword = true; // a failed read counts as an account with a master password
            try {
                Task<bool> ask = facade->hasMasterPassword();
                withPassword = co_await std::move(ask);
            } catch (...) {
                logger_.info("Whether the account has a master password could not be read; it is taken to have one");
            }
            if (withPassword) {
                isConfirmedPasswordless.set(false);
                errorMessage.set(std::string("This account already has a master password.") +
                                 (opened ? "" : " Enter it to unlock."));
                // unlock takes the address from the locked phase, so it has to be passed here.
                if (!opened) setPhase(Phase::locked(*before));
            } else {
                // These two values together make requestReauth ask for an e-mailed code instead of
                // a password.
                setHasMasterPassword(false);
                isConfirmedPasswordless.set(true);
                recoveryKeyInput.set({});
                errorMessage.set(std::string("This account already exists and has no master password, so the password "
                                             "you entered wasn't saved.") +
                                 (opened ? "" : " Open your vault with its Emergency Kit."));
                if (!opened) setPhase(Phase::needsVaultKey());
            }
            if (!opened) {
                Task<void> biometrics = biometric_->refreshBiometricUnlockState();
                co_await std::move(biometrics);
            }
        } else {
            // The form stays as it was, so the user can try again.
            errorMessage.set(signupMessage(failure));
        }
        signupBusy.set(false);
        co_return;
    }

    signIn_->password.set({});
    // Work that must wait for the second session check is only noted in the switch: reissueWith
    // holds the Secret Key for a kit still to be made, and kitOwed stands for the notice about a
    // kit the user must make.
    std::optional<std::string> reissueWith;
    bool kitOwed = false;
    switch (outcome->kind) {
    case AccountCreationOutcome::Kind::created:
        setHasMasterPassword(true);
        // The kit goes on show before the second session check, labelled with the address read
        // before the write rather than one read later.
        recoveryKit_->showRecoveryKit(lowerHex(*outcome->recoveryKey),
                                      RecoveryKitAddress{RecoveryKitAddress::Kind::account, *before},
                                      outcome->secretKey);
        break;
    case AccountCreationOutcome::Kind::resumedWithNewEmergencyKit: {
        // An earlier attempt here stored the vault without ever showing its kit: the new kit
        // replaces that one and is shown like a new account's.
        setHasMasterPassword(true);
        const RegeneratedEmergencyKit& kit = *outcome->kit;
        // The kit's own address is used when it comes out as the account kind; any other kind
        // falls back to the address read before the write.
        const RecoveryKitAddress address = RecoveryKitAddress::of(kit.email);
        recoveryKit_->showRecoveryKit(lowerHex(kit.recoveryKey),
                                      address.kind == RecoveryKitAddress::Kind::account
                                          ? address
                                          : RecoveryKitAddress{RecoveryKitAddress::Kind::account, *before},
                                      kit.secretKey);
        break;
    }
    case AccountCreationOutcome::Kind::resumedEmergencyKitOwed:
        // The account's only Recovery Key is one nobody has seen: the user must make a new kit.
        setHasMasterPassword(true);
        kitOwed = true;
        logger_.error("The account was set up, but its Emergency Kit could not be replaced; a new kit is owed");
        break;
    case AccountCreationOutcome::Kind::alreadySetUpWithNewSecretKey:
        setHasMasterPassword(true);
        // The account has a Secret Key now, so there is no upgrade left to ask for. Its current
        // kit lacks that key, which is why a new one is made below.
        needsSecretKeyUpgrade.set(false);
        reissueWith = outcome->secretKey;
        break;
    case AccountCreationOutcome::Kind::alreadySetUp: setupNotice.set(alreadySetUpNotice); break;
    }

    Task<std::optional<std::string>> askAfter = facade->signedInEmail();
    const std::optional<std::string> after = co_await std::move(askAfter);
    Task<bool> askUnlocked = facade->isUnlocked();
    const bool unlockedNow = co_await std::move(askUnlocked);
    // All three must hold: someone is signed in, the vault is open and the address is still the
    // same. If, say, the address matches but the vault was locked meanwhile, followLiveSession
    // takes over and no kit is reissued.
    if (after && unlockedNow && sameAccount(*after, *before)) {
        email.set(*after);
        setPhase(Phase::unlocked());
        if (kitOwed) setupNotice.set(alreadySetUpNotice);
        if (reissueWith) {
            Task<void> reissue = reissueKitWithSecretKey(*reissueWith);
            co_await std::move(reissue);
        }
        Task<void> refresh = secretKey_->refreshCurrentSecretKeyState();
        co_await std::move(refresh);
    } else {
        // The alreadySetUp case may have set a notice saying the account is unlocked, which can't
        // be relied on here.
        setupNotice.set(std::nullopt);
        Task<void> follow = followLiveSession(before, after);
        co_await std::move(follow);
    }
    signupBusy.set(false);
}

// Drops the password, runs checkForRestoredSession from the signed-out phase, and then explains.
// The message comes last, so nothing the restore sets can replace it. signupBusy is left for the
// caller to clear.
Task<void> AccountViewModel::refuseReplacedSignupSession(bool beforeAnyWrite) {
    signIn_->password.set({});
    Task<std::optional<std::string>> ask = deps_.enrollment->signedInEmail();
    const bool someoneSignedIn = (co_await std::move(ask)).has_value();
    setPhase(Phase::signedOut());
    Task<void> restore = checkForRestoredSession();
    co_await std::move(restore);
    if (!someoneSignedIn) {
        errorMessage.set("You were signed out, so setup didn't continue. Start again to create your account.");
    } else if (beforeAnyWrite) {
        errorMessage.set(
            "You're signed in to a different account now, so setup didn't continue. The password you entered wasn't saved.");
    } else {
        errorMessage.set("You're signed in to a different account now, so setup didn't finish.");
    }
}

// A failure ends here and isn't passed on: the master password is already set, so
// createMasterPassword carries on with its refresh, and the user is told to make the kit from
// Settings.
Task<void> AccountViewModel::reissueKitWithSecretKey(std::string secretKey) {
    try {
        Task<RegeneratedEmergencyKit> make = deps_.enrollment->regenerateEmergencyKit(std::move(secretKey), std::nullopt);
        const RegeneratedEmergencyKit kit = co_await std::move(make);
        recoveryKit_->showRecoveryKit(lowerHex(kit.recoveryKey), RecoveryKitAddress::of(kit.email), kit.secretKey);
    } catch (...) {
        logger_.error("A new Emergency Kit could not be made after the master password was set ({})",
                      {pub(currentExceptionTypeName())});
        errorMessage.set("Your master password is set, but a new Emergency Kit couldn't be made. Make one from Settings "
                         "\u203a Account: your current Kit doesn't have your Secret Key.");
    }
}

// Leaves the setup even when signing out fails. The first-run account choice, the device list and
// the cached device names go as well, as in cancelVaultKeyPrompt, so they don't carry over to the
// next account.
Task<void> AccountViewModel::abandonSignup() {
    if (!phase.get().is(Phase::Kind::needsMasterPassword) || signupBusy.get()) co_return;
    signIn_->password.set({});
    errorMessage.set(std::nullopt);
    try {
        Task<void> leaving = deps_.enrollment->signOut();
        co_await std::move(leaving);
    } catch (...) {
        logger_.info("Signing out while leaving the setup failed; the setup is left anyway");
    }
    setPhase(Phase::signedOut());
    if (deps_.firstRunAccountSync) {
        deps_.firstRunAccountSync->defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
    } else {
        logger_.error("No first-run sync store is connected: the account choice made at onboarding was not dropped");
    }
    devices_->devices.set({});
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->clear();
}

} // namespace velmora
