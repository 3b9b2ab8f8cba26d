// Deleting the account, by an open re-authentication window or an e-mailed code, and cancelling
// a deletion the service has scheduled.
#include "app/account/AccountViewModel.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/profile/ScheduledDeletionCancelOutcome.hpp"

namespace velmora {

namespace {

bool deletionVaultPhase(const AccountViewModel::Phase& phase) {
    using Kind = AccountViewModel::Phase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

std::optional<AccountAuthError::Code> deletionAuthCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> cancelOutcomeText(ScheduledDeletionCancelOutcome outcome) {
    const std::string host = AccountViewModel::accountWebsiteHost;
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

Task<void> AccountViewModel::deleteAccount() {
    using Code = AccountAuthError::Code;
    const Phase starting = phase.get();
    if (!deletionVaultPhase(starting) || passwordlessReauth.get().deleteBusy) co_return;
    errorMessage.set(std::nullopt);
    setPhase(Phase::working());

    const PasswordlessReauthState reauth = passwordlessReauth.get();
    if (reauth.deleteStep.kind == PasswordlessCodeStep::Kind::needsResend) {
        errorMessage.set("That code is incorrect or expired. Request a new code and try again.");
        setPhase(starting);
        co_return;
    }
    const bool byCode = reauth.deleteStep.kind == PasswordlessCodeStep::Kind::awaitingCode;
    std::exception_ptr failure;
    try {
        if (byCode) {
            Task<void> remove =
                deps_.enrollment->deletePasswordlessAccount(reauth.deleteStep.challengeID, reauth.deleteCode);
            co_await std::move(remove);
        } else {
            Task<void> remove = deps_.enrollment->deleteAccount();
            co_await std::move(remove);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        try {
            Task<void> ending = deps_.enrollment->signOut();
            co_await std::move(ending);
        } catch (const std::exception&) {
            // The account is gone; this computer's traces of it are cleared all the same.
            logger_.notice("Signing out after the account was deleted failed; the local cleanup runs anyway");
        }
        runLocalAccountCleanup();
        co_return;
    }

    const std::optional<Code> code = deletionAuthCode(failure);
    if (byCode) {
        const bool sessionGone = !code || *code == Code::notSignedIn || *code == Code::sessionRevoked ||
                                 *code == Code::sessionEnded;
        if (!sessionGone) {
            if (*code == Code::reauthPasswordRequired) {
                handleDeletePasswordRequired();
            } else {
                PasswordlessReauthState state = passwordlessReauth.get();
                state.deleteStep = PasswordlessCodeStep::needsResend();
                state.deleteCode.clear();
                passwordlessReauth.set(std::move(state));
                errorMessage.set(passwordlessReauthMessage(failure));
            }
            setPhase(starting);
            co_return;
        }
    } else if (code == Code::reauthRequired) {
        Task<void> requestCode = beginDeleteAccountEmailCode(starting);
        co_await std::move(requestCode);
        setPhase(starting);
        co_return;
    }
    errorMessage.set(friendlyMessage(failure));
    setPhase(starting);
}

Task<void> AccountViewModel::cancelScheduledDeletion() {
    if (!deletionVaultPhase(phase.get()) || pendingDeletionBusy.get()) co_return;
    pendingDeletionBusy.set(true);
    pendingDeletionError.set(std::nullopt);
    pendingDeletionShowsWebFallback.set(false);
    ScheduledDeletionCancelOutcome outcome = ScheduledDeletionCancelOutcome::serverUnavailable;
    try {
        Task<ScheduledDeletionCancelOutcome> cancel = deps_.enrollment->cancelScheduledDeletion();
        outcome = co_await std::move(cancel);
    } catch (const std::exception&) {
        // The facade answers every failure with an outcome; anything else reads as unreachable.
        logger_.error("Cancelling the scheduled deletion failed unexpectedly");
    }
    if (outcome == ScheduledDeletionCancelOutcome::sessionExpired) {
        Task<void> follow = followEndedSession();
        co_await std::move(follow);
        if (!deletionVaultPhase(phase.get())) {
            pendingDeletionBusy.set(false);
            co_return;
        }
    }
    Task<void> refresh = refreshPendingDeletionState();
    co_await std::move(refresh);
    pendingDeletionError.set(cancelOutcomeText(outcome));
    if (outcome == ScheduledDeletionCancelOutcome::cannotCancelOnThisMac) pendingDeletionShowsWebFallback.set(true);
    pendingDeletionBusy.set(false);
}

} // namespace velmora
