/*
 * Runs the setup step in which a signed-in account without a vault gets its master password, and
 * the way out of that step. The main run checks the held session, has the vault created, sorts the
 * result into a failure or one of several outcomes, then checks the session again before it moves
 * the shared phase to unlocked. Between those steps other sign-ins can happen, so the address read
 * at the start is compared by login salt, not trusted. The typed password lives in the sign-in
 * model's field, and messages go to the shared error line or the setup notice.
 */
#include "app/account/AccountSignupModel.hpp"

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/AccountRecoveryKitModel.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "app/account/AccountSignInModel.hpp"
#include "app/account/UnsavedEmergencyKit.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keys/AccountCreationOutcome.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/RegeneratedEmergencyKit.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Hex.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Shown for an account found already set up, and also when a new kit is owed, since both leave an
// unlocked vault whose kit the user may not have.
constexpr const char* alreadySetUpNotice =
    "This account was already set up, and it's now unlocked. If you never saved its Emergency Kit, you can generate "
    "one now. It's how you get back in if you forget your master password.";

// Rethrows the stored exception to learn its type, so the pointer must not be null. Any exception
// other than a profile error with the code alreadyExists gives false.
bool accountAlreadyHasVault(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountProfileError& profile) {
        return profile.code() == AccountProfileError::Code::alreadyExists;
    } catch (...) {
        return false;
    }
}

// Two addresses name the same account when their login salts are equal.
bool sameAccount(const std::string& a, const std::string& b) {
    return AccountCrypto::loginSalt(a) == AccountCrypto::loginSalt(b);
}

using Phase = AccountPhase;
using RecoveryKitAddress = AccountRecoveryKitModel::RecoveryKitAddress;

} // namespace

// Stops at the first missing dependency with std::invalid_argument. The check comes before
// construction because the constructor dereferences the screen pointer. The unsaved-kit record
// isn't required here, which is why each use of it tests for null first.
std::shared_ptr<AccountSignupModel> AccountSignupModel::make(Dependencies dependencies) {
    const auto require = [](bool present, const char* what) {
        if (!present) throw std::invalid_argument(std::string("AccountSignupModel needs ") + what);
    };
    require(dependencies.screen != nullptr, "the shared screen state");
    require(dependencies.enrollment != nullptr, "the account facade");
    require(dependencies.signIn != nullptr, "the sign-in model");
    require(dependencies.secretKey != nullptr, "the Secret Key model");
    require(dependencies.biometric != nullptr, "the biometric unlock model");
    require(dependencies.recoveryKit != nullptr, "the Emergency Kit model");
    require(static_cast<bool>(dependencies.setHasMasterPassword), "a master-password record");
    require(static_cast<bool>(dependencies.setConfirmedPasswordless), "a passwordless record");
    require(static_cast<bool>(dependencies.clearRecoveryKey), "the Emergency Kit form's field");
    require(static_cast<bool>(dependencies.openWithThisComputersCopy), "the stored vault-key copy");
    require(static_cast<bool>(dependencies.restoreHeldSession), "a restored-session check");
    require(static_cast<bool>(dependencies.followLiveSession), "a follower of the live session");
    require(static_cast<bool>(dependencies.forgetLeftAccount), "the cleanup of a left setup");
    return std::shared_ptr<AccountSignupModel>(new AccountSignupModel(std::move(dependencies)));
}

// The screen reference is taken from deps_, not from the moved-from parameter, so deps_ has to be
// declared before screen_ in the class. The shared pointer kept in deps_ keeps the referenced
// state alive.
AccountSignupModel::AccountSignupModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

void AccountSignupModel::dismissSetupNotice() { setupNotice.set(std::nullopt); }

// Maps a failure to the text for the error line. Codes without their own case, and exceptions of
// other types, both end at the general text at the bottom.
std::string AccountSignupModel::signupMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        switch (auth.code()) {
        case AccountAuthError::Code::passwordRejected:
            // The error's own explanation is preferred when it has one; an absent or empty message
            // falls back to the fixed sentence.
            if (auth.message() && !auth.message()->empty()) return *auth.message();
            return "That password doesn't meet the requirements. Try a longer, stronger one.";
        case AccountAuthError::Code::invalidCredentials:
            return "This account's master password couldn't be set. If it already has one, sign out and sign in with it.";
        case AccountAuthError::Code::rateLimited: return "Too many attempts. Please wait a moment and try again.";
        case AccountAuthError::Code::sessionRevoked: return AccountMessages::sessionRevokedMessage();
        default: break;
        }
    } catch (...) {
        // Any other failure: the words below.
    }
    return "Something went wrong. Please check your connection and try again.";
}

// Does nothing unless the phase is needsMasterPassword, no run is in progress and a password was
// typed. After that, results are reported through the phase, the error line and the notice, not
// through a return value.
Task<void> AccountSignupModel::createMasterPassword() {
    const Phase started = screen_.phase.get();
    if (!started.is(Phase::Kind::needsMasterPassword) || signupBusy.get() || deps_.signIn->password.get().empty()) {
        co_return;
    }
    // Kept from the phase as it was at the start, because the shared phase can change while this
    // coroutine is suspended.
    const std::string expected = started.email;
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    screen_.errorMessage.set(std::nullopt);
    // Set before the first co_await, so a second call made while this one is suspended returns at
    // the guard above. Each later exit by co_return has to clear it again.
    signupBusy.set(true);

    Task<std::optional<std::string>> askBefore = facade->signedInEmail();
    const std::optional<std::string> before = co_await std::move(askBefore);
    // Covers both no session and a session for another account. Nothing has been sent or recorded
    // yet, hence the true passed on.
    if (!before || !sameAccount(*before, expected)) {
        Task<void> refuse = refuseReplacedSignupSession(true);
        co_await std::move(refuse);
        signupBusy.set(false);
        co_return;
    }

    // Owed from here: whatever ends this run before the kit is kept (a crash, a kill) leaves the
    // record, and the next launch says that no kit was saved.
    if (deps_.unsavedKit) deps_.unsavedKit->owe(*before);
    std::optional<AccountCreationOutcome> outcome;
    // A co_await isn't allowed inside a catch handler, so the exception is stored here and handled
    // below, where the recovery steps can wait on tasks.
    std::exception_ptr failure;
    try {
        Task<AccountCreationOutcome> create =
            facade->creation().createAccountAfterEmailVerification(deps_.signIn->password.get(), expected);
        outcome = co_await std::move(create);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // No new vault came of this attempt (one stored without its answer is found again by the
        // next attempt, which shows a new kit for it).
        if (deps_.unsavedKit) deps_.unsavedKit->settle();
        // The session was lost after creation had begun, so false is passed and the message
        // doesn't claim that nothing was saved.
        if (AccountAuthError::codeOf(failure) == AccountAuthError::Code::notSignedIn) {
            Task<void> refuse = refuseReplacedSignupSession(false);
            co_await std::move(refuse);
        } else if (accountAlreadyHasVault(failure)) {
            // The vault already exists and the typed password wasn't applied to it, so it is
            // dropped. The computer's stored copy is tried first: if it opens the vault, the phase
            // is left alone and the messages below omit their hint on how to unlock.
            deps_.signIn->password.set({});
            Task<bool> open = deps_.openWithThisComputersCopy();
            const bool opened = co_await std::move(open);
            bool withPassword = true; // a failed read counts as an account with a master password
            try {
                Task<bool> ask = facade->rekey().hasMasterPassword();
                withPassword = co_await std::move(ask);
            } catch (...) {
                logger_.info("Whether the account has a master password could not be read; it is taken to have one");
            }
            if (withPassword) {
                deps_.setConfirmedPasswordless(false);
                screen_.errorMessage.set(std::string("This account already has a master password.") +
                                         (opened ? "" : " Enter it to unlock."));
                if (!opened) screen_.setPhase(Phase::locked(*before));
            } else {
                // Having no master password on record isn't the same as being confirmed
                // passwordless, so both are recorded.
                deps_.setHasMasterPassword(false);
                deps_.setConfirmedPasswordless(true);
                // Emptied before the phase can move to needsVaultKey, so that form doesn't start
                // with an older entry.
                deps_.clearRecoveryKey();
                screen_.errorMessage.set(std::string("This account already exists and has no master password, so the "
                                                     "password you entered wasn't saved.") +
                                         (opened ? "" : " Open your vault with its Emergency Kit."));
                if (!opened) screen_.setPhase(Phase::needsVaultKey());
            }
            // What the biometric unlock offers matters when the vault stayed closed and the user
            // still has to unlock it.
            if (!opened) {
                Task<void> biometrics = deps_.biometric->refreshBiometricUnlockState();
                co_await std::move(biometrics);
            }
        } else {
            // The form stays as it was, so the user can try again.
            screen_.errorMessage.set(signupMessage(failure));
        }
        signupBusy.set(false);
        co_return;
    }

    // Cleared once creation has returned an outcome; after an ordinary failure it stays in the
    // field for another try.
    deps_.signIn->password.set({});
    // These two carry work past the switch, because a notice or a reissued kit should follow only
    // if the same account is still signed in and unlocked.
    std::optional<std::string> reissueWith;
    bool kitOwed = false;
    switch (outcome->kind) {
    case AccountCreationOutcome::Kind::created:
        deps_.setHasMasterPassword(true);
        deps_.recoveryKit->showRecoveryKit(lowerHex(*outcome->recoveryKey),
                                      RecoveryKitAddress{RecoveryKitAddress::Kind::account, *before},
                                      outcome->secretKey);
        break;
    case AccountCreationOutcome::Kind::resumedWithNewEmergencyKit: {
        // An earlier attempt here stored the vault without ever showing its kit: the new kit
        // replaces that one and is shown like a new account's.
        deps_.setHasMasterPassword(true);
        const RegeneratedEmergencyKit& kit = *outcome->kit;
        // The kit's own address is used when it names an account; otherwise the address read at
        // the start labels the kit.
        const RecoveryKitAddress address = RecoveryKitAddress::of(kit.email);
        deps_.recoveryKit->showRecoveryKit(lowerHex(kit.recoveryKey),
                                      address.kind == RecoveryKitAddress::Kind::account
                                          ? address
                                          : RecoveryKitAddress{RecoveryKitAddress::Kind::account, *before},
                                      kit.secretKey);
        break;
    }
    case AccountCreationOutcome::Kind::resumedEmergencyKitOwed:
        // The account's only Recovery Key is one nobody has seen: the user must make a new kit.
        deps_.setHasMasterPassword(true);
        // The unsaved-kit record isn't settled in this case, so it stays owed.
        kitOwed = true;
        logger_.error("The account was set up, but its Emergency Kit could not be replaced; a new kit is owed");
        break;
    case AccountCreationOutcome::Kind::alreadySetUpWithNewSecretKey:
        deps_.setHasMasterPassword(true);
        screen_.needsSecretKeyUpgrade.set(false);
        reissueWith = outcome->secretKey;
        break;
    case AccountCreationOutcome::Kind::alreadySetUp:
        // Set up before this attempt: its kit is not this attempt's to owe.
        if (deps_.unsavedKit) deps_.unsavedKit->settle();
        setupNotice.set(alreadySetUpNotice);
        break;
    }

    // Read again because creation was awaited and the session may have changed meanwhile. For
    // example, if the same address is still signed in but its vault is closed, the run takes the
    // else branch, just as it does for another address or none.
    Task<std::optional<std::string>> askAfter = facade->signedInEmail();
    const std::optional<std::string> after = co_await std::move(askAfter);
    Task<bool> askUnlocked = facade->isUnlocked();
    const bool unlockedNow = co_await std::move(askUnlocked);
    if (after && unlockedNow && sameAccount(*after, *before)) {
        screen_.email.set(*after);
        screen_.setPhase(Phase::unlocked());
        if (kitOwed) setupNotice.set(alreadySetUpNotice);
        if (reissueWith) {
            Task<void> reissue = reissueKitWithSecretKey(*reissueWith);
            co_await std::move(reissue);
        }
        Task<void> refresh = deps_.secretKey->refreshCurrentSecretKeyState();
        co_await std::move(refresh);
    } else {
        // The notice says the account is now unlocked, which no longer holds here, so one set in
        // the switch is withdrawn.
        setupNotice.set(std::nullopt);
        Task<void> follow = deps_.followLiveSession(before, after);
        co_await std::move(follow);
    }
    signupBusy.set(false);
}

// Ends a setup whose session is gone or belongs to someone else. The session is queried first,
// because the restore that follows may change it, and the phase goes to signedOut before the
// restore, which starts from there. The message is set last, so it replaces whatever the restore
// left on the error line.
Task<void> AccountSignupModel::refuseReplacedSignupSession(bool beforeAnyWrite) {
    deps_.signIn->password.set({});
    Task<std::optional<std::string>> ask = deps_.enrollment->signedInEmail();
    const bool someoneSignedIn = (co_await std::move(ask)).has_value();
    screen_.setPhase(Phase::signedOut());
    Task<void> restore = deps_.restoreHeldSession();
    co_await std::move(restore);
    if (!someoneSignedIn) {
        screen_.errorMessage.set("You were signed out, so setup didn't continue. Start again to create your account.");
    } else if (beforeAnyWrite) {
        screen_.errorMessage.set(
            "You're signed in to a different account now, so setup didn't continue. The password you entered wasn't saved.");
    } else {
        screen_.errorMessage.set("You're signed in to a different account now, so setup didn't finish.");
    }
}

// Makes and shows a kit containing the given Secret Key. A failure is caught here and turned into
// a message, so the caller carries on with the account unlocked and its password set.
Task<void> AccountSignupModel::reissueKitWithSecretKey(std::string secretKey) {
    try {
        Task<RegeneratedEmergencyKit> make = deps_.enrollment->creation().regenerateEmergencyKit(std::move(secretKey), std::nullopt);
        const RegeneratedEmergencyKit kit = co_await std::move(make);
        deps_.recoveryKit->showRecoveryKit(lowerHex(kit.recoveryKey), RecoveryKitAddress::of(kit.email), kit.secretKey);
    } catch (...) {
        logger_.error("A new Emergency Kit could not be made after the master password was set ({})",
                      {pub(currentExceptionTypeName())});
        screen_.errorMessage.set("Your master password is set, but a new Emergency Kit couldn't be made. Make one from "
                                 "Settings \u203a Account: your current Kit doesn't have your Secret Key.");
    }
}

// Leaves the setup, but not while a creation is running. A failed sign-out is logged and doesn't
// keep the user on the form: the phase still becomes signedOut, and then the cleanup hook runs.
Task<void> AccountSignupModel::abandonSignup() {
    if (!screen_.phase.get().is(Phase::Kind::needsMasterPassword) || signupBusy.get()) co_return;
    deps_.signIn->password.set({});
    screen_.errorMessage.set(std::nullopt);
    try {
        Task<void> leaving = deps_.enrollment->signOut();
        co_await std::move(leaving);
    } catch (...) {
        logger_.info("Signing out while leaving the setup failed; the setup is left anyway");
    }
    screen_.setPhase(Phase::signedOut());
    deps_.forgetLeftAccount();
}

} // namespace velmora
