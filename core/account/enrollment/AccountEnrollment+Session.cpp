/*
 * Answers questions about the account session and takes it apart again on lock and sign-out. The
 * queries hop onto the shared queue, ask the session manager and pass its answer on, so no session
 * state is kept here. Locking drops the vault key and then announces it, while the session stays.
 * Sign-out goes further: it stops background work, clears the local records, drops the key and the
 * biometric entries, and leaves the session manager's own sign-out for last.
 */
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

// Built on first use and then shared; C++ makes the initialisation of a function-local static
// thread-safe.
const Logger& biometricRemovalLogger() {
    static const Logger logger("AccountEnrollment");
    return logger;
}

} // namespace

// --- session, tokens and the vault key ---

Task<bool> AccountEnrollment::isUnlocked() {
    co_await resumeOn(context_.queue);
    auto reading = context_.deps.sessions->vaultKey();
    const std::optional<SymmetricKey> key = co_await std::move(reading);
    // Only the presence of a key is answered; the key read for the test goes away with this
    // coroutine.
    co_return key.has_value();
}

Task<std::optional<SymmetricKey>> AccountEnrollment::currentVaultKey() {
    co_await resumeOn(context_.queue);
    auto reading = context_.deps.sessions->vaultKey();
    co_return co_await std::move(reading);
}

Task<bool> AccountEnrollment::isSignedIn() {
    co_await resumeOn(context_.queue);
    auto reading = context_.deps.sessions->isSignedIn();
    co_return co_await std::move(reading);
}

Task<std::optional<std::string>> AccountEnrollment::signedInEmail() {
    co_await resumeOn(context_.queue);
    auto reading = context_.deps.sessions->currentEmail();
    co_return co_await std::move(reading);
}

Task<std::optional<std::string>> AccountEnrollment::signedInAccountID() {
    co_await resumeOn(context_.queue);
    auto reading = context_.deps.sessions->currentUserID();
    co_return co_await std::move(reading);
}

Task<bool> AccountEnrollment::storedSessionUnreadable() {
    co_await resumeOn(context_.queue);
    auto reading = context_.deps.sessions->storedSessionUnreadable();
    co_return co_await std::move(reading);
}

Task<std::string> AccountEnrollment::currentAccessToken(bool forceRefresh) {
    co_await resumeOn(context_.queue);
    auto fetching = context_.deps.sessions->currentAccessToken(forceRefresh);
    co_return co_await std::move(fetching);
}

// Lets a caller name the account it is working for. The unlock code reads the identity first and
// passes that user id here, because the session could change between the two awaits.
Task<std::string> AccountEnrollment::currentAccessToken(bool forceRefresh, std::string expectedUserID) {
    co_await resumeOn(context_.queue);
    auto fetching = context_.deps.sessions->currentAccessToken(forceRefresh, std::move(expectedUserID));
    co_return co_await std::move(fetching);
}

Task<std::optional<SessionEndedNotice>> AccountEnrollment::sessionEndedNotice() {
    co_await resumeOn(context_.queue);
    // With the capability off, the answer is the same as having no notice, and the session manager
    // is not asked.
    if (!context_.capabilityEnabled) co_return std::nullopt;
    auto reading = context_.deps.sessions->sessionEndedNotice();
    co_return co_await std::move(reading);
}

Task<void> AccountEnrollment::dismissSessionEndedNotice() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) co_return;
    auto clearing = context_.deps.sessions->clearSessionEndedNotice();
    co_await std::move(clearing);
}

ObservationToken AccountEnrollment::observeSessionEnds(std::function<void()> onEnd) {
    // This is not a coroutine, so it registers on the caller's thread without a hop to the queue.
    // With the capability off, onEnd is dropped unregistered and the caller gets a
    // default-constructed token.
    if (!context_.capabilityEnabled) return ObservationToken{};
    return context_.deps.sessions->observeSessionEnds(std::move(onEnd));
}

Task<std::optional<AccountVaultKeyBinding>> AccountEnrollment::currentVaultKeyBinding() {
    co_await resumeOn(context_.queue);
    auto reading = context_.deps.sessions->vaultKeyBinding();
    co_return co_await std::move(reading);
}

Task<void> AccountEnrollment::lock(bool keepingStoredCopy) {
    co_await resumeOn(context_.queue);
    auto dropping = context_.deps.sessions->dropVaultKey(keepingStoredCopy);
    (void)co_await std::move(dropping);
    // The await may resume elsewhere, hence the hop back before posting. Observers hear of the
    // lock only once the key has been dropped; if dropping throws, nothing is posted.
    co_await resumeOn(context_.queue);
    context_.notifications().post(AccountSessionManager::vaultDidLock);
}

std::string AccountEnrollment::currentDeviceID() const {
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    // Lower-casing gives one spelling for comparisons: an id of "AB-1" is returned as "ab-1".
    return Text::lowercased(context_.deps.deviceIdentity->deviceID());
}

// --- sign-out and deletion ---

std::exception_ptr AccountEnrollment::removeBiometricUnlock(const std::shared_ptr<BiometricVaultKeyStoring>& cache,
                                                            const std::string& userID) {
    if (!cache) return nullptr;
    // The key entry and the opt-in are removed in separate try blocks, so a failure of the first
    // does not leave the second in place. When both fail, each is logged but only the first error
    // is returned; a null result means neither failed.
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
    co_await resumeOn(context_.queue);
    // 1-5 take effect whatever the service answers afterwards.
    context_.pendingCommitmentRecord->cancel();
    context_.pendingDeviceRegistration->cancel();
    if (context_.deps.pendingDeletionStore) {
        context_.deps.pendingDeletionStore->clearAll();
    } else {
        // A missing store is logged rather than thrown, so that the remaining sign-out steps still
        // run.
        context_.logger.error("Sign-out: no pending-deletion record to clear");
    }
    auto dropping = context_.deps.sessions->dropVaultKey(false);
    (void)co_await std::move(dropping);
    co_await resumeOn(context_.queue);
    context_.notifications().post(AccountSessionManager::vaultDidLock);
    // The user id has to be read before the session manager signs out, because the biometric
    // entries are filed under it.
    auto reading = context_.deps.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(reading);
    co_await resumeOn(context_.queue);
    // The returned error is ignored on purpose: it has already been logged, and a leftover entry
    // must not stop the sign-out.
    if (userID && context_.deps.biometricCache) (void)removeBiometricUnlock(context_.deps.biometricCache, *userID);
    // This comes last because it may throw. The caller then sees the error with the local steps
    // already done, which is what the clean-up of a cancelled sign-in counts on.
    auto signingOut = context_.deps.sessions->signOut();
    co_await std::move(signingOut);
}

} // namespace velmora
