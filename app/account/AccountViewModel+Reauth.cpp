// Re-authentication by an e-mailed code for accounts without a master password: the modal sheet
// before a guarded device action.
#include "app/account/AccountViewModel.hpp"

#include "app/account/AccountMessages.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Proves the user again before a device or kit action runs, by an e-mailed code or by the master
// password. requestReauth picks the route, the action waits in pendingReauthAction, and a confirm
// method proves the user and runs it. Both routes share that field, reauthError and reauthBusy,
// while modalStep in passwordlessReauth carries the challenge of the code route. A code must be
// started before it can be confirmed, and a reauthPasswordRequired answer to either step moves the
// same action to the password prompt.
bool codeSheetPasswordRequired(const std::exception_ptr& error) {
    return AccountAuthError::codeOf(error) == AccountAuthError::Code::reauthPasswordRequired;
}

// Starting and completing a code both take the purpose from here, so a challenge is completed for
// the purpose it was started with. Making a kit gives keys; revokeDevice and signOutOtherDevices
// both give sessions.
SessionReauthPurpose reauthPurposeOf(const AccountViewModel::ReauthAction& action) {
    return action.kind == AccountViewModel::ReauthAction::Kind::regenerateEmergencyKit ? SessionReauthPurpose::keys
                                                                                        : SessionReauthPurpose::sessions;
}

} // namespace

// Corrects the belief that the account has no master password. Both flags change, since
// requestReauth takes the code route only while isConfirmedPasswordless is true and
// hasMasterPassword is false; the next guarded action then goes straight to the password prompt.
void AccountViewModel::switchModalReauthToMasterPassword(const ReauthAction& action) {
    PasswordlessReauthState state = passwordlessReauth.get();
    state.modalStep = PasswordlessCodeStep::idle();
    passwordlessReauth.set(std::move(state));
    setHasMasterPassword(true);
    isConfirmedPasswordless.set(false);
    askForMasterPassword(action);
}

Task<void> AccountViewModel::requestReauth(ReauthAction before) {
    if (isConfirmedPasswordless.get() && !hasMasterPassword.get()) {
        Task<void> ask = askForPasswordlessReauth(std::move(before));
        co_await std::move(ask);
        co_return;
    }
    askForMasterPassword(before);
}

// A device action becomes pending before the code is sent, and a failed send leaves it there with
// needsResend, so resendPasswordlessReauthCode can try again. A kit becomes pending only once the
// code has been started: recoveryBusy marks the wait, and a failure drops the action and reports
// through errorMessage.
Task<void> AccountViewModel::askForPasswordlessReauth(ReauthAction before) {
    const bool forKit = before.kind == ReauthAction::Kind::regenerateEmergencyKit;
    AccountModelState<bool>& busy = forKit ? recoveryBusy : reauthBusy;
    reauthError.set(std::nullopt);
    if (!forKit) {
        PasswordlessReauthState state = passwordlessReauth.get();
        state.modalStep = PasswordlessCodeStep::idle();
        passwordlessReauth.set(std::move(state));
        pendingReauthAction.set(before);
    }
    busy.set(true);
    Task<std::exception_ptr> start = startModalReauthCode(before);
    const std::exception_ptr failure = co_await std::move(start);
    if (!failure) {
        // startModalReauthCode has already set awaitingCode with the challenge, so the step is in
        // place before the action becomes pending.
        if (forKit) pendingReauthAction.set(before);
    } else if (codeSheetPasswordRequired(failure)) {
        switchModalReauthToMasterPassword(before);
    } else if (forKit) {
        PasswordlessReauthState state = passwordlessReauth.get();
        state.modalStep = PasswordlessCodeStep::idle();
        passwordlessReauth.set(std::move(state));
        pendingReauthAction.set(std::nullopt);
        errorMessage.set(AccountMessages::friendlyMessage(failure));
    } else {
        PasswordlessReauthState state = passwordlessReauth.get();
        state.modalStep = PasswordlessCodeStep::needsResend();
        passwordlessReauth.set(std::move(state));
        reauthError.set(AccountMessages::passwordlessReauthMessage(failure));
    }
    busy.set(false);
}

// Completes the challenge with the typed code, then runs the pending action. The action and the
// step are copied up front, because both states can be changed before the work ends.
Task<void> AccountViewModel::confirmPasswordlessReauthCode(std::string code) {
    const std::optional<ReauthAction> pending = pendingReauthAction.get();
    if (!pending || reauthBusy.get()) co_return;
    const PasswordlessCodeStep step = passwordlessReauth.get().modalStep;
    // Without an open challenge there is nothing to complete: idle and needsResend end here with
    // no call made.
    if (step.kind != PasswordlessCodeStep::Kind::awaitingCode) {
        reauthError.set(AccountMessages::wrongCodeMessage);
        co_return;
    }
    reauthBusy.set(true);
    reauthError.set(std::nullopt);
    std::exception_ptr failure;
    try {
        Task<void> complete =
            deps_.enrollment->completePasswordlessReauth(reauthPurposeOf(*pending), step.challengeID, std::move(code));
        co_await std::move(complete);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (codeSheetPasswordRequired(failure)) {
            switchModalReauthToMasterPassword(*pending);
        } else if (AccountMessages::isInvalidOrExpiredCode(failure)) {
            // The challenge is given up with the step, so the next confirm stops at the check
            // above until a new code is sent.
            PasswordlessReauthState state = passwordlessReauth.get();
            state.modalStep = PasswordlessCodeStep::needsResend();
            passwordlessReauth.set(std::move(state));
            reauthError.set(AccountMessages::wrongCodeMessage);
        } else {
            // Other failures leave the step at awaitingCode, so the same challenge can be tried
            // again.
            reauthError.set(AccountMessages::passwordlessReauthMessage(failure));
        }
        reauthBusy.set(false);
        co_return;
    }
    // A kit stays pending until it is made, unlike the device actions below, so a refusal is shown
    // with the action still waiting.
    if (pending->kind == ReauthAction::Kind::regenerateEmergencyKit) {
        // The keys window is open: the kit is made inside it.
        Task<std::exception_ptr> regenerating = runRegenerateEmergencyKit(std::nullopt);
        const std::exception_ptr refusal = co_await std::move(regenerating);
        if (!refusal) {
            PasswordlessReauthState state = passwordlessReauth.get();
            state.modalStep = PasswordlessCodeStep::idle();
            passwordlessReauth.set(std::move(state));
            pendingReauthAction.set(std::nullopt);
        } else if (codeSheetPasswordRequired(refusal)) {
            switchModalReauthToMasterPassword(*pending);
        } else {
            reauthError.set(AccountMessages::friendlyMessage(refusal));
        }
        reauthBusy.set(false);
        co_return;
    }
    // The pending state is cleared before the device action runs; from here on only the local copy
    // names the action. reauthBusy stays true until the end, so cancelling does nothing meanwhile.
    PasswordlessReauthState state = passwordlessReauth.get();
    state.modalStep = PasswordlessCodeStep::idle();
    passwordlessReauth.set(std::move(state));
    pendingReauthAction.set(std::nullopt);
    switch (pending->kind) {
    case ReauthAction::Kind::revokeDevice: {
        Task<void> run = devices_->runRevokeDevice(pending->deviceID);
        co_await std::move(run);
        break;
    }
    case ReauthAction::Kind::signOutOtherDevices: {
        Task<void> run = devices_->runSignOutOtherDevices();
        co_await std::move(run);
        break;
    }
    case ReauthAction::Kind::regenerateEmergencyKit:
        break; // answered above
    }
    reauthBusy.set(false);
}

// Starts a new code for the same action. Success puts the new challenge in modalStep, and
// confirmPasswordlessReauthCode uses that one from then on.
Task<void> AccountViewModel::resendPasswordlessReauthCode() {
    const std::optional<ReauthAction> pending = pendingReauthAction.get();
    if (!pending || reauthBusy.get()) co_return;
    reauthBusy.set(true);
    reauthError.set(std::nullopt);
    Task<std::exception_ptr> start = startModalReauthCode(*pending);
    const std::exception_ptr failure = co_await std::move(start);
    if (!failure) {
        // The code step is on show.
    } else if (codeSheetPasswordRequired(failure)) {
        switchModalReauthToMasterPassword(*pending);
    } else {
        PasswordlessReauthState state = passwordlessReauth.get();
        state.modalStep = PasswordlessCodeStep::needsResend();
        passwordlessReauth.set(std::move(state));
        reauthError.set(AccountMessages::passwordlessReauthMessage(failure));
    }
    reauthBusy.set(false);
}

Task<void> AccountViewModel::requestPasswordlessCode() {
    Task<void> resend = resendPasswordlessReauthCode();
    co_await std::move(resend);
}

Task<void> AccountViewModel::submitPasswordlessCode(std::string code) {
    Task<void> confirm = confirmPasswordlessReauthCode(std::move(code));
    co_await std::move(confirm);
}

void AccountViewModel::cancelPasswordlessReauth() {
    // While a code or an action is in progress the request is ignored, so the running coroutine
    // keeps the state it is working on.
    if (reauthBusy.get()) return;
    pendingReauthAction.set(std::nullopt);
    PasswordlessReauthState state = passwordlessReauth.get();
    state.modalStep = PasswordlessCodeStep::idle();
    passwordlessReauth.set(std::move(state));
    reauthError.set(std::nullopt);
}

// Asks for an e-mailed code for the action and shows the code step; the failure, or null.
Task<std::exception_ptr> AccountViewModel::startModalReauthCode(ReauthAction action) {
    std::string challengeID;
    try {
        Task<std::string> start = deps_.enrollment->startPasswordlessReauth(reauthPurposeOf(action));
        challengeID = co_await std::move(start);
    } catch (...) {
        // The failure is returned as a value and modalStep is left alone: the caller decides
        // whether it becomes idle, needsResend or the password prompt.
        co_return std::current_exception();
    }
    PasswordlessReauthState state = passwordlessReauth.get();
    state.modalStep = PasswordlessCodeStep::awaitingCode(std::move(challengeID));
    passwordlessReauth.set(std::move(state));
    co_return nullptr;
}

// --- the master-password prompt before a guarded action ---

void AccountViewModel::askForMasterPassword(ReauthAction before) {
    isConfirmedPasswordless.set(false);
    reauthError.set(std::nullopt);
    PasswordlessReauthState reauth = passwordlessReauth.get();
    reauth.modalStep = PasswordlessCodeStep::idle();
    passwordlessReauth.set(std::move(reauth));
    // Set last, when the old error and the code step are already gone.
    pendingReauthAction.set(std::move(before));
}

// The password is proved in one of two ways: a kit sends it along with runRegenerateEmergencyKit,
// while a device action has it confirmed first and runs only after that succeeds. A refusal leaves
// the action pending, so another password can be typed.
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
            reauthError.set(AccountMessages::friendlyMessage(refusal));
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
        reauthError.set(AccountMessages::friendlyMessage(failure));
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
