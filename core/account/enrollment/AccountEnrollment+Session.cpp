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

} // namespace velmora
