// The proof of identity before a guarded action: the master-password prompt, or an e-mailed code
// for an account without a master password, then the action that waited for it.
#include "app/account/AccountReauthModel.hpp"

#include "app/account/AccountDevicesModel.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/AccountRecoveryModel.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// This one answer turns a code flow into the master-password prompt. Each caller tests for it
// ahead of its general error text and hands over to switchModalReauthToMasterPassword().
bool codeSheetPasswordRequired(const std::exception_ptr& error) {
    return AccountAuthError::codeOf(error) == AccountAuthError::Code::reauthPasswordRequired;
}

// Used both when a code is requested and when it is confirmed, so the two calls name the same
// purpose for the same action.
SessionReauthPurpose reauthPurposeOf(const ReauthAction& action) {
    return action.kind == ReauthAction::Kind::regenerateEmergencyKit ? SessionReauthPurpose::keys
                                                                            : SessionReauthPurpose::sessions;
}

} // namespace

// All dependencies are checked before construction, because the constructor already dereferences
// the screen state. The phase listener holds a weak pointer, so being registered does not keep
// this model alive, and a phase change after its end does nothing.
std::shared_ptr<AccountReauthModel> AccountReauthModel::make(Dependencies dependencies) {
    if (!dependencies.screen) throw std::invalid_argument("AccountReauthModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AccountReauthModel needs the account facade");
    if (!dependencies.devices || !dependencies.recovery) {
        throw std::invalid_argument("AccountReauthModel needs the device list and the Emergency Kit's model");
    }
    std::shared_ptr<AccountReauthModel> model(new AccountReauthModel(std::move(dependencies)));
    const std::weak_ptr<AccountReauthModel> weak = model;
    model->screen_.addPhaseListener([weak](const AccountPhase& next) {
        if (const std::shared_ptr<AccountReauthModel> alive = weak.lock()) alive->phaseDidChange(next);
    });
    return model;
}

// screen_ is bound through deps_ and not through the moved-from parameter, so deps_ has to be
// declared ahead of screen_ in the class.
AccountReauthModel::AccountReauthModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

void AccountReauthModel::phaseDidChange(const AccountPhase& next) {
    if (next.startsSessionFormsOver()) {
        // Replaces the whole state, whereas setModalStep() changes a single member of it.
        passwordlessReauth.set(PasswordlessReauthState{});
    }
}

// Copies the state, changes the step and sets it back, so other members keep their values and
// observers get one complete update.
void AccountReauthModel::setModalStep(AccountCodeStep step) {
    PasswordlessReauthState state = passwordlessReauth.get();
    state.modalStep = std::move(step);
    passwordlessReauth.set(std::move(state));
}

// Corrects both account flags, so the next requestReauth() goes straight to the password prompt.
// The action stays pending, and the user answers the other prompt without starting again.
void AccountReauthModel::switchModalReauthToMasterPassword(const ReauthAction& action) {
    setModalStep(AccountCodeStep::idle());
    screen_.setHasMasterPassword(true);
    screen_.isConfirmedPasswordless.set(false);
    askForMasterPassword(action);
}

Task<void> AccountReauthModel::requestReauth(ReauthAction before) {
    // The code path needs both facts: confirmed to be passwordless, and no master password known.
    // Every other combination, including an account not yet confirmed either way, gets the
    // password prompt.
    if (screen_.isConfirmedPasswordless.get() && !screen_.hasMasterPassword.get()) {
        Task<void> ask = askForPasswordlessReauth(std::move(before));
        co_await std::move(ask);
        co_return;
    }
    askForMasterPassword(before);
}

// The two kinds of action open their prompt at different times. A session action is made pending
// first and its code requested afterwards, while a kit becomes pending only once its code has been
// sent. That is why their failures are also reported in different places.
Task<void> AccountReauthModel::askForPasswordlessReauth(ReauthAction before) {
    const bool forKit = before.kind == ReauthAction::Kind::regenerateEmergencyKit;
    // A kit's code is asked for from the settings, whose kit button shows the Emergency Kit's busy mark.
    AccountModelState<bool>& busy = forKit ? deps_.recovery->recoveryBusy : reauthBusy;
    reauthError.set(std::nullopt);
    if (!forKit) {
        setModalStep(AccountCodeStep::idle());
        pendingReauthAction.set(before);
    }
    busy.set(true);
    Task<std::exception_ptr> start = startModalReauthCode(before);
    const std::exception_ptr failure = co_await std::move(start);
    if (!failure) {
        if (forKit) pendingReauthAction.set(before);
    } else if (codeSheetPasswordRequired(failure)) {
        switchModalReauthToMasterPassword(before);
    } else if (forKit) {
        // A kit request has not been made pending at this point, so its failure goes to the
        // screen's error line instead of reauthError.
        setModalStep(AccountCodeStep::idle());
        pendingReauthAction.set(std::nullopt);
        screen_.errorMessage.set(AccountMessages::friendlyMessage(failure));
    } else {
        // The action stays pending here, so resendPasswordlessReauthCode() can try again for it.
        setModalStep(AccountCodeStep::needsResend());
        reauthError.set(AccountMessages::passwordlessReauthMessage(failure));
    }
    busy.set(false);
}

Task<void> AccountReauthModel::confirmPasswordlessReauthCode(std::string code) {
    // A copy, because pendingReauthAction is emptied further down before the action runs, and the
    // action is still needed then.
    const std::optional<ReauthAction> pending = pendingReauthAction.get();
    if (!pending || reauthBusy.get()) co_return;
    const AccountCodeStep step = passwordlessReauth.get().modalStep;
    // Without a challenge there is nothing to check the code against, so the wrong-code text is
    // shown without asking the service.
    if (step.kind != AccountCodeStep::Kind::awaitingCode) {
        reauthError.set(AccountMessages::wrongCodeMessage);
        co_return;
    }
    reauthBusy.set(true);
    reauthError.set(std::nullopt);
    std::exception_ptr failure;
    try {
        Task<void> complete =
            deps_.enrollment->reauth().completePasswordlessReauth(reauthPurposeOf(*pending), step.challengeID, std::move(code));
        co_await std::move(complete);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The order decides what stays usable. A demand for the password changes the prompt, a
        // refused code gives up its challenge and asks for a new one, and other failures leave the
        // step awaiting a code, so the same code can be entered again.
        if (codeSheetPasswordRequired(failure)) {
            switchModalReauthToMasterPassword(*pending);
        } else if (AccountMessages::isInvalidOrExpiredCode(failure)) {
            setModalStep(AccountCodeStep::needsResend());
            reauthError.set(AccountMessages::wrongCodeMessage);
        } else {
            reauthError.set(AccountMessages::passwordlessReauthMessage(failure));
        }
        reauthBusy.set(false);
        co_return;
    }
    if (pending->kind == ReauthAction::Kind::regenerateEmergencyKit) {
        // The keys window is open: the kit is made inside it.
        Task<std::exception_ptr> regenerating = deps_.recovery->runRegenerateEmergencyKit(std::nullopt);
        const std::exception_ptr refusal = co_await std::move(regenerating);
        // Unlike the session actions below, the kit stays pending until it has been made, so a
        // refusal can be shown while the action still waits.
        if (!refusal) {
            setModalStep(AccountCodeStep::idle());
            pendingReauthAction.set(std::nullopt);
        } else if (codeSheetPasswordRequired(refusal)) {
            switchModalReauthToMasterPassword(*pending);
        } else {
            reauthError.set(AccountMessages::friendlyMessage(refusal));
        }
        reauthBusy.set(false);
        co_return;
    }
    // The prompt's state is cleared before the action runs, but reauthBusy stays true until it
    // ends, which makes confirm, resend and cancel return at once in the meantime.
    setModalStep(AccountCodeStep::idle());
    pendingReauthAction.set(std::nullopt);
    switch (pending->kind) {
    case ReauthAction::Kind::revokeDevice: {
        Task<void> run = deps_.devices->runRevokeDevice(pending->deviceID);
        co_await std::move(run);
        break;
    }
    case ReauthAction::Kind::signOutOtherDevices: {
        Task<void> run = deps_.devices->runSignOutOtherDevices();
        co_await std::move(run);
        break;
    }
    case ReauthAction::Kind::regenerateEmergencyKit:
        break; // answered above
    }
    reauthBusy.set(false);
}

Task<void> AccountReauthModel::resendPasswordlessReauthCode() {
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
        // A failed resend also gives up the earlier challenge, so confirmPasswordlessReauthCode()
        // stops at its step check until a resend succeeds.
        setModalStep(AccountCodeStep::needsResend());
        reauthError.set(AccountMessages::passwordlessReauthMessage(failure));
    }
    reauthBusy.set(false);
}

void AccountReauthModel::cancelPasswordlessReauth() {
    // Refused while busy, since a confirmation under way would carry on to the action even though
    // it looked cancelled.
    if (reauthBusy.get()) return;
    pendingReauthAction.set(std::nullopt);
    setModalStep(AccountCodeStep::idle());
    reauthError.set(std::nullopt);
}

// Hands a failure back as a value, with null for success, so callers can branch on it without a
// try block. The step moves only on success; after a failure each caller chooses it.
Task<std::exception_ptr> AccountReauthModel::startModalReauthCode(ReauthAction action) {
    std::string challengeID;
    try {
        Task<std::string> start = deps_.enrollment->reauth().startPasswordlessReauth(reauthPurposeOf(action));
        challengeID = co_await std::move(start);
    } catch (...) {
        co_return std::current_exception();
    }
    setModalStep(AccountCodeStep::awaitingCode(std::move(challengeID)));
    co_return nullptr;
}

// --- the master-password prompt before a guarded action ---

void AccountReauthModel::askForMasterPassword(ReauthAction before) {
    // Once the prompt has been asked for, the account no longer counts as confirmed passwordless,
    // so later requests come here too.
    screen_.isConfirmedPasswordless.set(false);
    reauthError.set(std::nullopt);
    setModalStep(AccountCodeStep::idle());
    // Set last, so whoever reacts to the pending action finds the old error and code step already
    // cleared.
    pendingReauthAction.set(std::move(before));
}

Task<void> AccountReauthModel::confirmMasterPassword(std::string password) {
    const std::optional<ReauthAction> pending = pendingReauthAction.get();
    if (!pending || reauthBusy.get()) co_return;
    reauthBusy.set(true);
    reauthError.set(std::nullopt);
    if (pending->kind == ReauthAction::Kind::regenerateEmergencyKit) {
        // The password goes with the regeneration, which proves it itself.
        Task<std::exception_ptr> regenerating = deps_.recovery->runRegenerateEmergencyKit(std::move(password));
        const std::exception_ptr refusal = co_await std::move(regenerating);
        // A refusal keeps the action pending, so another password can be tried; only success ends
        // it.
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
        Task<void> confirming = deps_.enrollment->reauth().confirmMasterPassword(std::move(password));
        co_await std::move(confirming);
    } catch (...) {
        failure = std::current_exception();
    }
    // The action stays pending here as well, and nothing guarded has run yet.
    if (failure) {
        reauthError.set(AccountMessages::friendlyMessage(failure));
        reauthBusy.set(false);
        co_return;
    }
    // Cleared before the wait below; the local copy still tells which action to run and, for
    // revokeDevice, on which device.
    pendingReauthAction.set(std::nullopt);
    if (pending->kind == ReauthAction::Kind::signOutOtherDevices) {
        Task<void> running = deps_.devices->runSignOutOtherDevices();
        co_await std::move(running);
    } else if (pending->kind == ReauthAction::Kind::revokeDevice) {
        Task<void> running = deps_.devices->runRevokeDevice(pending->deviceID);
        co_await std::move(running);
    }
    reauthBusy.set(false);
}

void AccountReauthModel::cancelMasterPasswordPrompt() {
    if (reauthBusy.get()) return;
    pendingReauthAction.set(std::nullopt);
    setModalStep(AccountCodeStep::idle());
    reauthError.set(std::nullopt);
}

} // namespace velmora
