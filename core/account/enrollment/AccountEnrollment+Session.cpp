#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/PendingDeletionObservation.hpp"
#include "core/account/unavailable/BiometricVaultKeyStore.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

using CancelOutcome = ScheduledDeletionCancelOutcome;

// A failure of the token, the challenge or the submission: the ones that mean this computer's
// session is no longer good give sessionExpired, everything else serverUnavailable.
CancelOutcome cancelOutcomeOfFailure(const std::exception_ptr& error, bool capabilityCountsAsExpired,
                                     bool unauthorizedCountsAsExpired) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& failure) {
        using Code = AccountAuthError::Code;
        switch (failure.code()) {
        case Code::notSignedIn:
        case Code::sessionRevoked: return CancelOutcome::sessionExpired;
        case Code::accountCapabilityDisabled:
            return capabilityCountsAsExpired ? CancelOutcome::sessionExpired : CancelOutcome::serverUnavailable;
        default: return CancelOutcome::serverUnavailable;
        }
    } catch (const AccountProfileError& failure) {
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
    case Wire::challengeInvalid: return CancelOutcome::tryAgain;
    case Wire::sessionNotLive:
    case Wire::unauthorized: return CancelOutcome::sessionExpired;
    case Wire::keyChanged:
    case Wire::commitmentMissing:
    case Wire::proofRefused: return CancelOutcome::cannotCancelOnThisMac;
    case Wire::serverUnavailable: return CancelOutcome::serverUnavailable;
    }
    return CancelOutcome::serverUnavailable;
}

const Logger& biometricRemovalLogger() {
    static const Logger logger("AccountEnrollment");
    return logger;
}

} // namespace

// --- session, tokens and the vault key ---

Task<bool> AccountEnrollment::isUnlocked() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->vaultKey();
    const std::optional<SymmetricKey> key = co_await std::move(reading);
    co_return key.has_value();
}

Task<std::optional<SymmetricKey>> AccountEnrollment::currentVaultKey() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->vaultKey();
    co_return co_await std::move(reading);
}

Task<bool> AccountEnrollment::isSignedIn() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->isSignedIn();
    co_return co_await std::move(reading);
}

Task<std::optional<std::string>> AccountEnrollment::signedInEmail() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->currentEmail();
    co_return co_await std::move(reading);
}

Task<std::optional<std::string>> AccountEnrollment::signedInAccountID() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->currentUserID();
    co_return co_await std::move(reading);
}

Task<bool> AccountEnrollment::storedSessionUnreadable() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->storedSessionUnreadable();
    co_return co_await std::move(reading);
}

Task<std::string> AccountEnrollment::currentAccessToken(bool forceRefresh) {
    co_await resumeOn(queue_);
    auto fetching = deps_.sessions->currentAccessToken(forceRefresh);
    co_return co_await std::move(fetching);
}

Task<std::string> AccountEnrollment::currentAccessToken(bool forceRefresh, std::string expectedUserID) {
    co_await resumeOn(queue_);
    auto fetching = deps_.sessions->currentAccessToken(forceRefresh, std::move(expectedUserID));
    co_return co_await std::move(fetching);
}

Task<std::optional<SessionEndedNotice>> AccountEnrollment::sessionEndedNotice() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return std::nullopt;
    auto reading = deps_.sessions->sessionEndedNotice();
    co_return co_await std::move(reading);
}

Task<void> AccountEnrollment::dismissSessionEndedNotice() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return;
    auto clearing = deps_.sessions->clearSessionEndedNotice();
    co_await std::move(clearing);
}

ObservationToken AccountEnrollment::observeSessionEnds(std::function<void()> onEnd) {
    if (!capabilityEnabled_) return ObservationToken{};
    return deps_.sessions->observeSessionEnds(std::move(onEnd));
}

Task<std::optional<AccountVaultKeyBinding>> AccountEnrollment::currentVaultKeyBinding() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->vaultKeyBinding();
    co_return co_await std::move(reading);
}

Task<void> AccountEnrollment::lock(bool keepingStoredCopy) {
    co_await resumeOn(queue_);
    auto dropping = deps_.sessions->dropVaultKey(keepingStoredCopy);
    (void)co_await std::move(dropping);
    co_await resumeOn(queue_);
    notifications().post(AccountSessionManager::vaultDidLock);
}

std::string AccountEnrollment::currentDeviceID() const {
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    return Text::lowercased(deps_.deviceIdentity->deviceID());
}

// --- sign-out and deletion ---

std::exception_ptr AccountEnrollment::removeBiometricUnlock(const std::shared_ptr<BiometricVaultKeyStoring>& cache,
                                                            const std::string& userID) {
    if (!cache) return nullptr;
    std::exception_ptr first;
    try {
        cache->clear(userID);
    } catch (const std::exception& error) {
        first = std::current_exception();
        biometricRemovalLogger().error("Biometric key entry could not be removed: {}",
                                     {pub(std::string(error.what()))});
    }
    try {
        cache->clearOptIn(userID);
    } catch (const std::exception& error) {
        if (!first) first = std::current_exception();
        biometricRemovalLogger().error("Biometric unlock opt-in could not be removed: {}",
                                     {pub(std::string(error.what()))});
    }
    return first;
}

Task<void> AccountEnrollment::signOut() {
    co_await resumeOn(queue_);
    // 1-5 take effect whatever the service answers afterwards.
    pendingCommitmentRecord_->cancel();
    pendingDeviceRegistration_->cancel();
    if (deps_.pendingDeletionStore) {
        deps_.pendingDeletionStore->clearAll();
    } else {
        logger_.error("Sign-out: no pending-deletion record to clear");
    }
    auto dropping = deps_.sessions->dropVaultKey(false);
    (void)co_await std::move(dropping);
    co_await resumeOn(queue_);
    notifications().post(AccountSessionManager::vaultDidLock);
    auto reading = deps_.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(reading);
    co_await resumeOn(queue_);
    if (userID && deps_.biometricCache) (void)removeBiometricUnlock(deps_.biometricCache, *userID);
    auto signingOut = deps_.sessions->signOut();
    co_await std::move(signingOut);
}

Task<void> AccountEnrollment::deleteAccount() {
    co_await resumeOn(queue_);
    auto reading = deps_.sessions->currentEmail();
    const std::optional<std::string> email = co_await std::move(reading);
    // A failure passes through before anything local is touched.
    auto deleting = deps_.sessions->deleteAccount();
    co_await std::move(deleting);
    co_await resumeOn(queue_);
    finishLocalDeleteCleanup(email);
}

Task<std::string> AccountEnrollment::startPasswordlessDeleteAccount() {
    co_await resumeOn(queue_);
    auto preparing = preparePasswordlessProof();
    const std::string userID = co_await std::move(preparing);
    auto starting = deps_.sessions->startPasswordlessDeleteAccount(userID);
    co_return co_await std::move(starting);
}

Task<void> AccountEnrollment::deletePasswordlessAccount(std::string challengeID, std::string code) {
    co_await resumeOn(queue_);
    auto identifying = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    auto deleting = deps_.sessions->deletePasswordlessAccount(std::move(challengeID), std::move(code), identity.userID);
    co_await std::move(deleting);
    co_await resumeOn(queue_);
    finishLocalDeleteCleanup(identity.email);
}

void AccountEnrollment::finishLocalDeleteCleanup(const std::optional<std::string>& email) {
    if (deps_.pendingDeletionStore) {
        deps_.pendingDeletionStore->clearAll();
    } else {
        logger_.error("Account deleted: no pending-deletion record to clear");
    }
    if (email) secretKeyCustody_->forgetSecretKey(*email);
}

// --- the scheduled deletion ---

Task<std::optional<Date>> AccountEnrollment::pendingDeletionState() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return std::nullopt;
    auto reading = deps_.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(reading);
    co_await resumeOn(queue_);
    if (!userID || !deps_.pendingDeletionStore) co_return std::nullopt;
    co_return deps_.pendingDeletionStore->scheduledDeletionDate(*userID);
}

Task<ScheduledDeletionCancelOutcome> AccountEnrollment::cancelScheduledDeletion() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return CancelOutcome::serverUnavailable;
    // The account is fixed here; every later step asks for it by id.
    auto readingUser = deps_.sessions->currentUserID();
    const std::optional<std::string> signedIn = co_await std::move(readingUser);
    co_await resumeOn(queue_);
    if (!signedIn) co_return CancelOutcome::sessionExpired;
    const std::string userID = *signedIn;
    const std::shared_ptr<PendingAccountDeletionStore> record = deps_.pendingDeletionStore;
    auto recordFor = [&record, &userID](const PendingDeletionObservation& observation) {
        if (record) record->record(observation, userID);
    };

    auto checkingKey = deps_.sessions->holdsVaultKey(userID);
    const bool holdsKey = co_await std::move(checkingKey);
    co_await resumeOn(queue_);
    if (!holdsKey) co_return CancelOutcome::vaultLocked;

    std::string token;
    std::exception_ptr failure;
    try {
        auto fetching = deps_.sessions->currentAccessToken(false, userID);
        token = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (failure) co_return cancelOutcomeOfFailure(failure, true, false);

    DeletionCancelChallengeReply reply;
    try {
        auto requesting = deps_.profiles->requestDeletionCancelChallenge(token);
        reply = co_await std::move(requesting);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (failure) co_return cancelOutcomeOfFailure(failure, false, true);

    using Reply = DeletionCancelChallengeReply::Kind;
    switch (reply.kind) {
    case Reply::noProfile:
    case Reply::noCommitment: co_return CancelOutcome::cannotCancelOnThisMac;
    case Reply::notScheduled: recordFor(PendingDeletionObservation::none()); co_return CancelOutcome::notScheduled;
    case Reply::issued: break;
    }
    if (!reply.challenge) co_return CancelOutcome::serverUnavailable;
    const DeletionCancelChallenge challenge = *reply.challenge;
    // The service's date is what the banner and the settings show from now on.
    if (challenge.pendingDeletionAt) recordFor(PendingDeletionObservation::scheduled(*challenge.pendingDeletionAt));

    std::optional<Bytes> signature;
    try {
        auto signing = deps_.sessions->signDeletionCancel(challenge, userID, token);
        signature = co_await std::move(signing);
    } catch (const ICloudKeyBackupSettingError& error) {
        if (error.code() == ICloudKeyBackupSettingError::Code::vaultLocked) co_return CancelOutcome::vaultLocked;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (failure) co_return cancelOutcomeOfFailure(failure, false, false);
    if (!signature) {
        // The key held here is not the one the account committed to.
        auto noting = noteConflict(userID, deps_.commitmentLedger, deps_.sessions);
        co_await std::move(noting);
        co_return CancelOutcome::cannotCancelOnThisMac;
    }

    ScheduledDeletionCancelWireOutcome wire = ScheduledDeletionCancelWireOutcome::serverUnavailable;
    try {
        auto submitting = deps_.profiles->submitScheduledDeletionCancel(challenge.challengeID, *signature, token);
        wire = co_await std::move(submitting);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (failure) co_return cancelOutcomeOfFailure(failure, false, true);

    const CancelOutcome outcome = cancelOutcomeOfWire(wire);
    if (outcome == CancelOutcome::cancelled && record) record->recordCancelled(userID);
    if (outcome == CancelOutcome::notScheduled) recordFor(PendingDeletionObservation::none());
    co_return outcome;
}

} // namespace velmora
