// Deleting the account, by an open re-authentication window or an e-mailed code, and the deletion
// the service has scheduled: its fields kept in step with the service's record, and its cancel.
#include "app/account/AccountDeletionModel.hpp"

#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/AccountScreenState.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/profile/ScheduledDeletionCancelOutcome.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// The phases in which a deletion or its cancel may start. Working is left out, so a second
// deleteAccount call returns early while the first one holds that phase.
bool scheduledDeletionVaultPhase(const AccountPhase& phase) {
    using Kind = AccountPhase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

constexpr const char* deletionUnlockFirstText =
    "Unlock your vault first, then request a verification code to delete your account.";

// The error line for an outcome, or nullopt for no error. A deletion that was not scheduled counts
// like a cancelled one, since either way none is pending.
std::optional<std::string> cancelOutcomeText(ScheduledDeletionCancelOutcome outcome) {
    const std::string host = AccountMessages::accountWebsiteHost;
    switch (outcome) {
    case ScheduledDeletionCancelOutcome::cancelled:
    case ScheduledDeletionCancelOutcome::notScheduled:
        return std::nullopt;
    case ScheduledDeletionCancelOutcome::tryAgain:
        return "Could not cancel deletion just now \u2014 try again.";
    case ScheduledDeletionCancelOutcome::vaultLocked:
        return "Unlock Velmora on this computer to cancel deletion here, or cancel on " + host + ".";
    case ScheduledDeletionCancelOutcome::sessionExpired:
        return "Sign in again on this computer or cancel on " + host + ".";
    case ScheduledDeletionCancelOutcome::cannotCancelOnThisMac:
        return "This computer cannot verify your account key for one-click cancel. Cancel on " + host +
               " with your Emergency Kit or password.";
    case ScheduledDeletionCancelOutcome::serverUnavailable:
        return "Could not reach the account server. Try again in a moment or cancel on " + host + ".";
    }
    return std::nullopt;
}

} // namespace

// The checks run before construction because the constructor dereferences the screen pointer.
std::shared_ptr<AccountDeletionModel> AccountDeletionModel::make(Dependencies dependencies) {
    if (!dependencies.screen) throw std::invalid_argument("AccountDeletionModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AccountDeletionModel needs the account facade");
    if (!dependencies.followEndedSession) {
        throw std::invalid_argument("AccountDeletionModel needs to follow the end of the session");
    }
    if (!dependencies.recordMasterPassword || !dependencies.clearAccountTraces) {
        throw std::invalid_argument("AccountDeletionModel needs the master password's record and the local cleanup");
    }
    std::shared_ptr<AccountDeletionModel> model(new AccountDeletionModel(std::move(dependencies)));
    // The listener holds the model weakly, so registering it with the shared screen state does not
    // keep the model alive. It is added after construction because a weak pointer needs the shared
    // owner first.
    const std::weak_ptr<AccountDeletionModel> weak = model;
    model->screen_.addPhaseListener([weak](const AccountPhase& next) {
        if (const std::shared_ptr<AccountDeletionModel> alive = weak.lock()) alive->phaseDidChange(next);
    });
    return model;
}

// screen_ refers to the object that deps_.screen keeps alive, so deps_ has to be initialised
// before it.
AccountDeletionModel::AccountDeletionModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

// Drops the typed code, its challenge and the shown schedule when the session's forms start over.
// pendingDeletionBusy is left alone, because cancelScheduledDeletion clears it itself.
void AccountDeletionModel::phaseDidChange(const AccountPhase& next) {
    if (next.startsSessionFormsOver()) {
        deleteCodeStep.set(AccountCodeStep::idle());
        deleteCode.set(std::string());
        deleteCodeBusy.set(false);
        forgetScheduledDeletion();
    }
}

// Clears what is shown and sends nothing: a deletion the service has scheduled stays scheduled.
void AccountDeletionModel::forgetScheduledDeletion() {
    pendingDeletionDate.set(std::nullopt);
    pendingDeletionError.set(std::nullopt);
    pendingDeletionShowsWebFallback.set(false);
    pendingDeletionNotice.set(std::nullopt);
}

Task<void> AccountDeletionModel::refreshPendingDeletionState() {
    using Kind = AccountPhase::Kind;
    // Working is accepted here besides the three vault phases, so a refresh that lands while
    // deleteAccount runs does not wipe the shown schedule. In any other phase the fields are
    // emptied without asking the service.
    const AccountPhase current = screen_.phase.get();
    if (!(current.is(Kind::locked) || current.is(Kind::unlocked) || current.is(Kind::needsVaultKey) ||
          current.is(Kind::working))) {
        pendingDeletionDate.set(std::nullopt);
        pendingDeletionError.set(std::nullopt);
        pendingDeletionShowsWebFallback.set(false);
        pendingDeletionNotice.set(std::nullopt);
        co_return;
    }
    std::optional<Date> scheduled;
    try {
        Task<std::optional<Date>> ask = deps_.enrollment->deletion().pendingDeletionState();
        scheduled = co_await std::move(ask);
    } catch (const std::exception&) {
        // What is shown stays; the next change notice or showing of the settings reads it again.
        logger_.error("The scheduled deletion's state could not be read; the settings keep what they showed");
        co_return;
    }
    // Has to be computed before the next line overwrites the old date. No date shown and one read
    // gives true and one log line; reading a date again while one is shown gives false.
    const bool newlyScheduled = scheduled && !pendingDeletionDate.get();
    pendingDeletionDate.set(scheduled);
    // A notice that the deletion was cancelled would contradict a date that is now set.
    if (scheduled) pendingDeletionNotice.set(std::nullopt);
    if (newlyScheduled) logger_.info("The account's deletion is scheduled; the account settings say when");
    // Without a scheduled deletion, a cancel error and the website fallback have nothing left to
    // refer to. The notice is kept, so a refresh does not remove the word of a successful cancel.
    if (!scheduled) {
        pendingDeletionError.set(std::nullopt);
        pendingDeletionShowsWebFallback.set(false);
    }
}

Task<void> AccountDeletionModel::cancelScheduledDeletion() {
    if (!scheduledDeletionVaultPhase(screen_.phase.get()) || pendingDeletionBusy.get()) co_return;
    // Set before the first suspension, so a second call made while this one waits returns at the
    // check above.
    pendingDeletionBusy.set(true);
    pendingDeletionError.set(std::nullopt);
    pendingDeletionShowsWebFallback.set(false);
    pendingDeletionNotice.set(std::nullopt);
    // This value stands if the call throws, which gives the text about an unreachable server.
    ScheduledDeletionCancelOutcome outcome = ScheduledDeletionCancelOutcome::serverUnavailable;
    try {
        Task<ScheduledDeletionCancelOutcome> cancel = deps_.enrollment->deletion().cancelScheduledDeletion();
        outcome = co_await std::move(cancel);
    } catch (const std::exception&) {
        // The facade answers every failure with an outcome; anything else reads as unreachable.
        logger_.error("Cancelling the scheduled deletion failed unexpectedly");
    }
    // Following the ended session may move the phase. If it leaves the vault phases, the method
    // stops before writing an error about a session that is no longer shown; otherwise it goes on
    // and shows the outcome's text.
    if (outcome == ScheduledDeletionCancelOutcome::sessionExpired) {
        Task<void> follow = deps_.followEndedSession();
        co_await std::move(follow);
        if (!scheduledDeletionVaultPhase(screen_.phase.get())) {
            pendingDeletionBusy.set(false);
            co_return;
        }
    }
    // The refresh has to come before the outcome is written, because it clears the error and the
    // fallback when no date is scheduled. It also decides the success notice below: if the read
    // fails, the old date stays and no success is claimed.
    Task<void> refresh = refreshPendingDeletionState();
    co_await std::move(refresh);
    pendingDeletionError.set(cancelOutcomeText(outcome));
    if (outcome == ScheduledDeletionCancelOutcome::cannotCancelOnThisMac) pendingDeletionShowsWebFallback.set(true);
    // The banner going away is no word of success by itself.
    if (outcome == ScheduledDeletionCancelOutcome::cancelled && !pendingDeletionDate.get())
        pendingDeletionNotice.set(std::string(deletionCancelledText));
    pendingDeletionBusy.set(false);
}

// --- deleting the account ---

Task<void> AccountDeletionModel::deleteAccount() {
    using Code = AccountAuthError::Code;
    // Read before the phase becomes working, so that the failure paths can put the screens back
    // where they were.
    const AccountPhase starting = screen_.phase.get();
    if (!scheduledDeletionVaultPhase(starting) || deleteCodeBusy.get()) co_return;
    screen_.errorMessage.set(std::nullopt);
    screen_.setPhase(AccountPhase::working());

    const AccountCodeStep step = deleteCodeStep.get();
    // The last code was refused or could not be sent again, so nothing is sent to the service
    // until a new one is requested.
    if (step.kind == AccountCodeStep::Kind::needsResend) {
        screen_.errorMessage.set("That code is incorrect or expired. Request a new code and try again.");
        screen_.setPhase(starting);
        co_return;
    }
    // An awaited code selects deletion by challenge and code; an idle step tries deletion without
    // one.
    const bool byCode = step.kind == AccountCodeStep::Kind::awaitingCode;
    const std::string typed = deleteCode.get();
    // The exception is kept because a coroutine cannot co_await inside a catch handler, and the
    // handling below has to await.
    std::exception_ptr failure;
    try {
        if (byCode) {
            Task<void> remove = deps_.enrollment->deletion().deletePasswordlessAccount(step.challengeID, typed);
            co_await std::move(remove);
        } else {
            Task<void> remove = deps_.enrollment->deletion().deleteAccount();
            co_await std::move(remove);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // The starting phase is not restored on success, since the account it belonged to is gone.
    // Signing out is tried first, and the local cleanup follows even if that fails with a
    // std::exception.
    if (!failure) {
        try {
            Task<void> ending = deps_.enrollment->signOut();
            co_await std::move(ending);
        } catch (const std::exception&) {
            // The account is gone; this computer's traces of it are cleared all the same.
            logger_.notice("Signing out after the account was deleted failed; the local cleanup runs anyway");
        }
        deps_.clearAccountTraces();
        co_return;
    }

    const std::optional<Code> code = AccountAuthError::codeOf(failure);
    if (byCode) {
        // A failure without an account error code is grouped with the ended sessions. Testing that
        // first also keeps the dereferences here and below valid. These failures skip the branch
        // and reach the general message at the end, leaving the code step as it was.
        const bool sessionGone =
            !code || *code == Code::notSignedIn || *code == Code::sessionRevoked || *code == Code::sessionEnded;
        if (!sessionGone) {
            if (*code == Code::reauthPasswordRequired) {
                handleDeletePasswordRequired();
            } else {
                // Any other refusal gives up this challenge: the typed code is cleared, and the
                // next deleteAccount stops at the needsResend check until a new code is sent.
                deleteCodeStep.set(AccountCodeStep::needsResend());
                deleteCode.set(std::string());
                screen_.errorMessage.set(AccountMessages::passwordlessReauthMessage(failure));
            }
            screen_.setPhase(starting);
            co_return;
        }
    } else if (code == Code::reauthRequired) {
        // The service wants a fresh proof of identity, so a code is mailed instead. The starting
        // phase is passed along because the shared phase reads working by now. The screens get it
        // back once the request has ended, whether or not a code was sent.
        Task<void> requestCode = beginDeleteAccountEmailCode(starting);
        co_await std::move(requestCode);
        screen_.setPhase(starting);
        co_return;
    }
    screen_.errorMessage.set(AccountMessages::friendlyMessage(failure));
    screen_.setPhase(starting);
}

// --- the deletion's e-mailed code ---

void AccountDeletionModel::setDeleteCode(std::string code) { deleteCode.set(std::move(code)); }

bool AccountDeletionModel::canSubmitDeleteCode() const {
    return AccountCodeStep::canSubmit(deleteCode.get(), deleteCodeStep.get());
}

// The service asked for the master password, so the account is recorded as having one and the code
// is dropped. With the step idle again, the next deleteAccount takes the path without a code. The
// exception is built just to obtain the matching message.
void AccountDeletionModel::handleDeletePasswordRequired() {
    deps_.recordMasterPassword(true);
    deleteCodeStep.set(AccountCodeStep::idle());
    deleteCode.set(std::string());
    screen_.errorMessage.set(AccountMessages::passwordlessReauthMessage(
        std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::reauthPasswordRequired))));
}

// Hands a failure back as a value, null meaning success, so callers can choose the message and the
// next step. The code step changes on success alone: the new challenge replaces the old one and
// the field is emptied, as its text belonged to the earlier code.
Task<std::exception_ptr> AccountDeletionModel::requestDeleteCode() {
    std::exception_ptr failure;
    std::string challengeID;
    try {
        Task<std::string> start = deps_.enrollment->deletion().startPasswordlessDeleteAccount();
        challengeID = co_await std::move(start);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        deleteCodeStep.set(AccountCodeStep::awaitingCode(std::move(challengeID)));
        deleteCode.set(std::string());
    }
    co_return failure;
}

// Takes the phase by value, so the coroutine owns its copy across the suspension. A start from
// locked or needsVaultKey ends with the request to unlock first, and no code is mailed.
Task<void> AccountDeletionModel::beginDeleteAccountEmailCode(AccountPhase startingPhase) {
    if (!startingPhase.is(AccountPhase::Kind::unlocked)) {
        deleteCodeStep.set(AccountCodeStep::idle());
        deleteCode.set(std::string());
        screen_.errorMessage.set(deletionUnlockFirstText);
        co_return;
    }
    Task<std::exception_ptr> requesting = requestDeleteCode();
    const std::exception_ptr failure = co_await std::move(requesting);
    if (!failure) {
        screen_.errorMessage.set(std::nullopt);
    } else if (AccountAuthError::codeOf(failure) == AccountAuthError::Code::reauthPasswordRequired) {
        handleDeletePasswordRequired();
    } else {
        // No challenge is outstanding after a failed first request, so the step returns to idle
        // and the next deleteAccount begins afresh.
        deleteCodeStep.set(AccountCodeStep::idle());
        screen_.errorMessage.set(AccountMessages::passwordlessReauthMessage(failure));
    }
}

Task<void> AccountDeletionModel::resendDeleteAccountEmailCode() {
    if (screen_.phase.get().is(AccountPhase::Kind::working) || deleteCodeBusy.get()) co_return;
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked)) {
        screen_.errorMessage.set(deletionUnlockFirstText);
        co_return;
    }
    // Keeps the model alive across the wait, since its fields are written afterwards.
    const std::shared_ptr<AccountDeletionModel> keepAlive = shared_from_this();
    deleteCodeBusy.set(true);
    screen_.errorMessage.set(std::nullopt);
    Task<std::exception_ptr> requesting = requestDeleteCode();
    const std::exception_ptr failure = co_await std::move(requesting);
    if (failure && AccountAuthError::codeOf(failure) == AccountAuthError::Code::reauthPasswordRequired) {
        handleDeletePasswordRequired();
    } else if (failure) {
        // Unlike a failed first request, a failed resend leaves needsResend, so deleteAccount
        // refuses the earlier code instead of trying without one.
        deleteCodeStep.set(AccountCodeStep::needsResend());
        screen_.errorMessage.set(AccountMessages::passwordlessReauthMessage(failure));
    }
    deleteCodeBusy.set(false);
}

// Abandons the code entry on this side; the error line and the busy flag stay as they are.
void AccountDeletionModel::resetDeleteAccountEmailCode() {
    deleteCodeStep.set(AccountCodeStep::idle());
    deleteCode.set(std::string());
}

} // namespace velmora
