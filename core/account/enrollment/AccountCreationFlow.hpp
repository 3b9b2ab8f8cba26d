#pragma once

#include "core/account/keys/AccountCreationOutcome.hpp"
#include "core/account/keys/RegeneratedEmergencyKit.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace velmora {

class AccountDevicesFlow;
class AccountReauthFlow;
class AccountRekeyFlow;
class EnrollmentContext;
struct PasswordKeys;

// The making of an account's vault, as the account facade runs it: the master-password account
// made after the e-mail was verified, the passwordless vault, and the Emergency Kit's new Recovery
// Key. Owned by the facade and run on its queue; it keeps no state of its own.
class AccountCreationFlow {
public:
    AccountCreationFlow(EnrollmentContext& context, AccountDevicesFlow& devices, AccountReauthFlow& reauth,
                        AccountRekeyFlow& rekey)
        : context_(context), devices_(devices), reauth_(reauth), rekey_(rekey) {}
    AccountCreationFlow(const AccountCreationFlow&) = delete;
    AccountCreationFlow& operator=(const AccountCreationFlow&) = delete;

    // Turns the signed-in account, which has no vault yet, into a master-password account: a new
    // vault key wrapped under the password and Secret Key and under a new Recovery Key, the
    // password set at the identity service, the terms recorded, the vault opened. When the account
    // already has a vault (an earlier attempt stored it), the vault is opened with the password
    // and this computer's Secret Keys and the rest is finished; when that earlier attempt was this
    // computer's and never got its answer, its unseen Recovery Key is replaced at once (see
    // AccountCreationOutcome). `expectedEmail` must name the signed-in account (notSignedIn
    // otherwise). Holds the key-change turn throughout.
    Task<AccountCreationOutcome> createAccountAfterEmailVerification(std::string masterPassword,
                                                                     std::string expectedEmail);
    // A vault protected by a new Recovery Key only, for a signed-in account with no profile yet;
    // answers the Recovery Key's 32 bytes. AccountCryptoError::malformed when the account already
    // has one. Holds the key-change turn throughout.
    Task<SecureBytes> enrollPasswordless();
    // Replaces the account's Recovery Key with a new one and answers what the new Emergency Kit
    // prints. The vault must be open. With the master password, it is proven and opens a "keys"
    // window first; without, the service takes the write only inside a window opened earlier.
    // `provenSecretKey` (one just established, for example by a password change) only decides the
    // Secret Key the kit shows. Cancelling the token matters only while the window is being opened.
    // Holds the key-change turn throughout.
    Task<RegeneratedEmergencyKit> regenerateEmergencyKit(std::optional<std::string> provenSecretKey,
                                                         std::optional<std::string> masterPassword,
                                                         CancellationToken cancellation = {});

private:
    // A provider sign-in into an account without a profile mints its passwordless vault.
    friend class AccountSignInFlow;

    // Makes `authHash` the identity-service password of `userID`; "unchanged" counts as done.
    Task<void> setGoTruePassword(std::string authHash, std::string userID);
    struct EnrolledVault {
        SecureBytes recoveryKey;
        SymmetricKey vaultKey;
    };
    // Stores a new password-protected vault (the profile row) without holding its key.
    Task<EnrolledVault> enrollWithoutHolding(PasswordKeys keys, std::string userID, std::string accessToken);
    // Moves a resumed version-1 vault to version 2; the new Secret Key, or none when it failed.
    Task<std::optional<std::string>> upgradeResumedVault(std::string email, std::string password);
    // Never fails: the terms date on this computer and at the service.
    Task<void> recordAccountTermsAcceptance(std::string accessToken);
    // Mints and holds a passwordless vault for `uid` (also what provider sign-in calls when the
    // account has no profile); answers the Recovery Key's 32 bytes. The caller holds the
    // key-change turn.
    Task<SecureBytes> mintPasswordlessVault(std::string uid, std::string token);
    // Hands a new vault's key to the session manager; on acceptance runs the one-shot action and
    // registers this computer. A refusal (another account signed in meanwhile) is not an error.
    Task<void> holdNewVaultKey(SymmetricKey vaultKey, std::string userID);
    // The regeneration itself, for callers that hold the key-change turn already.
    Task<RegeneratedEmergencyKit> performEmergencyKitRegeneration(std::optional<std::string> provenSecretKey,
                                                                  std::optional<std::string> masterPassword,
                                                                  CancellationToken cancellation);
    // The resumed creation's replacement of an unseen Recovery Key; never throws.
    Task<AccountCreationOutcome> replaceUnseenRecoveryKey(std::string secretKey, std::string masterPassword);

    EnrollmentContext& context_;
    AccountDevicesFlow& devices_;
    AccountReauthFlow& reauth_;
    AccountRekeyFlow& rekey_;
};

} // namespace velmora
