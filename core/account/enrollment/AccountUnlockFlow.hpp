#pragma once

#include "core/account/keys/AccountVaultState.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace velmora {

class AccountDevicesFlow;
class AccountVaultKeyCustody;
class EnrollmentContext;

// What a sign-in or an unlock that did not throw answers.
enum class AccountUnlockOutcome { unlocked };

// Opening the signed-in account's vault without signing in again, as the account facade runs it:
// with the master password and the Secret Key, or with the Recovery Key of its Emergency Kit; and
// the question of what kind of vault the account has. Owned by the facade and run on its queue; it
// keeps no state of its own.
class AccountUnlockFlow {
public:
    AccountUnlockFlow(EnrollmentContext& context, AccountDevicesFlow& devices, AccountVaultKeyCustody& vaultKeyCustody)
        : context_(context), devices_(devices), vaultKeyCustody_(vaultKeyCustody) {}
    AccountUnlockFlow(const AccountUnlockFlow&) = delete;
    AccountUnlockFlow& operator=(const AccountUnlockFlow&) = delete;

    // Opens the vault of the signed-in account with the master password and the Secret Key,
    // without signing in again. A wrong password or Secret Key shows as the failed unwrap
    // (AccountCryptoError::unwrapFailed); the session stays as it was on every failure.
    Task<AccountUnlockOutcome> unlock(std::string email, std::string masterPassword,
                                      std::optional<std::string> secretKey);
    // Throws accountCapabilityDisabled, notSignedIn, or the token's or the profile request's error.
    Task<AccountVaultState> vaultState();
    // Opens the signed-in account's vault with its Recovery Key (from the profile's recovery wrap)
    // and holds it; nothing on the account changes except a missing commitment.
    Task<void> unlockWithRecoveryKey(std::string recoveryKeyHex);

private:
    EnrollmentContext& context_;
    AccountDevicesFlow& devices_;
    AccountVaultKeyCustody& vaultKeyCustody_;
};

} // namespace velmora
