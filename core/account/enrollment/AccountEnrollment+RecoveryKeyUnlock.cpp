// Opening the signed-in account's vault with the Recovery Key of its Emergency Kit: the profile's
// recovery wrap is opened and the key held as a password unlock holds it. Nothing on the account
// is rewritten.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<void> AccountEnrollment::unlockWithRecoveryKey(std::string recoveryKeyHex) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = deps_.sessions->currentIdentity();
    const std::optional<AccountCustodySession> session = co_await std::move(reading);
    co_await resumeOn(queue_);
    if (!session) throw AccountAuthError::notSignedIn();
    const std::string userID = session->userID;

    // The token of this account, so that a session that changed meanwhile is not asked for.
    auto fetchingToken = deps_.sessions->currentAccessToken(false, userID);
    const std::string accessToken = co_await std::move(fetchingToken);
    co_await resumeOn(queue_);
    auto fetching = deps_.profiles->fetch(userID, accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);
    if (!profile) throw AccountAuthError::notSignedIn();
    // The wrap is looked at before the text: without one no Recovery Key can help.
    if (!profile->protectedVaultKeyRecovery) throw AccountCryptoError::unwrapFailed();

    const SymmetricKey vaultKey = [&] {
        const SymmetricKey recoveryKey = AccountRecoveryFlow::parseRecoveryKey(recoveryKeyHex);
        return AccountCrypto::unwrapVaultKey(*profile->protectedVaultKeyRecovery,
                                             AccountCrypto::deriveRecoveryKEK(recoveryKey), userID);
    }();
    auto holding = holdVaultKey(vaultKey, userID);
    co_await std::move(holding);
    co_await resumeOn(queue_);

    // Best effort from here on: the vault is open.
    if (auto commitment = AccountCrypto::vaultKeyCommitment(vaultKey, userID)) {
        auto recording = AccountCommitmentRecorder::recordCommitment(std::move(*commitment), userID, profile->vaultKeyCommitment, accessToken,
                                          deps_.profiles, deps_.commitmentLedger, deps_.sessions);
        co_await std::move(recording);
        co_await resumeOn(queue_);
    } else {
        logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
    }
    devices_->scheduleDeviceRegistration(userID);

    // Another screen may have signed out or switched accounts while this ran.
    auto rereading = deps_.sessions->currentIdentity();
    const std::optional<AccountCustodySession> now = co_await std::move(rereading);
    co_await resumeOn(queue_);
    if (now && now->userID == userID && now->email) {
        auto syncing = secretKeyCustody_->syncCurrentSecretKeyToICloudIfAllowed(*now->email);
        co_await std::move(syncing);
        co_await resumeOn(queue_);
    }
    if (profile->isPasswordless()) {
        auto refreshing = vaultKeyCustody_->refreshBiometricWindow(userID);
        co_await std::move(refreshing);
        co_await resumeOn(queue_);
    }
}

} // namespace velmora
