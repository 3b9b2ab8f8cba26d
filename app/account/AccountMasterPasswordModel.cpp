// Master password management: adding one to a passwordless account, changing it, giving an older
// password account its Secret Key, reading back what the account has, and the master-password
// prompt before a guarded action.

#include "app/account/AccountViewModel.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/RegeneratedEmergencyKit.hpp"

namespace velmora {

namespace {

// Whether `failure` is the account layer's refusal `code`.
bool authErrorIs(const std::exception_ptr& failure, AccountAuthError::Code code) {
    try {
        std::rethrow_exception(failure);
    } catch (const AccountAuthError& e) {
        return e.code() == code;
    } catch (...) {
        return false;
    }
}

// "Signed in": a session is here, whether or not the vault is open.
bool isSignedInForPasswordChange(const AccountViewModel::Phase& phase) {
    using Kind = AccountViewModel::Phase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

constexpr const char* passwordFormFallbackText = "Something went wrong. Check your connection and try again.";

} // namespace

std::string AccountViewModel::masterPasswordMessage(const std::exception_ptr& error, bool isChange) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountCryptoError& e) {
        using Code = AccountCryptoError::Code;
        switch (e.code()) {
        case Code::unwrapFailed:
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
            if (e.message() && !e.message()->empty()) return *e.message();
            return "That password doesn't meet the requirements. Try a longer, stronger one.";
        case Code::rateLimited: return "Too many attempts. Please wait a moment and try again.";
        case Code::passwordUnchanged: return "The new master password must be different from the current one.";
        case Code::notSignedIn: return "You're signed out. Sign in and try again.";
        case Code::accountCapabilityDisabled: return "Accounts are turned off in this build.";
        case Code::sessionRevoked: return sessionRevokedMessage();
        default: break;
        }
        if (e.code() == Code::reauthRequired && !isChange) {
            return AccountAuthError::make(Code::reauthUnavailable).what();
        }
        if (isReauthRefusal(e.code())) return friendlyMessage(error);
        return passwordFormFallbackText;
    } catch (const AccountSecretKeyError&) {
        return friendlyMessage(error);
    } catch (...) {
        return passwordFormFallbackText;
    }
}

Task<void> AccountViewModel::refreshMasterPasswordState() {
    if (!isSignedInForPasswordChange(phase.get())) co_return;
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    try {
        Task<bool> ask = facade->hasMasterPassword();
        const bool has = co_await std::move(ask);
        setHasMasterPassword(has);
        isConfirmedPasswordless.set(!has);
    } catch (const std::exception&) {
        logger_.info("Whether the account has a master password could not be read; the fields stay as they were");
    }
    try {
        Task<bool> ask = facade->accountNeedsSecretKey();
        const bool needs = co_await std::move(ask);
        needsSecretKeyUpgrade.set(needs);
    } catch (const std::exception&) {
        logger_.info("Whether the account needs a Secret Key could not be read; the field stays as it was");
    }
    Task<void> secretKey = secretKey_->refreshCurrentSecretKeyState();
    co_await std::move(secretKey);
}

Task<bool> AccountViewModel::addMasterPassword(std::string newPassword) {
    if (!phase.get().is(Phase::Kind::unlocked) || masterPasswordBusy.get()) co_return false;
    errorMessage.set(std::nullopt);
    masterPasswordBusy.set(true);
    const std::shared_ptr<AccountViewModel> keepAlive = shared_from_this();
    std::exception_ptr failure;
    std::string secretKey;
    try {
        Task<std::string> enrol = deps_.enrollment->enrollPassword(std::move(newPassword));
        secretKey = co_await std::move(enrol);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        setHasMasterPassword(true);
        isConfirmedPasswordless.set(false);
        PasswordlessReauthState reauth = passwordlessReauth.get();
        reauth.keysStep = PasswordlessCodeStep::idle();
        passwordlessReauth.set(std::move(reauth));
        Task<void> kit = reissueKitWithSecretKey(std::move(secretKey));
        co_await std::move(kit);
        Task<void> refresh = secretKey_->refreshCurrentSecretKeyState();
        co_await std::move(refresh);
        masterPasswordBusy.set(false);
        co_return true;
    }
    const bool needsKeysWindow = authErrorIs(failure, AccountAuthError::Code::reauthRequired);
    if (needsKeysWindow) {
        Task<void> code = startAddPasswordEmailCode();
        co_await std::move(code);
    } else {
        errorMessage.set(masterPasswordMessage(failure, false));
        Task<void> refresh = refreshMasterPasswordState();
        co_await std::move(refresh);
    }
    masterPasswordBusy.set(false);
    co_return false;
}

Task<bool> AccountViewModel::changeMasterPassword(std::string current, std::string next) {
    if (!isSignedInForPasswordChange(phase.get()) || masterPasswordBusy.get()) co_return false;
    errorMessage.set(std::nullopt);
    masterPasswordNotice.set(std::nullopt);
    masterPasswordBusy.set(true);
    const std::shared_ptr<AccountViewModel> keepAlive = shared_from_this();
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    std::exception_ptr failure;
    std::optional<std::string> secretKey;
    try {
        Task<std::optional<std::string>> askEmail = facade->signedInEmail();
        const std::optional<std::string> signedInAs = co_await std::move(askEmail);
        Task<std::optional<std::string>> change =
            facade->changePassword(signedInAs.value_or(email.get()), std::move(current), std::move(next));
        secretKey = co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        errorMessage.set(masterPasswordMessage(failure, true));
        masterPasswordBusy.set(false);
        co_return false;
    }
    setHasMasterPassword(true);
    // The sheet closes on success: the pane says what happened.
    masterPasswordNotice.set(std::string(masterPasswordChangedText));
    if (secretKey) {
        needsSecretKeyUpgrade.set(false);
        Task<void> kit = reissueKitWithSecretKey(std::move(*secretKey));
        co_await std::move(kit);
    }
    Task<void> refresh = secretKey_->refreshCurrentSecretKeyState();
    co_await std::move(refresh);
    masterPasswordBusy.set(false);
    co_return true;
}

Task<bool> AccountViewModel::addSecretKey(std::string currentPassword) {
    if (!phase.get().is(Phase::Kind::unlocked) || masterPasswordBusy.get()) co_return false;
    errorMessage.set(std::nullopt);
    masterPasswordBusy.set(true);
    const std::shared_ptr<AccountViewModel> keepAlive = shared_from_this();
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    std::exception_ptr failure;
    std::string secretKey;
    try {
        Task<std::optional<std::string>> askEmail = facade->signedInEmail();
        const std::optional<std::string> signedInAs = co_await std::move(askEmail);
        Task<std::string> add = facade->addSecretKey(signedInAs.value_or(email.get()), std::move(currentPassword));
        secretKey = co_await std::move(add);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        errorMessage.set(masterPasswordMessage(failure, true));
        masterPasswordBusy.set(false);
        co_return false;
    }
    needsSecretKeyUpgrade.set(false);
    Task<void> kit = reissueKitWithSecretKey(std::move(secretKey));
    co_await std::move(kit);
    Task<void> refresh = secretKey_->refreshCurrentSecretKeyState();
    co_await std::move(refresh);
    masterPasswordBusy.set(false);
    co_return true;
}

Task<void> AccountViewModel::startAddPasswordEmailCode() {
    try {
        Task<std::string> start = deps_.enrollment->startKeysEmailCode();
        std::string challenge = co_await std::move(start);
        PasswordlessReauthState reauth = passwordlessReauth.get();
        reauth.keysStep = PasswordlessCodeStep::awaitingCode(std::move(challenge));
        passwordlessReauth.set(std::move(reauth));
        errorMessage.set(std::nullopt);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const bool passwordRequired = authErrorIs(failure, AccountAuthError::Code::reauthPasswordRequired);
        if (passwordRequired) {
            handleAddPasswordRequired();
        } else {
            resetAddPasswordEmailCode();
            errorMessage.set(masterPasswordMessage(failure, false));
        }
    }
}

void AccountViewModel::handleAddPasswordRequired() {
    setHasMasterPassword(true);
    isConfirmedPasswordless.set(false);
    resetAddPasswordEmailCode();
    errorMessage.set(masterPasswordMessage(
        std::make_exception_ptr(AccountCryptoError(AccountCryptoError::Code::passwordAlreadyEnrolled)), false));
}

void AccountViewModel::resetAddPasswordEmailCode() {
    PasswordlessReauthState reauth = passwordlessReauth.get();
    if (reauth.keysStep == PasswordlessCodeStep::idle()) return;
    reauth.keysStep = PasswordlessCodeStep::idle();
    passwordlessReauth.set(std::move(reauth));
}

Task<bool> AccountViewModel::verifyAddPasswordEmailCode(std::string code) {
    if (!phase.get().is(Phase::Kind::unlocked) || masterPasswordBusy.get()) co_return false;
    const PasswordlessCodeStep step = passwordlessReauth.get().keysStep;
    if (step.kind != PasswordlessCodeStep::Kind::awaitingCode) {
        errorMessage.set(passwordlessReauthMessage(
            std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::codeExpiredOrInvalid))));
        co_return false;
    }
    masterPasswordBusy.set(true);
    errorMessage.set(std::nullopt);
    const std::shared_ptr<AccountViewModel> keepAlive = shared_from_this();
    std::exception_ptr failure;
    try {
        Task<void> verify = deps_.enrollment->verifyKeysEmailCode(step.challengeID, std::move(code));
        co_await std::move(verify);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        resetAddPasswordEmailCode();
        masterPasswordBusy.set(false);
        co_return true;
    }
    const bool passwordRequired = authErrorIs(failure, AccountAuthError::Code::reauthPasswordRequired);
    if (passwordRequired) {
        handleAddPasswordRequired();
    } else if (isInvalidOrExpiredCode(failure)) {
        PasswordlessReauthState reauth = passwordlessReauth.get();
        reauth.keysStep = PasswordlessCodeStep::needsResend();
        passwordlessReauth.set(std::move(reauth));
        errorMessage.set(passwordlessReauthMessage(failure));
    } else {
        errorMessage.set(masterPasswordMessage(failure, false));
    }
    masterPasswordBusy.set(false);
    co_return false;
}

Task<void> AccountViewModel::resendAddPasswordEmailCode() {
    if (!phase.get().is(Phase::Kind::unlocked) || masterPasswordBusy.get()) co_return;
    masterPasswordBusy.set(true);
    errorMessage.set(std::nullopt);
    const std::shared_ptr<AccountViewModel> keepAlive = shared_from_this();
    std::exception_ptr failure;
    std::string challenge;
    try {
        Task<std::string> start = deps_.enrollment->startKeysEmailCode();
        challenge = co_await std::move(start);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool passwordRequired = failure && authErrorIs(failure, AccountAuthError::Code::reauthPasswordRequired);
    if (!failure) {
        PasswordlessReauthState reauth = passwordlessReauth.get();
        reauth.keysStep = PasswordlessCodeStep::awaitingCode(std::move(challenge));
        passwordlessReauth.set(std::move(reauth));
    } else if (passwordRequired) {
        handleAddPasswordRequired();
    } else {
        PasswordlessReauthState reauth = passwordlessReauth.get();
        reauth.keysStep = PasswordlessCodeStep::needsResend();
        passwordlessReauth.set(std::move(reauth));
        errorMessage.set(masterPasswordMessage(failure, false));
    }
    masterPasswordBusy.set(false);
}

void AccountViewModel::askForMasterPassword(ReauthAction before) {
    isConfirmedPasswordless.set(false);
    reauthError.set(std::nullopt);
    PasswordlessReauthState reauth = passwordlessReauth.get();
    reauth.modalStep = PasswordlessCodeStep::idle();
    passwordlessReauth.set(std::move(reauth));
    pendingReauthAction.set(std::move(before));
}

Task<void> AccountViewModel::confirmMasterPassword(std::string password) {
    const std::optional<ReauthAction> pending = pendingReauthAction.get();
    if (!pending || reauthBusy.get()) co_return;
    reauthBusy.set(true);
    reauthError.set(std::nullopt);
    if (pending->kind == ReauthAction::Kind::regenerateEmergencyKit) {
        // The password goes with the regeneration, which proves it itself.
        Task<std::exception_ptr> regenerating = runRegenerateEmergencyKit(std::move(password));
        const std::exception_ptr refusal = co_await std::move(regenerating);
        if (refusal) {
            reauthError.set(friendlyMessage(refusal));
        } else {
            pendingReauthAction.set(std::nullopt);
        }
        reauthBusy.set(false);
        co_return;
    }
    std::exception_ptr failure;
    try {
        Task<void> confirming = deps_.enrollment->confirmMasterPassword(std::move(password));
        co_await std::move(confirming);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reauthError.set(friendlyMessage(failure));
        reauthBusy.set(false);
        co_return;
    }
    pendingReauthAction.set(std::nullopt);
    if (pending->kind == ReauthAction::Kind::signOutOtherDevices) {
        Task<void> running = devices_->runSignOutOtherDevices();
        co_await std::move(running);
    } else if (pending->kind == ReauthAction::Kind::revokeDevice) {
        Task<void> running = devices_->runRevokeDevice(pending->deviceID);
        co_await std::move(running);
    }
    reauthBusy.set(false);
}

void AccountViewModel::cancelMasterPasswordPrompt() {
    if (reauthBusy.get()) return;
    pendingReauthAction.set(std::nullopt);
    PasswordlessReauthState reauth = passwordlessReauth.get();
    reauth.modalStep = PasswordlessCodeStep::idle();
    passwordlessReauth.set(std::move(reauth));
    reauthError.set(std::nullopt);
}

} // namespace velmora
