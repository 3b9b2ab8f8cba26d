// The scheduled deletion: its fields kept in step with the service's record, and its cancel.
#include "app/account/AccountDeletionModel.hpp"

#include "app/account/AccountViewModel.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/profile/ScheduledDeletionCancelOutcome.hpp"

#include <stdexcept>

namespace velmora {

namespace {

bool scheduledDeletionVaultPhase(const AccountPhase& phase) {
    using Kind = AccountPhase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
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

std::shared_ptr<AccountDeletionModel> AccountDeletionModel::make(Dependencies dependencies) {
    if (!dependencies.screen) throw std::invalid_argument("AccountDeletionModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AccountDeletionModel needs the account facade");
    if (!dependencies.followEndedSession) {
        throw std::invalid_argument("AccountDeletionModel needs to follow the end of the session");
    }
    std::shared_ptr<AccountDeletionModel> model(new AccountDeletionModel(std::move(dependencies)));
    const std::weak_ptr<AccountDeletionModel> weak = model;
    model->screen_.addPhaseListener([weak](const AccountPhase& next) {
        if (const std::shared_ptr<AccountDeletionModel> alive = weak.lock()) alive->phaseDidChange(next);
    });
    return model;
}

AccountDeletionModel::AccountDeletionModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

void AccountDeletionModel::phaseDidChange(const AccountPhase& next) {
    using Kind = AccountPhase::Kind;
    if (next.is(Kind::needsMasterPassword) || next.is(Kind::signedOut) || next.is(Kind::recoveryRequest) ||
        next.is(Kind::recoveryRedeem)) {
        forgetScheduledDeletion();
    }
}

void AccountDeletionModel::forgetScheduledDeletion() {
    pendingDeletionDate.set(std::nullopt);
    pendingDeletionError.set(std::nullopt);
    pendingDeletionShowsWebFallback.set(false);
}

Task<void> AccountDeletionModel::refreshPendingDeletionState() {
    using Kind = AccountPhase::Kind;
    const AccountPhase current = screen_.phase.get();
    if (!(current.is(Kind::locked) || current.is(Kind::unlocked) || current.is(Kind::needsVaultKey) ||
          current.is(Kind::working))) {
        pendingDeletionDate.set(std::nullopt);
        pendingDeletionError.set(std::nullopt);
        pendingDeletionShowsWebFallback.set(false);
        co_return;
    }
    std::optional<Date> scheduled;
    try {
        Task<std::optional<Date>> ask = deps_.enrollment->pendingDeletionState();
        scheduled = co_await std::move(ask);
    } catch (const std::exception&) {
        // What is shown stays; the next change notice or showing of the settings reads it again.
        logger_.error("The scheduled deletion's state could not be read; the settings keep what they showed");
        co_return;
    }
    const bool newlyScheduled = scheduled && !pendingDeletionDate.get();
    pendingDeletionDate.set(scheduled);
    if (newlyScheduled) logger_.info("The account's deletion is scheduled; the account settings say when");
    if (!scheduled) {
        pendingDeletionError.set(std::nullopt);
        pendingDeletionShowsWebFallback.set(false);
    }
}

Task<void> AccountDeletionModel::cancelScheduledDeletion() {
    if (!scheduledDeletionVaultPhase(screen_.phase.get()) || pendingDeletionBusy.get()) co_return;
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
        Task<void> follow = deps_.followEndedSession();
        co_await std::move(follow);
        if (!scheduledDeletionVaultPhase(screen_.phase.get())) {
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
