/*
 * Restores, erases and biometrically unlocks the vault key of the signed-in account. Enabling
 * copies the key held by the session into an envelope with a check value and a time; unlocking
 * reads that envelope back, tests its age and content, and hands the key over. A per-user opt-in
 * marker is kept beside the cached entry, so consent can outlast the entry and allow a later
 * refresh. Since the session can change during any co_await, it is read again afterwards before it
 * is relied on.
 */
#include "core/account/keys/AccountVaultKeyCustody.hpp"

#include "core/account/AccountAuthError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/Text.hpp"

#include <cmath>
#include <exception>
#include <utility>

namespace velmora {

namespace {

const Logger& vaultKeyCustodyLogger() {
    static const Logger logger("AccountEnrollment");
    return logger;
}

} // namespace

// The collaborators noted here may be absent, and each message says what is lost without them.
// deps_.sessions is not among them: the methods call through it without a check, so it has to be
// supplied.
AccountVaultKeyCustody::AccountVaultKeyCustody(Dependencies dependencies) : deps_(std::move(dependencies)) {
    MissingCollaborators missing;
    missing.note(deps_.biometricCache != nullptr, "biometric store", "biometric unlock is not available");
    missing.note(deps_.secretKeys != nullptr, "Secret Key rules", "no Secret Key copy after an unlock");
    missing.note(static_cast<bool>(deps_.holdVaultKey), "vault-key hand-over", "biometric unlock is refused");
    missing.note(static_cast<bool>(deps_.scheduleDeviceRegistration), "device registration",
                 "not scheduled after a biometric unlock");
    missing.note(deps_.commitmentLedger != nullptr, "commitment ledger", "no confirmations to clear on erase");
    missing.report(vaultKeyCustodyLogger(), "AccountVaultKeyCustody");
}

// Stamps envelopes when they are stored and measures their age at unlock, so both must go through
// this one clock for the age limit to hold.
Date AccountVaultKeyCustody::now() const {
    return deps_.clock ? Date::fromTimePoint(deps_.clock->wallNow()) : Date::now();
}

std::optional<std::string> AccountVaultKeyCustody::signedInUserID() {
    const auto session = deps_.sessions->session();
    if (!session) return std::nullopt;
    return session->userID;
}

// --- the copy kept on this computer ----------------------------------------------------

Task<PersistedVaultKeyRestore> AccountVaultKeyCustody::restoreVaultKeyOnThisMac() {
    using Kind = PersistedVaultKeyRestore::Kind;
    if (!deps_.capabilityEnabled) co_return PersistedVaultKeyRestore{Kind::accountsDisabled, {}};
    if (deps_.startsLocked) co_return PersistedVaultKeyRestore{Kind::skippedByLaunchOption, {}};
    auto restoring = deps_.sessions->restorePersistedVaultKey(deps_.commitments);
    const PersistedVaultKeyRestore outcome = co_await std::move(restoring);
    // Asked again: other work may have run while the session restored.
    const auto session = deps_.sessions->session();
    // The key is copied only if the restore really left a vault key for the session's user. An
    // address made of blanks counts as none, but a usable one is passed on untrimmed.
    if (session && deps_.sessions->vaultKey(session->userID) && session->email &&
        !Text::trimmingSpacesAndNewlines(*session->email).empty() && deps_.secretKeys) {
        auto syncing = deps_.secretKeys->syncCurrentSecretKeyToICloudIfAllowed(*session->email);
        co_await std::move(syncing);
    }
    co_return outcome;
}

// The ledgers are cleared only after the erasure has finished; if it throws, both keep their
// records.
Task<void> AccountVaultKeyCustody::eraseStoredVaultKeyCopies() {
    auto erasing = deps_.sessions->eraseStoredVaultKeys();
    co_await std::move(erasing);
    if (deps_.setupOfferLedger) deps_.setupOfferLedger->clearAll();
    if (deps_.commitmentLedger) deps_.commitmentLedger->clearConfirmations();
}

Task<StoredVaultKeyErasureImpact> AccountVaultKeyCustody::vaultKeyErasureImpact() {
    auto asking = deps_.sessions->vaultKeyErasureImpact();
    const StoredVaultKeyErasureImpact impact = co_await std::move(asking);
    co_return impact;
}

// --- biometric unlock ------------------------------------------------------------------

bool AccountVaultKeyCustody::biometryAvailable() const {
    return deps_.biometricCache && deps_.biometricCache->biometryAvailable();
}

// Either the marker or the entry counts as enabled, whereas biometricUnlockReady needs the entry.
// With a marker but no entry, this returns true and biometricUnlockReady returns false.
bool AccountVaultKeyCustody::biometricUnlockEnabled() {
    if (!deps_.capabilityEnabled || !deps_.biometricCache) return false;
    const auto userID = signedInUserID();
    return userID && (deps_.biometricCache->hasOptIn(*userID) || deps_.biometricCache->hasEntry(*userID));
}

bool AccountVaultKeyCustody::biometricUnlockReady() {
    if (!deps_.capabilityEnabled || !deps_.biometricCache) return false;
    const auto userID = signedInUserID();
    return userID && deps_.biometricCache->hasEntry(*userID);
}

// Without a ledger the answer is false, because there would be no record to stop the offer from
// being repeated.
bool AccountVaultKeyCustody::shouldOfferBiometricSetup() {
    if (!deps_.capabilityEnabled || !deps_.biometricCache || !deps_.setupOfferLedger) return false;
    const auto userID = signedInUserID();
    if (!userID) return false;
    return BiometricSetupOfferPolicy::shouldOffer(deps_.biometricCache->biometryAvailable(),
                                                  deps_.biometricCache->hasOptIn(*userID),
                                                  deps_.setupOfferLedger->wasOffered(*userID));
}

void AccountVaultKeyCustody::recordBiometricSetupOffered() {
    const auto userID = signedInUserID();
    if (userID && deps_.setupOfferLedger) deps_.setupOfferLedger->recordOffered(*userID);
}

Task<void> AccountVaultKeyCustody::enableBiometricUnlock() {
    auto enabling = enableBiometricUnlock(std::nullopt, false);
    co_await std::move(enabling);
}

// Serves two callers: the user switching the feature on (no expected user, biometric check shown)
// and refreshBiometricWindow (a fixed user, no check shown, existing consent required). A session
// of another user than the expected one is reported as notSignedIn.
Task<void> AccountVaultKeyCustody::enableBiometricUnlock(std::optional<std::string> expectedUserID,
                                                         bool requireStandingConsent) {
    if (!deps_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    const auto cache = deps_.biometricCache;
    if (!cache || !cache->biometryAvailable()) throw BiometricUnlockError::unavailable();
    const auto session = deps_.sessions->session();
    if (!session || (expectedUserID && *expectedUserID != session->userID)) throw AccountAuthError::notSignedIn();
    const std::string userID = session->userID;
    // Tested before the biometric sheet, so the user is not asked to confirm something that cannot
    // succeed.
    if (!deps_.sessions->vaultKey(userID)) throw AccountAuthError::notSignedIn();

    if (!requireStandingConsent) {
        auto verifying = cache->verifyBiometry(enableBiometricReason);
        co_await std::move(verifying);
    }
    // The sheet may have stayed up a long time: the account may be locked or switched now.
    const auto again = deps_.sessions->session();
    if (!again || again->userID != userID) throw AccountAuthError::notSignedIn();
    const auto key = deps_.sessions->vaultKey(userID);
    if (!key) throw AccountAuthError::notSignedIn();
    // A renewal without a marker or entry ends quietly and stores nothing, so a refresh cannot
    // switch the feature on by itself.
    if (requireStandingConsent && !cache->hasEntry(userID) && !cache->hasOptIn(userID)) co_return;

    BiometricVaultKeyEnvelope envelope;
    // The key copy and its check value are taken from the same bytes inside the callback, so the
    // envelope does not hold on to the borrowed span.
    key->withUnsafeBytes([&](std::span<const std::uint8_t> bytes) {
        envelope.key = SecureBytes(bytes);
        envelope.check = BiometricVaultKeyEnvelope::checkValue(bytes);
    });
    envelope.storedAt = now();

    // Read before storeOptIn, which would otherwise make it true every time. The marker goes in
    // before the entry, so if the marker cannot be written no entry is stored.
    const bool hadMarker = cache->hasOptIn(userID);
    cache->storeOptIn(userID);
    try {
        cache->store(envelope, userID);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Only a marker that this call introduced is taken back. A failed first setup clears it; a
        // failed renewal, or a setup where the marker already existed, leaves the earlier consent
        // standing.
        if (!requireStandingConsent && !hadMarker) {
            try {
                cache->clearOptIn(userID);
            } catch (...) {
                vaultKeyCustodyLogger().error("Touch ID opt-in could not be rolled back: {}",
                                              {pub(exceptionDescription(std::current_exception()))});
            }
        }
        // The caller gets the failure of the store, even when the rollback failed as well.
        std::rethrow_exception(failure);
    }
}

// Failures while renewing are logged and kept for takeBiometricRefreshFailure instead of being
// thrown. The reset at the start keeps an older failure from being reported after a later refresh
// that went well.
Task<void> AccountVaultKeyCustody::refreshBiometricWindow(std::string expectedUserID) {
    biometricRefreshFailure_.reset();
    const auto cache = deps_.biometricCache;
    if (!deps_.capabilityEnabled || !cache) co_return;
    // A marker alone is worth renewing only while biometry is available. An existing entry goes
    // ahead regardless, so with biometry unavailable the renewal throws and is recorded as a
    // failure.
    if (!cache->hasEntry(expectedUserID) && !(cache->hasOptIn(expectedUserID) && cache->biometryAvailable())) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto renewing = enableBiometricUnlock(expectedUserID, true);
        co_await std::move(renewing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    const std::string reason = exceptionDescription(failure);
    biometricRefreshFailure_ = reason;
    vaultKeyCustodyLogger().error("Touch ID window refresh failed; the cached entry is unchanged: {}", {pub(reason)});
}

// Hands the failure out once: a second call returns none until another refresh fails.
std::optional<std::string> AccountVaultKeyCustody::takeBiometricRefreshFailure() {
    return std::exchange(biometricRefreshFailure_, std::nullopt);
}

// Each removal has its own try block, so a failure to remove the entry does not keep the marker
// from being removed or the result from being confirmed.
void AccountVaultKeyCustody::disableBiometricUnlock() {
    const auto cache = deps_.biometricCache;
    const auto userID = signedInUserID();
    if (!cache || !userID) return;
    try {
        cache->clear(*userID);
    } catch (const std::exception& error) {
        vaultKeyCustodyLogger().error("Touch ID key entry could not be removed: {}", {pub(std::string(error.what()))});
    }
    try {
        cache->clearOptIn(*userID);
    } catch (const std::exception& error) {
        vaultKeyCustodyLogger().error("Touch ID opt-in could not be removed: {}", {pub(std::string(error.what()))});
    }
    // The confirmation, not the removal, decides the outcome.
    try {
        cache->confirmRemoved(*userID);
    } catch (const std::exception& error) {
        vaultKeyCustodyLogger().error("Touch ID could not be confirmed off: {}", {pub(std::string(error.what()))});
        throw;
    }
}

Task<void> AccountVaultKeyCustody::unlockWithBiometrics(std::string prompt) {
    if (!deps_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    const auto cache = deps_.biometricCache;
    if (!cache) throw BiometricUnlockError::unavailable();
    const auto userID = signedInUserID();
    if (!userID) throw AccountAuthError::notSignedIn();

    // An entry without a marker gets one before the retrieval, because the entry may be cleared
    // below and refreshBiometricWindow then needs the marker to store a new one.
    if (cache->hasEntry(*userID) && !cache->hasOptIn(*userID)) {
        try {
            cache->storeOptIn(*userID);
        } catch (const std::exception&) {
            // Re-arming the marker is best effort.
        }
    }
    const BiometricVaultKeyEnvelope envelope = cache->retrieve(*userID, prompt);
    // An age exactly equal to the limit still passes. The age is tested before the content, so an
    // entry that is both old and damaged is reported as expired.
    const double age = now().timeIntervalSince(envelope.storedAt);
    // An age that cannot be compared counts as too old; one in the future is accepted.
    if (!(age <= biometricCacheMaxAge)) {
        // A failed removal is ignored so that the caller still learns the real reason, expiry.
        try {
            cache->clear(*userID);
        } catch (const std::exception&) {
        }
        throw BiometricUnlockError::expired();
    }
    // The key must be 32 bytes long and agree with the check value stored beside it; otherwise the
    // entry is dropped and nothing is handed over.
    if (envelope.key.size() != 32 || !envelope.checkValueMatches()) {
        try {
            cache->clear(*userID);
        } catch (const std::exception&) {
        }
        throw BiometricUnlockError::unavailable();
    }
    if (!deps_.holdVaultKey) throw AccountAuthError::notSignedIn();
    // The hand-over must finish first: if it throws, no device registration is scheduled and no
    // Secret Key is copied.
    auto holding = deps_.holdVaultKey(SymmetricKey(envelope.key), *userID);
    co_await std::move(holding);
    if (deps_.scheduleDeviceRegistration) deps_.scheduleDeviceRegistration(*userID);
    // Read again because the account may have changed during the hand-over; the copy is made only
    // if the same user is still signed in.
    const auto session = deps_.sessions->session();
    if (session && session->userID == *userID && session->email &&
        !Text::trimmingSpacesAndNewlines(*session->email).empty() && deps_.secretKeys) {
        auto syncing = deps_.secretKeys->syncCurrentSecretKeyToICloudIfAllowed(*session->email);
        co_await std::move(syncing);
    }
}

} // namespace velmora
