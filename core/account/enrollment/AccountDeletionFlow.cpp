/*
 * Deletes an account at once, or reads and cancels a deletion scheduled for later. The session
 * manager performs the immediate deletions, and local records are cleared only after it has
 * returned without throwing. Cancelling is a chain of key check, token, challenge, signature and
 * submission, tied to the user ID read at its start. A failure in the last four becomes a
 * ScheduledDeletionCancelOutcome instead of an exception. The coroutines return to context_.queue
 * before they touch the pending-deletion record or the Secret Key custody.
 */
#include "core/account/enrollment/AccountDeletionFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"
#include "core/account/enrollment/AccountReauthFlow.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/PendingDeletionObservation.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

using CancelOutcome = ScheduledDeletionCancelOutcome;

// A failure of the token, the challenge or the submission: the ones that mean this computer's
// session is no longer good give sessionExpired, everything else serverUnavailable.
CancelOutcome cancelOutcomeOfFailure(const std::exception_ptr& error, bool capabilityCountsAsExpired,
                                     bool unauthorizedCountsAsExpired) {
    // Rethrowing lets the catch clauses sort the stored exception by type. The pointer must not be
    // null, which callers ensure by testing it first.
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& failure) {
        using Code = AccountAuthError::Code;
        switch (failure.code()) {
        case Code::notSignedIn:
        case Code::sessionRevoked: return CancelOutcome::sessionExpired;
        case Code::accountCapabilityDisabled:
            // Only the token step passes true here; in the later steps a disabled capability reads
            // as serverUnavailable.
            return capabilityCountsAsExpired ? CancelOutcome::sessionExpired : CancelOutcome::serverUnavailable;
        default: return CancelOutcome::serverUnavailable;
        }
    } catch (const AccountProfileError& failure) {
        // The status counts only together with Code::server. A 401 from the challenge request or
        // the submission gives sessionExpired, while the same error thrown during signing gives
        // serverUnavailable, because that step passes false for both flags.
        const bool unauthorized = failure.code() == AccountProfileError::Code::server && failure.status() == 401;
        return unauthorized && unauthorizedCountsAsExpired ? CancelOutcome::sessionExpired
                                                           : CancelOutcome::serverUnavailable;
    } catch (...) {
        return CancelOutcome::serverUnavailable;
    }
}

CancelOutcome cancelOutcomeOfWire(ScheduledDeletionCancelWireOutcome wire) {
    using Wire = ScheduledDeletionCancelWireOutcome;
    switch (wire) {
    case Wire::cancelled: return CancelOutcome::cancelled;
    case Wire::notScheduled: return CancelOutcome::notScheduled;
    // Another call to cancelScheduledDeletion requests a new challenge, so trying again does not
    // reuse the refused one.
    case Wire::challengeInvalid: return CancelOutcome::tryAgain;
    case Wire::sessionNotLive:
    case Wire::unauthorized: return CancelOutcome::sessionExpired;
    case Wire::keyChanged:
    case Wire::commitmentMissing:
    case Wire::proofRefused: return CancelOutcome::cannotCancelOnThisMac;
    case Wire::serverUnavailable: return CancelOutcome::serverUnavailable;
    }
    // Reached only by a value outside the named enumerators. With no default in the switch,
    // compilers can warn when an enumerator is added but not mapped.
    return CancelOutcome::serverUnavailable;
}

} // namespace

Task<void> AccountDeletionFlow::deleteAccount() {
    co_await resumeOn(context_.queue);
    // Read before the deletion, because the cleanup still needs the e-mail once the account is
    // gone.
    auto reading = context_.deps.sessions->currentEmail();
    const std::optional<std::string> email = co_await std::move(reading);
    // A failure passes through before anything local is touched.
    auto deleting = context_.deps.sessions->deleteAccount();
    co_await std::move(deleting);
    co_await resumeOn(context_.queue);
    finishLocalDeleteCleanup(email);
}

Task<std::string> AccountDeletionFlow::startPasswordlessDeleteAccount() {
    co_await resumeOn(context_.queue);
    auto preparing = reauth_.preparePasswordlessProof();
    // The user ID that comes out of the proof preparation is passed on, so the request names the
    // account that was prepared. Nothing local is cleared in this step; that waits for
    // deletePasswordlessAccount.
    const std::string userID = co_await std::move(preparing);
    auto starting = context_.deps.sessions->startPasswordlessDeleteAccount(userID);
    co_return co_await std::move(starting);
}

Task<void> AccountDeletionFlow::deletePasswordlessAccount(std::string challengeID, std::string code) {
    co_await resumeOn(context_.queue);
    auto identifying = context_.deps.sessions->identity();
    // One read supplies both the user ID for the deletion and the e-mail for the cleanup, so both
    // concern the same account.
    const AccountSessionIdentity identity = co_await std::move(identifying);
    auto deleting = context_.deps.sessions->deletePasswordlessAccount(std::move(challengeID), std::move(code), identity.userID);
    co_await std::move(deleting);
    co_await resumeOn(context_.queue);
    finishLocalDeleteCleanup(identity.email);
}

// Runs after the account is already deleted, so a missing store is logged and the cleanup goes on.
// Without an e-mail the custody step is skipped, as the Secret Key is looked up by it.
void AccountDeletionFlow::finishLocalDeleteCleanup(const std::optional<std::string>& email) {
    if (context_.deps.pendingDeletionStore) {
        context_.deps.pendingDeletionStore->clearAll();
    } else {
        context_.logger.error("Account deleted: no pending-deletion record to clear");
    }
    if (email) context_.secretKeyCustody->forgetSecretKey(*email);
}

// --- the scheduled deletion ---

Task<std::optional<Date>> AccountDeletionFlow::pendingDeletionState() {
    co_await resumeOn(context_.queue);
    // An empty answer has several causes that the caller cannot tell apart: capability off, nobody
    // signed in, no store, or no date in the store. The service is not asked.
    if (!context_.capabilityEnabled) co_return std::nullopt;
    auto reading = context_.deps.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(reading);
    co_await resumeOn(context_.queue);
    if (!userID || !context_.deps.pendingDeletionStore) co_return std::nullopt;
    co_return context_.deps.pendingDeletionStore->scheduledDeletionDate(*userID);
}

Task<ScheduledDeletionCancelOutcome> AccountDeletionFlow::cancelScheduledDeletion() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) co_return CancelOutcome::serverUnavailable;
    // The account is fixed here; every later step asks for it by id.
    auto readingUser = context_.deps.sessions->currentUserID();
    const std::optional<std::string> signedIn = co_await std::move(readingUser);
    co_await resumeOn(context_.queue);
    if (!signedIn) co_return CancelOutcome::sessionExpired;
    const std::string userID = *signedIn;
    // This copy of the pointer keeps the store alive across the suspensions below. It may be null,
    // in which case the cancellation still runs and just records nothing.
    const std::shared_ptr<PendingAccountDeletionStore> record = context_.deps.pendingDeletionStore;
    auto recordFor = [&record, &userID](const PendingDeletionObservation& observation) {
        if (record) record->record(observation, userID);
    };

    auto checkingKey = context_.deps.sessions->holdsVaultKey(userID);
    const bool holdsKey = co_await std::move(checkingKey);
    co_await resumeOn(context_.queue);
    // Checked before any request is made, since the signature later needs the vault key.
    if (!holdsKey) co_return CancelOutcome::vaultLocked;

    std::string token;
    // A co_await is not allowed inside a catch handler, so each step parks its exception here,
    // then returns to the queue and maps it. Every step leaves when this is set, so it is null
    // again when the next one begins.
    std::exception_ptr failure;
    try {
        auto fetching = context_.deps.sessions->currentAccessToken(false, userID);
        token = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (failure) co_return cancelOutcomeOfFailure(failure, true, false);

    DeletionCancelChallengeReply reply;
    try {
        auto requesting = context_.deps.profiles->requestDeletionCancelChallenge(token);
        reply = co_await std::move(requesting);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (failure) co_return cancelOutcomeOfFailure(failure, false, true);

    using Reply = DeletionCancelChallengeReply::Kind;
    switch (reply.kind) {
    case Reply::noProfile:
    case Reply::noCommitment: co_return CancelOutcome::cannotCancelOnThisMac;
    // The service's answer also corrects the local record, so a stale date does not stay on
    // display.
    case Reply::notScheduled: recordFor(PendingDeletionObservation::none()); co_return CancelOutcome::notScheduled;
    case Reply::issued: break;
    }
    // An issued reply without its challenge cannot be signed, so it is treated as a service
    // failure.
    if (!reply.challenge) co_return CancelOutcome::serverUnavailable;
    const DeletionCancelChallenge challenge = *reply.challenge;
    // The service's date is what the banner and the settings show from now on.
    if (challenge.pendingDeletionAt) recordFor(PendingDeletionObservation::scheduled(*challenge.pendingDeletionAt));

    std::optional<Bytes> signature;
    try {
        auto signing = context_.deps.sessions->signDeletionCancel(challenge, userID, token);
        signature = co_await std::move(signing);
    } catch (const ICloudKeyBackupSettingError& error) {
        // The vault can lock after the earlier holdsVaultKey check, so this gives the same outcome
        // as that check.
        if (error.code() == ICloudKeyBackupSettingError::Code::vaultLocked) co_return CancelOutcome::vaultLocked;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (failure) co_return cancelOutcomeOfFailure(failure, false, false);
    // An empty signature is a different result from a throw: signing ran but produced nothing for
    // this commitment, so the conflict is noted before leaving.
    if (!signature) {
        // The key held here is not the one the account committed to.
        auto noting = AccountCommitmentRecorder::noteConflict(userID, context_.deps.commitmentLedger, context_.deps.sessions);
        co_await std::move(noting);
        co_return CancelOutcome::cannotCancelOnThisMac;
    }

    ScheduledDeletionCancelWireOutcome wire = ScheduledDeletionCancelWireOutcome::serverUnavailable;
    try {
        auto submitting = context_.deps.profiles->submitScheduledDeletionCancel(challenge.challengeID, *signature, token);
        wire = co_await std::move(submitting);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (failure) co_return cancelOutcomeOfFailure(failure, false, true);

    const CancelOutcome outcome = cancelOutcomeOfWire(wire);
    // Only these two outcomes change the record. After tryAgain, for example, the date stored from
    // the challenge stays, because the deletion is still scheduled as far as this computer knows.
    if (outcome == CancelOutcome::cancelled && record) record->recordCancelled(userID);
    if (outcome == CancelOutcome::notScheduled) recordFor(PendingDeletionObservation::none());
    co_return outcome;
}

} // namespace velmora
