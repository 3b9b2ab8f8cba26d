/*
 * Runs a sync pass on request and turns the result into scheduler state, phase events and log
 * lines. syncNow checks policy, switch and scheduler in that order, lets sealingMaterial choose
 * the keys, awaits the engine and hands the result to finishPass, finishPartialSuccess or
 * recordFailedPass, which tell the scheduler how the pass went. The resume methods undo halts and
 * back-offs. nextAttemptNow works from the time and the blocked flag that the last syncNow left.
 * The public coroutines hop to the executor before they touch this state.
 */
#include "app/sync/SyncOrchestrator.hpp"

#include "app/crypto/keychain/KeychainError.hpp"
#include "app/sync/SyncIssueSummary.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// Gives null for a null error as well as for one of another type, so the two predicates below test
// for null themselves.
const SyncTransportError* orchestratorTransportError(const std::exception* error) {
    return dynamic_cast<const SyncTransportError*>(error);
}

// These cases are booked as a success with skipped items, so they bring neither a back-off nor a
// halt.
bool isPartialSuccess(const SyncTransportError* error) {
    return error && (error->errorCase() == SyncTransportError::Case::itemsTooLarge ||
                     error->errorCase() == SyncTransportError::Case::corruptOrInvalidAsset);
}

// Either quota case sets the flag that resumeAfterSpaceFreed looks for.
bool isStorageQuotaFailure(const SyncTransportError* error) {
    return error && (error->errorCase() == SyncTransportError::Case::accountStorageQuotaExceeded ||
                     error->errorCase() == SyncTransportError::Case::storageQuotaExceeded);
}

// Said of an error that is no std::exception at all.
constexpr const char* unknownFailureDescription = "The operation couldn\u2019t be completed.";

} // namespace

// Missing closures are reported rather than thrown, since the object still answers without them:
// syncNow turns a missing factory into a notConfigured failure, and sealingMaterial goes on to the
// per-recipient keys when there is no key source.
SyncOrchestrator::SyncOrchestrator(Executor& executor, Preconditions preconditions, MakeEngine makeEngine,
                                   Callbacks callbacks, std::shared_ptr<SyncItemRetryLedger> retryLedger,
                                   SyncPolicy policy, NowSource now, SyncScheduler::Jitter jitter)
    : executor_(executor), preconditions_(std::move(preconditions)), makeEngine_(std::move(makeEngine)),
      callbacks_(std::move(callbacks)), retryLedger_(std::move(retryLedger)), now_(std::move(now)),
      jitter_(std::move(jitter)), scheduler_(policy) {
    MissingCollaborators missing;
    missing.note(static_cast<bool>(makeEngine_), "engine factory", "every pass fails");
    missing.note(static_cast<bool>(preconditions_.vaultKey), "travelling key source", "no travelling key");
    missing.report(logger_, "SyncOrchestrator");
}

void SyncOrchestrator::emit(SyncPhaseEvent event) const {
    if (callbacks_.onPhaseChange) callbacks_.onPhaseChange(event);
}

// Clears both flags together with the scheduler's halt; a flag left standing would let a later
// resume act on a halt that is gone. Callers have to be on the executor already.
void SyncOrchestrator::resumeScheduler() {
    haltedOnStorageQuota_ = false;
    haltedOnAuthentication_ = false;
    scheduler_.resume();
}

Task<std::optional<SyncOutcome>> SyncOrchestrator::syncNow(bool force) {
    co_await resumeOn(executor_);
    // Stamped before the checks, so a skipped attempt moves it too. nextAttemptNow measures retry
    // dates against it.
    lastAttemptAt_ = now_();
    // Blocked is assumed until something shows otherwise. A back-off, an unreadable key or sealing
    // material in hand sets it to false; the other early returns leave it true, which tells
    // nextAttemptNow that no timer is worth setting.
    lastAttemptBlocked_ = true;

    auto allowedCheck = preconditions_.isCloudSyncAllowed();
    const bool allowed = co_await std::move(allowedCheck);
    if (!allowed) {
        logger_.debug("sync skipped \u2014 blocked by managed admin policy (allowCloudSync=false)");
        emit(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::disabled()));
        co_return std::nullopt;
    }
    if (!preconditions_.isEnabled()) {
        logger_.debug("sync skipped \u2014 disabled");
        emit(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::disabled()));
        co_return std::nullopt;
    }

    // Forcing gets past a halt or a back-off and resets the ledger's transient failures, but not
    // past the policy or the switch, which were checked above.
    if (force) {
        resumeScheduler();
        if (retryLedger_) retryLedger_->resetTransientFailures();
    } else if (!scheduler_.shouldSync(now_())) {
        // A halt leaves the attempt blocked, while a back-off unblocks it because a timer can wait
        // for its end. With a back-off until 10:05 and a call at 10:03, the event carries 10:05
        // and no engine is built.
        if (scheduler_.haltedUntilResumed()) {
            logger_.debug("sync skipped \u2014 halted after a non-retryable failure");
            emit(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::halted(lastHaltReason_)));
        } else if (const auto until = scheduler_.nextAllowedAttempt()) {
            lastAttemptBlocked_ = false;
            logger_.debug("sync skipped \u2014 backing off");
            emit(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::backingOff(*until)));
        }
        co_return std::nullopt;
    }

    auto materialStep = sealingMaterial();
    std::optional<SyncSealingMaterial> material = co_await std::move(materialStep);
    // sealingMaterial has already emitted the reason and settled the blocked flag.
    if (!material) co_return std::nullopt;
    lastAttemptBlocked_ = false;

    logger_.debug("sync pass started");
    emit(SyncPhaseEvent::syncing());

    // The error is kept as a pointer into this frame's exception so its case
    // can be read after the handler has ended.
    std::exception_ptr failure;
    std::optional<SyncOutcome> outcome;
    try {
        // A missing factory and one that answers null both throw inside the try, so they are
        // booked with the scheduler like a failure of the engine itself.
        if (!makeEngine_) throw SyncTransportError::notConfigured();
        std::unique_ptr<SyncRunning> engine = makeEngine_(*material);
        if (!engine) throw SyncTransportError::notConfigured();
        auto pass = engine->sync();
        outcome = co_await std::move(pass);
    } catch (...) {
        // A handler may not contain co_await, so the exception is carried out of it and sorted
        // after the hop back to the executor.
        failure = std::current_exception();
    }
    // The engine may have finished elsewhere; the state is ours alone here.
    co_await resumeOn(executor_);

    // Without a failure the try block ran to its end, so the outcome holds a value.
    if (!failure) co_return finishPass(*outcome);

    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // The engine ended by throwing, so the caller gets no outcome even though the pass counts
        // as a success.
        if (isPartialSuccess(orchestratorTransportError(&error))) {
            finishPartialSuccess(error.what());
        } else {
            recordFailedPass(&error, error.what(), SyncFailureText::sentence(error, callbacks_.failureCounterpart));
        }
    } catch (...) {
        recordFailedPass(nullptr, unknownFailureDescription,
                         SyncFailureText::sentence(std::current_exception(), callbacks_.failureCounterpart));
    }
    co_return std::nullopt;
}

// Records the success before the callbacks run, so one that looks at the flags or the scheduler
// sees the new state. The completion callback comes before the phase event.
std::optional<SyncOutcome> SyncOrchestrator::finishPass(const SyncOutcome& outcome) {
    haltedOnStorageQuota_ = false;
    haltedOnAuthentication_ = false;
    scheduler_.recordSuccess(now_());
    if (callbacks_.onPassCompleted) callbacks_.onPassCompleted();

    if (!outcome.purgedFromRemoteIDs.empty()) {
        logger_.notice("purged {} unsyncable record(s) from the remote zone",
                       {pub(outcome.purgedFromRemoteIDs.size())});
    }
    if (!outcome.appliedRemoteDeletionIDs.empty()) {
        logger_.notice("removed {} item(s) deleted on another device", {pub(outcome.appliedRemoteDeletionIDs.size())});
    }
    if (!outcome.unhydratedIDs.empty()) {
        logger_.notice("{} item(s) selected to apply had no payload returned \u2014 retrying next pass",
                       {pub(outcome.unhydratedIDs.size())});
    }

    const std::string counts = "pulled=" + std::to_string(outcome.pulled) +
                               " pushed=" + std::to_string(outcome.pushed) +
                               " deleted=" + std::to_string(outcome.deleted);
    // Skipped items do not undo the success recorded above; they change the wording and the kind
    // of event. With 3 pulled, 1 pushed, 0 deleted and 2 issues, the message speaks of 2 skipped
    // items and ends in pulled=3 pushed=1 deleted=0.
    if (!outcome.issues.empty()) {
        const std::string message =
            "sync completed with " + std::to_string(outcome.issues.size()) + " skipped item(s) \u2014 " + counts;
        logger_.notice("{}", {pub(message)});
        if (callbacks_.onLogPass) callbacks_.onLogPass(message);
        emit(SyncPhaseEvent::succeededWithSkipped(SyncIssueSummary::text(outcome.issues), outcome.issues));
    } else {
        const std::string message = "sync completed \u2014 " + counts;
        logger_.notice("{}", {pub(message)});
        if (callbacks_.onLogPass) callbacks_.onLogPass(message);
        emit(SyncPhaseEvent::succeeded(outcome));
    }
    return outcome;
}

// Does the bookkeeping of finishPass for a pass that ended in a throw. There is no outcome to
// count from, so the event carries an empty issue list and onLogPass is not called.
void SyncOrchestrator::finishPartialSuccess(const std::string& description) {
    haltedOnStorageQuota_ = false;
    haltedOnAuthentication_ = false;
    scheduler_.recordSuccess(now_());
    if (callbacks_.onPassCompleted) callbacks_.onPassCompleted();
    logger_.notice("sync completed with skipped items: {}", {pub(description)});
    emit(SyncPhaseEvent::succeededWithSkipped(description, {}));
}

// State is written before the event goes out, so a listener that reads the halt reason or the
// flags finds those of this failure.
void SyncOrchestrator::recordFailedPass(const std::exception* error, const std::string& description,
                                        const std::string& shown) {
    const SyncTransportError* transportError = orchestratorTransportError(error);
    // Null stands for something thrown that is no std::exception. It counts as retryable, so an
    // unknown failure leads to a back-off and not to a halt that someone has to lift.
    const bool retryable = error ? SyncTransportError::isRetryable(*error) : true;
    std::optional<double> retryAfter;
    // Just the unreachable case passes a wait on; otherwise the scheduler decides without one.
    if (transportError && transportError->errorCase() == SyncTransportError::Case::unreachable) {
        retryAfter = transportError->retryAfter();
    }
    // Kept for retryable failures too, but syncNow shows it only while the scheduler is halted.
    lastHaltReason_ = shown;
    // Both flags are assigned at every failure, so a new one wipes what an earlier one left. After
    // a quota failure and then a 401, the quota flag is false and the authentication flag true,
    // and freeing space no longer resumes anything.
    haltedOnStorageQuota_ = isStorageQuotaFailure(transportError);
    haltedOnAuthentication_ = error && isAuthenticationFailure(*error);
    scheduler_.recordFailure(now_(), retryable, retryAfter, jitter_);
    logger_.error("sync pass failed (retryable: {}): {}", {pub(retryable), pub(description)});
    emit(SyncPhaseEvent::failed(shown));
    if (transportError && transportError->errorCase() == SyncTransportError::Case::clientUpgradeRequired &&
        callbacks_.onClientUpgradeRequired) {
        callbacks_.onClientUpgradeRequired();
    }
}

// Tries the vault key, then the per-recipient keys, and last works out how to word the skip. Each
// path that answers none emits one event itself.
Task<std::optional<SyncSealingMaterial>> SyncOrchestrator::sealingMaterial() {
    std::optional<SymmetricKey> key;
    if (preconditions_.vaultKey) {
        std::optional<std::string> unavailable;
        try {
            auto read = preconditions_.vaultKey();
            key = co_await std::move(read);
        } catch (const std::exception& error) {
            unavailable = keyUnavailableReason(error);
        } catch (...) {
            logger_.debug("the travelling key's read failed with {}", {pub(currentExceptionTypeName())});
            unavailable = "The sync key couldn't be read. Velmora will try again.";
        }
        // Needed after a failed read as well: the key source may finish elsewhere, and the members
        // used below belong to the executor.
        co_await resumeOn(executor_);
        // A failed read ends the search. Going on to the other sources would hide a keyring
        // failure behind a skip or seal with different keys.
        if (unavailable) {
            // The event goes out at each failed attempt, the error line only when the reason
            // changes. Three attempts that fail alike give three events and one line; the next
            // good read logs one notice and forgets the reason.
            if (lastKeyUnavailableReason_ != unavailable) {
                logger_.error("sync skipped \u2014 the travelling key could not be read: {}", {pub(*unavailable)});
                lastKeyUnavailableReason_ = unavailable;
            }
            emit(SyncPhaseEvent::failed(*unavailable));
            // Said to clear up by itself: tried again on the cadence.
            lastAttemptBlocked_ = false;
            co_return std::nullopt;
        }
        if (lastKeyUnavailableReason_) {
            logger_.notice("sync key readable again");
            lastKeyUnavailableReason_.reset();
        }
    }
    if (key) co_return SyncSealingMaterial(std::move(*key));

    // Reached when the key source is unset or answered none. A backend with this source never gets
    // to the sign-in question: absent or empty recipient keys end here as disabled, with the
    // attempt still blocked.
    if (preconditions_.perRecipientKeys) {
        auto recipientsRead = preconditions_.perRecipientKeys();
        std::optional<SyncRecipientKeys> recipients = co_await std::move(recipientsRead);
        co_await resumeOn(executor_);
        if (recipients && !recipients->keysByPeer.empty()) co_return SyncSealingMaterial(std::move(*recipients));
        logger_.debug("sync skipped \u2014 no per-recipient sealing material");
        emit(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::disabled()));
        co_return std::nullopt;
    }

    // Asked just to choose between locked and not signed in; the pass is off either way.
    auto signedInCheck = preconditions_.isSignedIn();
    const bool signedIn = co_await std::move(signedInCheck);
    co_await resumeOn(executor_);
    logger_.debug("sync skipped \u2014 no vault key ({})", {pub(signedIn ? "locked" : "signed out")});
    emit(SyncPhaseEvent::skipped(signedIn ? SyncPhaseEvent::SkipReason::locked()
                                          : SyncPhaseEvent::SkipReason::notSignedIn()));
    co_return std::nullopt;
}

// Changes nothing and has to run on the executor. Checks go from strongest to weakest, blocked,
// then back-off, then item retry, and at most one field is filled.
SyncOrchestrator::NextAttempt SyncOrchestrator::nextAttemptNow() const {
    NextAttempt next;
    // While halted no pass runs at all (every resume starts its own pass); a pass
    // turned away for want of a key or a switch would be turned away again.
    if (scheduler_.haltedUntilResumed() || lastAttemptBlocked_) {
        next.blocked = true;
        return next;
    }
    // A date that was already due when the last attempt began had that attempt as
    // its chance: a back-off that ended before a pass was skipped for another
    // reason, or an item's retry that a pass could not clear (its clip is gone).
    // Timed again, each would bring a pass every 50 ms for ever.
    const auto stillAhead = [this](const std::optional<Date>& date) {
        // The date must be strictly later than the last attempt's start; before a first attempt
        // any date that is set counts. After an attempt at 10:01:00, a retry due at 10:00:30 is
        // dropped and one due at 10:01:10 is kept.
        return date && !(lastAttemptAt_ && !(*lastAttemptAt_ < *date));
    };
    // Only a date at which a pass may run counts: while backing off none before
    // the back-off ends. A back-off the last attempt's own failure drew counts even
    // when it has already ended (a draw of no delay).
    const auto pending = scheduler_.pendingRetryDate();
    const auto failedAt = scheduler_.lastFailure();
    // A failure at the very instant the attempt began still belongs to it. If attempt, failure and
    // back-off end all fall on 10:00:00, the date is reported although it is not ahead; after a
    // further attempt at 10:00:20 without a failed pass it is dropped.
    const bool failedInLastAttempt = failedAt && lastAttemptAt_ && !(*failedAt < *lastAttemptAt_);
    if (pending && (failedInLastAttempt || stillAhead(pending))) {
        next.backoffUntil = pending;
        return next;
    }
    const auto itemRetry = retryLedger_ ? retryLedger_->earliestRetryDate() : std::nullopt;
    if (stillAhead(itemRetry)) next.itemRetry = itemRetry;
    return next;
}

Task<SyncOrchestrator::NextAttempt> SyncOrchestrator::nextAttempt() {
    co_await resumeOn(executor_);
    co_return nextAttemptNow();
}

Task<std::optional<Date>> SyncOrchestrator::nextScheduledRetryDate() {
    co_await resumeOn(executor_);
    // A blocked attempt leaves both dates empty, so it answers none without a check of its own.
    const NextAttempt next = nextAttemptNow();
    if (next.backoffUntil) co_return next.backoffUntil;
    co_return next.itemRetry;
}

Task<void> SyncOrchestrator::resumeAfterHalt() {
    co_await resumeOn(executor_);
    resumeScheduler();
}

Task<void> SyncOrchestrator::resumeAfterSpaceFreed() {
    co_await resumeOn(executor_);
    // A success, a resume or a failure of another kind clears this flag, so freed space cannot
    // lift a halt with another cause.
    if (!haltedOnStorageQuota_) co_return;
    resumeScheduler();
}

Task<void> SyncOrchestrator::resumeAfterRemoteChange() {
    co_await resumeOn(executor_);
    // With no back-off there is nothing to end, so repeated remote changes do not fill the log.
    if (scheduler_.haltedUntilResumed() || !scheduler_.backoffUntil()) co_return;
    logger_.notice("sync back-off ended \u2014 the remote changed");
    scheduler_.resume();
}

Task<bool> SyncOrchestrator::resumeAfterAuthentication() {
    co_await resumeOn(executor_);
    // The flag alone is not enough: recordFailedPass sets it from the kind of error, whether or
    // not the scheduler halted. Both must hold for the answer to be true.
    if (!haltedOnAuthentication_ || !scheduler_.haltedUntilResumed()) co_return false;
    logger_.notice("sync resumed after signing in again");
    resumeScheduler();
    co_return true;
}

std::string SyncOrchestrator::keyUnavailableReason(const std::exception& error) {
    const auto* keychainError = dynamic_cast<const KeychainError*>(&error);
    if (!keychainError) return "The sync key couldn't be read. Velmora will try again.";
    // There is no default label, so a compiler that checks enum switches can point out a new code.
    // The return after the switch serves values outside the list.
    switch (keychainError->code()) {
    case KeychainError::Code::storeFailed:
        return "The desktop keyring couldn't save the sync key. Velmora will try again.";
    case KeychainError::Code::retrieveFailed:
    case KeychainError::Code::deleteFailed:
    case KeychainError::Code::authenticationFailed:
    case KeychainError::Code::authenticationDeferred:
    case KeychainError::Code::invalidData:
    case KeychainError::Code::secureEnclaveNotAvailable:
        return "The desktop keyring couldn't be read. Velmora will try again.";
    }
    return "The sync key couldn't be read. Velmora will try again.";
}

bool SyncOrchestrator::isAuthenticationFailure(const std::exception& error) {
    const auto* transportError = dynamic_cast<const SyncTransportError*>(&error);
    if (!transportError) return false;
    switch (transportError->errorCase()) {
    case SyncTransportError::Case::authenticationFailed:
        return true;
    case SyncTransportError::Case::rejected:
        // Other rejections do not count: a 403 answers false, so a new sign-in does not lift a
        // halt it caused.
        return transportError->statusCode() == 401;
    default:
        return false;
    }
}

} // namespace velmora
