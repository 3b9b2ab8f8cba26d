// Master password management: adding one to a passwordless account, changing it, giving an older
// password account its Secret Key, and reading back what the account has.
#include "app/account/AccountMasterPasswordModel.hpp"

#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountSecretKeyModel.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/RegeneratedEmergencyKit.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Whether `failure` is the account layer's refusal `code`.
bool masterPasswordAuthErrorIs(const std::exception_ptr& failure, AccountAuthError::Code code) {
    // Rethrowing is how the type behind an exception_ptr is reached. The pointer must not be null,
    // since rethrowing null is undefined behaviour; callers pass a captured failure or test for
    // null first.
    try {
        std::rethrow_exception(failure);
    } catch (const AccountAuthError& e) {
        return e.code() == code;
    } catch (...) {
        return false;
    }
}

// "Signed in": a session is here, whether or not the vault is open.
bool isSignedInForPasswordChange(const AccountPhase& phase) {
    using Kind = AccountPhase::Kind;
    // Reading the state and changing the password accept these three phases; adding a password or
    // a Secret Key demands unlocked.
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

constexpr const char* passwordFormFallbackText = "Something went wrong. Check your connection and try again.";

} // namespace

// The checks come before construction because the constructor dereferences the screen state at
// once.
std::shared_ptr<AccountMasterPasswordModel> AccountMasterPasswordModel::make(Dependencies dependencies) {
    if (!dependencies.screen) {
        throw std::invalid_argument("AccountMasterPasswordModel needs the account screens' state");
    }
    if (!dependencies.enrollment) throw std::invalid_argument("AccountMasterPasswordModel needs the account facade");
    if (!dependencies.secretKey) {
        throw std::invalid_argument("AccountMasterPasswordModel needs the Secret Key screen's model");
    }
    if (!dependencies.recordMasterPassword || !dependencies.typedAddress || !dependencies.reissueKit) {
        throw std::invalid_argument(
            "AccountMasterPasswordModel needs the master password's record, the typed address and the kit's reissue");
    }
    // The constructor is private, so std::make_shared could not call it. The model must be owned
    // by a shared_ptr before any operation runs, because the operations call shared_from_this().
    std::shared_ptr<AccountMasterPasswordModel> model(new AccountMasterPasswordModel(std::move(dependencies)));
    // The listener holds the model weakly. The model owns the screen state, so a strong pointer in
    // a listener registered there would form a cycle and neither would be freed.
    const std::weak_ptr<AccountMasterPasswordModel> weak = model;
    model->screen_.addPhaseListener([weak](const AccountPhase& next) {
        if (const std::shared_ptr<AccountMasterPasswordModel> alive = weak.lock()) alive->phaseDidChange(next);
    });
    return model;
}

// screen_ refers into the object that deps_ keeps alive, so deps_ has to stay declared before
// screen_: members are initialised in declaration order.
AccountMasterPasswordModel::AccountMasterPasswordModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

void AccountMasterPasswordModel::phaseDidChange(const AccountPhase& next) {
    using Kind = AccountPhase::Kind;
    if (next.startsSessionFormsOver()) {
        keysCodeStep.set(AccountCodeStep::idle());
    }
    // Moving from locked to unlocked keeps a notice set while the vault was locked; entering any
    // other phase removes it.
    if (!next.is(Kind::unlocked)) masterPasswordNotice.set(std::nullopt);
}

std::string AccountMasterPasswordModel::masterPasswordMessage(const std::exception_ptr& error, bool isChange) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountCryptoError& e) {
        using Code = AccountCryptoError::Code;
        switch (e.code()) {
        case Code::unwrapFailed:
            // The same refusal has two causes. In a change or a Secret Key addition a typed
            // password failed to open the key; in an add no current password was typed, so the
            // text points at the vault instead.
            return isChange ? "That current master password is incorrect."
                            : "Unlock your vault first — adding a master password re-wraps the key this computer is "
                              "holding.";
        case Code::passwordNotEnrolled: return "This account has no master password yet. Use Add… instead.";
        case Code::passwordAlreadyEnrolled:
            return "This account already has a master password. Use Change… instead.";
        case Code::emailUnavailable:
            return "This session has no email address, so a master password can't be derived. Sign out and sign in "
                   "again.";
        default: return passwordFormFallbackText;
        }
    } catch (const AccountAuthError& e) {
        using Code = AccountAuthError::Code;
        switch (e.code()) {
        case Code::passwordRejected:
            // The service's own reason for refusing the password wins when there is one; a missing
            // or empty message falls back to the general advice.
            if (e.message() && !e.message()->empty()) return *e.message();
            return "That password doesn't meet the requirements. Try a longer, stronger one.";
        case Code::rateLimited: return "Too many attempts. Please wait a moment and try again.";
        case Code::passwordUnchanged: return "The new master password must be different from the current one.";
        case Code::notSignedIn: return "You're signed out. Sign in and try again.";
        case Code::accountCapabilityDisabled: return "Accounts are turned off in this build.";
        case Code::sessionRevoked:
            return AccountMessages::sessionRevokedMessage();
        default: break;
        }
        // addMasterPassword answers reauthRequired by requesting a code, so it doesn't bring that
        // error here. It arrives with isChange false when requesting, checking or resending the
        // code fails that way, and then reads as reauthentication being unavailable. This test
        // must precede the general one below.
        if (e.code() == Code::reauthRequired && !isChange) {
            return AccountAuthError::make(Code::reauthUnavailable).what();
        }
        if (isReauthRefusal(e.code())) return AccountMessages::friendlyMessage(error);
        return passwordFormFallbackText;
    } catch (const AccountSecretKeyError&) {
        return AccountMessages::friendlyMessage(error);
    } catch (...) {
        return passwordFormFallbackText;
    }
}

// The two questions have separate try blocks, so a failed first answer doesn't stop the second. A
// failure is logged and the earlier value stays: an unreachable service must not look like "no
// master password".
Task<void> AccountMasterPasswordModel::refreshMasterPasswordState() {
    if (!isSignedInForPasswordChange(screen_.phase.get())) co_return;
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    try {
        Task<bool> ask = facade->rekey().hasMasterPassword();
        const bool has = co_await std::move(ask);
        deps_.recordMasterPassword(has);
    } catch (const std::exception&) {
        logger_.info("Whether the account has a master password could not be read; the fields stay as they were");
    }
    try {
        Task<bool> ask = facade->rekey().accountNeedsSecretKey();
        const bool needs = co_await std::move(ask);
        screen_.needsSecretKeyUpgrade.set(needs);
    } catch (const std::exception&) {
        logger_.info("Whether the account needs a Secret Key could not be read; the field stays as it was");
    }
    Task<void> secretKey = deps_.secretKey->refreshCurrentSecretKeyState();
    co_await std::move(secretKey);
}

// False covers both a refused start and a failed add. A refused start leaves the error line as it
// was, so a second press during a running add doesn't wipe anything.
Task<bool> AccountMasterPasswordModel::addMasterPassword(std::string newPassword) {
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked) || masterPasswordBusy.get()) co_return false;
    screen_.errorMessage.set(std::nullopt);
    // Set before the first suspension, so another call arriving on the main executor while this
    // one waits is turned away by the check above.
    masterPasswordBusy.set(true);
    // A suspended member coroutine holds just a raw this. The shared pointer in its frame keeps
    // the model alive until the work ends, even if the sheet drops its own.
    const std::shared_ptr<AccountMasterPasswordModel> keepAlive = shared_from_this();
    // C++ forbids co_await inside a catch handler, so the failure is stored here and dealt with
    // after the try block, where more work can be awaited.
    std::exception_ptr failure;
    std::string secretKey;
    try {
        Task<std::string> enrol = deps_.enrollment->rekey().enrollPassword(std::move(newPassword));
        secretKey = co_await std::move(enrol);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The password is enrolled from here on, so that is recorded before anything else is
        // awaited. Busy is released last, which keeps a new attempt out while the kit is shown and
        // the key's state is read.
        deps_.recordMasterPassword(true);
        keysCodeStep.set(AccountCodeStep::idle());
        Task<void> kit = deps_.reissueKit(std::move(secretKey));
        co_await std::move(kit);
        Task<void> refresh = deps_.secretKey->refreshCurrentSecretKeyState();
        co_await std::move(refresh);
        masterPasswordBusy.set(false);
        co_return true;
    }
    // A demand for reauthentication starts the code step rather than showing an error. The add
    // still answers false and the password is not kept: after verifyAddPasswordEmailCode succeeds,
    // the caller has to call addMasterPassword again with it.
    const bool needsKeysWindow = masterPasswordAuthErrorIs(failure, AccountAuthError::Code::reauthRequired);
    if (needsKeysWindow) {
        Task<void> code = startAddPasswordEmailCode();
        co_await std::move(code);
    } else {
        screen_.errorMessage.set(masterPasswordMessage(failure, false));
        // A refusal can mean the recorded state is stale. For example, passwordAlreadyEnrolled
        // contradicts a record saying there is none, so the service is asked again.
        Task<void> refresh = refreshMasterPasswordState();
        co_await std::move(refresh);
    }
    masterPasswordBusy.set(false);
    co_return false;
}

// Unlike adding, this also runs while the vault is locked or the vault key is missing, since the
// current password is supplied by the user.
Task<bool> AccountMasterPasswordModel::changeMasterPassword(std::string current, std::string next) {
    if (!isSignedInForPasswordChange(screen_.phase.get()) || masterPasswordBusy.get()) co_return false;
    screen_.errorMessage.set(std::nullopt);
    masterPasswordNotice.set(std::nullopt);
    masterPasswordBusy.set(true);
    const std::shared_ptr<AccountMasterPasswordModel> keepAlive = shared_from_this();
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    std::exception_ptr failure;
    std::optional<std::string> secretKey;
    try {
        // The session's address takes precedence over the typed one. typedAddress() is still
        // called when the session has an address, because value_or evaluates its argument first,
        // so that callback should stay cheap and free of side effects.
        Task<std::optional<std::string>> askEmail = facade->signedInEmail();
        const std::optional<std::string> signedInAs = co_await std::move(askEmail);
        Task<std::optional<std::string>> change =
            facade->rekey().changePassword(signedInAs.value_or(deps_.typedAddress()), std::move(current), std::move(next));
        secretKey = co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        screen_.errorMessage.set(masterPasswordMessage(failure, true));
        masterPasswordBusy.set(false);
        co_return false;
    }
    deps_.recordMasterPassword(true);
    // The sheet closes on success: the pane says what happened.
    masterPasswordNotice.set(std::string(masterPasswordChangedText));
    // Busy is still true here; finishWithSecretKey clears it once the kit and the key's state are
    // done. A return added before this call would have to clear it itself.
    Task<void> finish = finishWithSecretKey(std::move(secretKey));
    co_await std::move(finish);
    co_return true;
}

Task<bool> AccountMasterPasswordModel::addSecretKey(std::string currentPassword) {
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked) || masterPasswordBusy.get()) co_return false;
    screen_.errorMessage.set(std::nullopt);
    masterPasswordBusy.set(true);
    const std::shared_ptr<AccountMasterPasswordModel> keepAlive = shared_from_this();
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    std::exception_ptr failure;
    std::string secretKey;
    try {
        Task<std::optional<std::string>> askEmail = facade->signedInEmail();
        const std::optional<std::string> signedInAs = co_await std::move(askEmail);
        Task<std::string> add =
            facade->rekey().addSecretKey(signedInAs.value_or(deps_.typedAddress()), std::move(currentPassword));
        secretKey = co_await std::move(add);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Passes true although this is not a password change: the user typed the current password,
        // so a failed unwrap must read as that password being incorrect.
        screen_.errorMessage.set(masterPasswordMessage(failure, true));
        masterPasswordBusy.set(false);
        co_return false;
    }
    Task<void> finish = finishWithSecretKey(std::move(secretKey));
    co_await std::move(finish);
    co_return true;
}

// Shared end of a change and a Secret Key addition, entered with busy set. An empty optional means
// no new key came back, so the kit and the upgrade flag are left alone. addSecretKey passes a
// plain string, which always makes a filled optional.
Task<void> AccountMasterPasswordModel::finishWithSecretKey(std::optional<std::string> secretKey) {
    const std::shared_ptr<AccountMasterPasswordModel> keepAlive = shared_from_this();
    if (secretKey) {
        screen_.needsSecretKeyUpgrade.set(false);
        Task<void> kit = deps_.reissueKit(std::move(*secretKey));
        co_await std::move(kit);
    }
    Task<void> refresh = deps_.secretKey->refreshCurrentSecretKeyState();
    co_await std::move(refresh);
    masterPasswordBusy.set(false);
}

// Runs inside addMasterPassword, which holds busy for it, so busy is neither tested nor set here.
// Success leaves the challenge in keysCodeStep for the verify call; failure returns the step to
// idle.
Task<void> AccountMasterPasswordModel::startAddPasswordEmailCode() {
    try {
        Task<std::string> start = deps_.enrollment->reauth().startKeysEmailCode();
        std::string challenge = co_await std::move(start);
        keysCodeStep.set(AccountCodeStep::awaitingCode(std::move(challenge)));
        screen_.errorMessage.set(std::nullopt);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const bool passwordRequired =
            masterPasswordAuthErrorIs(failure, AccountAuthError::Code::reauthPasswordRequired);
        if (passwordRequired) {
            handleAddPasswordRequired();
        } else {
            resetAddPasswordEmailCode();
            screen_.errorMessage.set(masterPasswordMessage(failure, false));
        }
    }
}

// Reached when the service wants a password to reauthenticate, which shows the account has one.
// The record is corrected, the code step dropped, and a passwordAlreadyEnrolled error is built
// just to borrow its text, which sends the user to Change….
void AccountMasterPasswordModel::handleAddPasswordRequired() {
    deps_.recordMasterPassword(true);
    resetAddPasswordEmailCode();
    screen_.errorMessage.set(masterPasswordMessage(
        std::make_exception_ptr(AccountCryptoError(AccountCryptoError::Code::passwordAlreadyEnrolled)), false));
}

void AccountMasterPasswordModel::resetAddPasswordEmailCode() { keysCodeStep.set(AccountCodeStep::idle()); }

Task<bool> AccountMasterPasswordModel::verifyAddPasswordEmailCode(std::string code) {
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked) || masterPasswordBusy.get()) co_return false;
    // A copy, so the challenge stays the same for the whole check even if the sheet resets the
    // field while the service is being asked.
    const AccountCodeStep step = keysCodeStep.get();
    // With no challenge waiting there is nothing to check the code against, so the service isn't
    // asked. The user sees the same text as for a wrong code.
    if (step.kind != AccountCodeStep::Kind::awaitingCode) {
        screen_.errorMessage.set(AccountMessages::passwordlessReauthMessage(
            std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::codeExpiredOrInvalid))));
        co_return false;
    }
    masterPasswordBusy.set(true);
    screen_.errorMessage.set(std::nullopt);
    const std::shared_ptr<AccountMasterPasswordModel> keepAlive = shared_from_this();
    std::exception_ptr failure;
    try {
        Task<void> verify = deps_.enrollment->reauth().verifyKeysEmailCode(step.challengeID, std::move(code));
        co_await std::move(verify);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Acceptance adds no password by itself. Busy is cleared before returning true because the
        // add that follows would otherwise be refused.
        resetAddPasswordEmailCode();
        masterPasswordBusy.set(false);
        co_return true;
    }
    const bool passwordRequired = masterPasswordAuthErrorIs(failure, AccountAuthError::Code::reauthPasswordRequired);
    if (passwordRequired) {
        handleAddPasswordRequired();
    } else if (AccountMessages::isInvalidOrExpiredCode(failure)) {
        // needsResend drops the challenge, so another code is refused locally until a resend
        // succeeds. The branch below leaves the step waiting: after rateLimited, for instance, the
        // same code can be tried again.
        keysCodeStep.set(AccountCodeStep::needsResend());
        screen_.errorMessage.set(AccountMessages::passwordlessReauthMessage(failure));
    } else {
        screen_.errorMessage.set(masterPasswordMessage(failure, false));
    }
    masterPasswordBusy.set(false);
    co_return false;
}

Task<void> AccountMasterPasswordModel::resendAddPasswordEmailCode() {
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked) || masterPasswordBusy.get()) co_return;
    masterPasswordBusy.set(true);
    screen_.errorMessage.set(std::nullopt);
    const std::shared_ptr<AccountMasterPasswordModel> keepAlive = shared_from_this();
    std::exception_ptr failure;
    std::string challenge;
    try {
        Task<std::string> start = deps_.enrollment->reauth().startKeysEmailCode();
        challenge = co_await std::move(start);
    } catch (...) {
        failure = std::current_exception();
    }
    // The null test has to come first, because after a successful request there is no exception to
    // rethrow.
    const bool passwordRequired =
        failure && masterPasswordAuthErrorIs(failure, AccountAuthError::Code::reauthPasswordRequired);
    if (!failure) {
        keysCodeStep.set(AccountCodeStep::awaitingCode(std::move(challenge)));
    } else if (passwordRequired) {
        handleAddPasswordRequired();
    } else {
        // A failed resend also gives up the earlier challenge and stays on the resend step,
        // whereas a failed first request goes back to idle.
        keysCodeStep.set(AccountCodeStep::needsResend());
        screen_.errorMessage.set(masterPasswordMessage(failure, false));
    }
    masterPasswordBusy.set(false);
}

} // namespace velmora
