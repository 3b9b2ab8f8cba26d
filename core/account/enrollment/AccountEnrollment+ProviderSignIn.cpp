// Sign-in through an identity provider on the account service's hosted page: the authorize
// address, and the trade of the returned code for a session, after which the account's vault is
// settled (made for a new account, left locked with what opens it for an existing one).
#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<std::string> AccountEnrollment::authorizeURL(AccountOAuthProvider provider, std::string redirectTo,
                                                  PKCEChallenge pkce) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    co_return deps_.sessions->authorizeURL(provider, redirectTo, pkce);
}

Task<ProviderSignInOutcome> AccountEnrollment::signInWithAuthorizationCode(std::string code,
                                                                           std::string codeVerifier) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto discarding = discardVaultKey();
    co_await std::move(discarding);
    co_await resumeOn(queue_);
    auto exchanging = deps_.sessions->exchangeAuthorizationCode(std::move(code), std::move(codeVerifier));
    co_await std::move(exchanging);
    co_await resumeOn(queue_);
    auto reconciling = reconcileVaultAfterProviderAuth();
    co_return co_await std::move(reconciling);
}

Task<ProviderSignInOutcome> AccountEnrollment::reconcileVaultAfterProviderAuth() {
    co_await resumeOn(queue_);
    // A new account's vault is made here: one key change at a time, from the read of the profile
    // on, so that a creation or another vault for the same account cannot slip in between.
    auto waitingTurn = deps_.sessions->beginKeyChange();
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waitingTurn);
    co_await resumeOn(queue_);
    auto asking = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(asking);
    co_await resumeOn(queue_);
    auto fetching = deps_.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);

    if (!profile) {
        auto minting = mintPasswordlessVault(identity.userID, identity.accessToken);
        const SecureBytes recoveryKey = co_await std::move(minting);
        co_await resumeOn(queue_);
        co_return ProviderSignInOutcome::enrolled(Bytes(recoveryKey.data(), recoveryKey.data() + recoveryKey.size()),
                                                  identity.email);
    }

    // Whatever another flow held while the requests were out, this sign-in leaves the vault locked.
    auto discarding = discardVaultKey();
    co_await std::move(discarding);
    co_await resumeOn(queue_);
    devices_->scheduleDeviceRegistration(identity.userID);

    if (profile->isPasswordless()) co_return ProviderSignInOutcome::needsVaultKey();
    if (identity.email && !Text::trimmingSpacesAndNewlines(*identity.email).empty()) {
        co_return ProviderSignInOutcome::needsPassword(*identity.email);
    }
    co_return ProviderSignInOutcome::needsVaultKey();
}

} // namespace velmora
