#pragma once

#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace velmora {

class AccountDevicesFlow;
class AccountReauthFlow;
class EnrollmentContext;
struct PasswordKeys;

// Account recovery, as the account facade runs it: the password-reset e-mail, the check of a
// Recovery Key against the account, and redeeming the e-mailed code with the Recovery Key and a new
// master password. Owned by the facade and run on its queue; it keeps no state of its own.
class AccountRecoveryFlow {
public:
    AccountRecoveryFlow(EnrollmentContext& context, AccountDevicesFlow& devices, AccountReauthFlow& reauth)
        : context_(context), devices_(devices), reauth_(reauth) {}
    AccountRecoveryFlow(const AccountRecoveryFlow&) = delete;
    AccountRecoveryFlow& operator=(const AccountRecoveryFlow&) = delete;

    // Asks the service to e-mail a password-reset code to the address. Throws
    // accountCapabilityDisabled when accounts are off; the service's refusals pass unchanged.
    Task<void> recover(std::string email);
    // Asks the identity service to send the sign-up confirmation code again; same rules.
    Task<void> resendConfirmationEmail(std::string email);
    // Redeems the e-mailed code (or the link carrying it) with the Recovery Key and a new master
    // password: the service sets the new password once the vault key opened with the Recovery Key
    // has signed its challenge; then this computer signs in with it, the profile's password wrap
    // is rewritten under the new keys, the other sign-ins are ended and the vault is opened here.
    // Answers the Secret Key text the new keys use (the address's pending key, now current).
    // Before the password is set every failure leaves the account as it was; after it, the
    // failures that matter say what is done (recoveryPasswordSetVaultNotOpened,
    // recoveryCompletedSessionChanged). The token is looked at only while the keys window opens.
    Task<std::string> recoverAccount(std::string email, std::string otp, std::string recoveryKeyHex,
                                     std::string newPassword, CancellationToken cancellation = {});
    // Checks the Recovery Key against the account before a new password is asked for: the code
    // (or its link) fetches a reset challenge, whose recovery wrap must open with the key. Sets
    // nothing; the service keeps the code for the reset that follows. Throws what recoverAccount
    // throws up to that point: a malformed or wrong key, a refused code, the service's errors.
    Task<void> checkRecoveryKey(std::string email, std::string otp, std::string recoveryKeyHex);

    // 64 hexadecimal digits after trimming, in either case; else malformed("recovery key hex").
    static SymmetricKey parseRecoveryKey(std::string_view hex);

    // The outcome of one attempt to open a "keys" window inside a recovery flow.
    struct KeysWindowAttempt {
        std::exception_ptr error{}; // none: the window opened
        // Throws AccountAuthError::reauthCommitmentConflict when that is exactly the stored error.
        void throwIfCommitmentConflict() const;
    };

private:
    // What follows the service's acceptance of the new password: sign in with it, re-wrap the
    // vault key into the profile, end the other sign-ins, hold the key. Answers the Secret Key.
    Task<std::string> completeRecovery(std::string email, SymmetricKey recoveryKey, std::string secretKey,
                                       PasswordKeys keys, std::string newAuthHash, CancellationToken cancellation);

    EnrollmentContext& context_;
    AccountDevicesFlow& devices_;
    AccountReauthFlow& reauth_;
};

} // namespace velmora
