#pragma once

// Gives a signed-in account a vault as a first computer would: a fresh vault key committed on the
// account's profile (with a Recovery Key wrap, so the profile is complete), then held through the
// facade, which keeps this computer's copy. A later computer of the same account holds the same key.

#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::testing {

// The account's vault key: `existing` when given (a later computer), else a new one committed on
// the profile. Blocks; throws what the calls throw.
inline SymmetricKey seedAccountVault(const AccountServiceStack& stack, const AccountServiceFacade& facade,
                                     const std::optional<SymmetricKey>& existing = std::nullopt) {
    const auto userID = syncWait(facade.sessions->currentUserID());
    if (!userID) throw std::runtime_error("no account is signed in");
    SymmetricKey vaultKey = existing ? *existing : AccountCrypto::generateVaultKey();
    if (!existing) {
        const std::string token = syncWait(facade.sessions->currentAccessToken(false));
        const AccountCrypto::WrappedKey recovery =
            AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::generateRecoveryKey(), *userID, 1);
        const AccountProfile profile(std::nullopt, std::nullopt, recovery, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(vaultKey, *userID));
        syncWait(stack.profiles->insert(profile, *userID, token));
    }
    syncWait(facade.enrollment->holdVaultKey(vaultKey, *userID));
    return vaultKey;
}

} // namespace velmora::testing
