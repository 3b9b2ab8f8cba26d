/*
 * Opens the vault of an account that is already signed in, and reports what kind of vault it has.
 * Unlocking fetches the profile for the current session, derives keys to suit the profile's
 * version, unwraps the vault key and hands it over to be held. A failure up to that point is
 * traced and thrown, with the session left alone. Afterwards the commitment is recorded, the
 * Secret Key kept or synced, and the device registration and biometric window brought up to date.
 */
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Where the Secret Key of an unlock came from; decides how it is kept afterwards.
enum class UnlockSecretKeySource { typed, stored, savedCopy };

} // namespace

bool AccountEnrollment::sameKey(const SymmetricKey& a, const SymmetricKey& b) {
    return a.withUnsafeBytes([&](std::span<const std::uint8_t> left) {
        return b.withUnsafeBytes([&](std::span<const std::uint8_t> right) {
            // The sizes must be compared first, because this form of std::equal reads as many
            // bytes on the right as there are on the left. A 32-byte and a 16-byte key differ
            // without a byte being read.
            return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
        });
    });
}

Task<AccountVaultState> AccountEnrollment::vaultState() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = deps_.sessions->currentIdentity();
    const std::optional<AccountCustodySession> session = co_await std::move(reading);
    co_await resumeOn(queue_);
    if (!session) throw AccountAuthError::notSignedIn();
    // The token is requested for the user id just read, so that it belongs to the same account as
    // the profile fetched with it.
    auto fetchingToken = deps_.sessions->currentAccessToken(false, session->userID);
    const std::string token = co_await std::move(fetchingToken);
    co_await resumeOn(queue_);
    auto fetching = deps_.profiles->fetch(session->userID, token);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);
    // A missing profile is a normal answer here, whereas unlock treats it as an error. Being
    // signed out throws in both.
    if (!profile) co_return AccountVaultState::none;
    co_return profile->isPasswordless() ? AccountVaultState::passwordless : AccountVaultState::password;
}

Task<AccountEnrollment::UnlockOutcome> AccountEnrollment::unlock(std::string email, std::string masterPassword,
                                                                 std::optional<std::string> secretKey) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    AccountAuthFlowTrace trace(AccountAuthFlow::unlock, selectedTracer());
    trace.beginStage(AccountAuthStage::bootstrap);

    // Also stands for a version-1 unlock and for a pending key. In these cases nothing new is kept
    // afterwards, only synced.
    UnlockSecretKeySource source = UnlockSecretKeySource::stored;
    std::optional<std::string> typed;
    std::optional<std::string> savedCopy;
    std::string userID;
    std::string accessToken;
    std::optional<AccountProfile> profile;
    std::optional<SymmetricKey> vaultKey;
    std::exception_ptr failure;
    try {
        auto reading = deps_.sessions->currentIdentity();
        const std::optional<AccountCustodySession> session = co_await std::move(reading);
        co_await resumeOn(queue_);
        if (!session) throw AccountAuthError::notSignedIn();
        userID = session->userID;
        auto fetchingToken = deps_.sessions->currentAccessToken(false, userID);
        accessToken = co_await std::move(fetchingToken);
        co_await resumeOn(queue_);
        auto fetching = deps_.profiles->fetch(userID, accessToken);
        profile = co_await std::move(fetching);
        co_await resumeOn(queue_);
        if (!profile) throw AccountCryptoError(AccountCryptoError::Code::noVaultEnrolled);
        if (!profile->protectedVaultKey) throw AccountCryptoError(AccountCryptoError::Code::passwordNotEnrolled);

        trace.beginStage(AccountAuthStage::kdfUnwrap);
        // A blank entry is ignored, so an empty input field falls back to the stored keys instead
        // of failing to parse.
        if (secretKey && !Text::trimmingSpacesAndNewlines(*secretKey).empty()) typed = secretKey;
        // Read for both versions: a version-2 unlock may use it, and with a version-1 profile its
        // mere presence shows that the two disagree.
        const std::optional<std::string> current = deps_.secretKeys->current(email);
        // A profile without parameters counts as version 1, the same reading that
        // accountNeedsSecretKey uses.
        const bool version2 = profile->kdfParams && profile->kdfParams->version >= 2;
        std::optional<PasswordKeys> keys;
        if (!version2) {
            // No Secret Key takes part, so a typed one is not kept either: stored for this account,
            // it would refuse every later unlock as a version mismatch.
            if (current) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
            keys = deriveMaster(email, masterPassword);
        } else {
            // A typed key beats the current one, then comes the pending one, and the saved copy is
            // looked up only when all three are missing. With a blank entry, no current key and a
            // pending one, the pending key is used and the source stays stored.
            std::optional<std::string> chosen = typed ? typed : current;
            if (typed) source = UnlockSecretKeySource::typed;
            if (!chosen) chosen = deps_.secretKeys->pending(email);
            if (!chosen) {
                auto looking = secretKeyCustody_->allowedICloudSecretKey(email);
                savedCopy = co_await std::move(looking);
                co_await resumeOn(queue_);
                if (!savedCopy) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
                source = UnlockSecretKeySource::savedCopy;
                // Copied rather than moved, because savedCopy is needed again when the key is kept
                // after the unlock.
                chosen = savedCopy;
            }
            keys = deriveMasterV2(email, masterPassword, *chosen);
        }
        vaultKey = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKey, keys->kek(), userID);
        keys.reset();
        // Holding the key is still inside the try block: if it fails, the unlock fails too, and
        // nothing is recorded or kept.
        auto holding = holdVaultKey(*vaultKey, userID);
        co_await std::move(holding);
        co_await resumeOn(queue_);
    } catch (...) {
        // The failure is carried out of the handler, so the trace is closed in one place before
        // the caller sees the original exception.
        failure = std::current_exception();
    }
    if (failure) {
        trace.failed(failure);
        std::rethrow_exception(failure);
    }

    // Best effort from here on: the vault is open.
    if (auto commitment = AccountCrypto::vaultKeyCommitment(*vaultKey, userID)) {
        auto recording = AccountCommitmentRecorder::recordCommitment(std::move(*commitment), userID, profile->vaultKeyCommitment, accessToken,
                                          deps_.profiles, deps_.commitmentLedger, deps_.sessions);
        co_await std::move(recording);
        co_await resumeOn(queue_);
    } else {
        logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
    }

    // Reached only after the key has opened the vault, so a wrong entry never replaces the stored
    // one. The source is tested rather than typed, because a version-1 unlock may have typed set
    // while its source is still stored.
    if (source == UnlockSecretKeySource::typed) {
        auto keeping = secretKeyCustody_->keepSecretKey(*typed, email);
        co_await std::move(keeping);
    } else if (source == UnlockSecretKeySource::savedCopy) {
        auto keeping = secretKeyCustody_->keepSecretKey(*savedCopy, email);
        co_await std::move(keeping);
    } else {
        auto syncing = secretKeyCustody_->syncCurrentSecretKeyToICloudIfAllowed(email);
        co_await std::move(syncing);
    }
    co_await resumeOn(queue_);

    trace.beginStage(AccountAuthStage::deviceRegister);
    // The user id is known here and passed along, whereas the sign-in schedules its registration
    // without one.
    devices_->scheduleDeviceRegistration(userID);
    // Unlike the registration, this is awaited, so success is traced only after the window has
    // been refreshed.
    auto refreshing = vaultKeyCustody_->refreshBiometricWindow(userID);
    co_await std::move(refreshing);
    co_await resumeOn(queue_);
    trace.succeeded();
    co_return UnlockOutcome::unlocked;
}

} // namespace velmora
