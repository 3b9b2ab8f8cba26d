// The move of a password-only (version-1) account to version 2, where the key-encryption key also
// depends on a Secret Key kept on the user's computers and printed on the Emergency Kit.
#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<bool> AccountEnrollment::accountNeedsSecretKey() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return false;
    auto identifying = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(queue_);
    auto fetching = deps_.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);
    if (!profile || profile->isPasswordless()) co_return false;
    co_return !profile->kdfParams || profile->kdfParams->version < 2;
}

Task<std::string> AccountEnrollment::addSecretKey(std::string email, std::string password) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto turning = deps_.sessions->beginKeyChange();
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(turning);
    co_await resumeOn(queue_);
    // The same password on both sides: only the Secret Key changes the keys.
    auto rekeying = rekeyPassword(email, password, password, true);
    const std::optional<std::string> secretKey = co_await std::move(rekeying);
    co_await resumeOn(queue_);
    // An upgrade always answers its key, and a version-2 account the one it already uses.
    if (!secretKey) throw AccountAuthError::notSignedIn();
    co_return *secretKey;
}

} // namespace velmora
