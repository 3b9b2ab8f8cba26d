#pragma once

#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <optional>
#include <string>

namespace velmora {

class AccountReauthFlow;
class AccountVaultKeyCustody;
class EnrollmentContext;
struct AccountProfile;

// The flows that change what the master password protects, as the account facade runs them: the
// password change, the master password added to a passwordless account, and the Secret Key added
// to a password-only one. Owned by the facade and run on its queue; it keeps no state of its own.
//
// Each of these holds the session manager's key-change turn for its whole length, so two of them
// never interleave. Key columns are written inside a "keys" window; a refusal for lack of one
// drops the manager's record of that window. A password the identity service rejects arrives as
// passwordRejected with the service's text trimmed.
class AccountRekeyFlow {
public:
    AccountRekeyFlow(EnrollmentContext& context, AccountReauthFlow& reauth, AccountVaultKeyCustody& vaultKeyCustody)
        : context_(context), reauth_(reauth), vaultKeyCustody_(vaultKeyCustody) {}
    AccountRekeyFlow(const AccountRekeyFlow&) = delete;
    AccountRekeyFlow& operator=(const AccountRekeyFlow&) = delete;

    // Adds a master password to the signed-in, unlocked, passwordless account: the held vault key
    // is wrapped under the version-2 keys of the password and this computer's Secret Key (a new
    // pending one when none waits), the row is read back, and the auth hash becomes the sign-in
    // password (the columns are written back when that fails). Answers the Secret Key text for
    // the new Emergency Kit. A row already wrapped under these keys (an earlier attempt that
    // stopped half-way) is finished without a second write; one wrapped under other keys fails
    // with passwordAlreadyEnrolled.
    Task<std::string> enrollPassword(std::string password);
    // True when the signed-in account's row exists and carries a password wrap.
    Task<bool> hasMasterPassword();
    // Re-wraps the vault key under the new password (and the Secret Key), then changes the sign-in
    // password; a version-1 account gets a Secret Key on the way, which is then the answer (none
    // otherwise). A sign-in password change that fails writes the old columns back; a run that
    // stopped after the columns were written is finished by the next run with the same passwords.
    Task<std::optional<std::string>> changePassword(std::string email, std::string currentPassword,
                                                    std::string newPassword);
    // False with accounts off, without a row or for a passwordless row; true below version 2.
    Task<bool> accountNeedsSecretKey();
    // Moves a version-1 account to version 2 with the same password; answers the Secret Key the
    // account uses afterwards (the current one, untouched, when it is already at version 2).
    Task<std::string> addSecretKey(std::string email, std::string password);

private:
    // The creation's move of a resumed version-1 vault runs the rekey too.
    friend class AccountCreationFlow;

    // The rekey shared by the password change, the Secret Key addition and the creation's move of
    // a resumed version-1 vault. It takes no key-change turn itself: its callers hold one.
    Task<std::optional<std::string>> rekeyPassword(std::string email, std::string currentPassword,
                                                   std::string newPassword, bool onlyUpgrade);
    // Opens a "keys" window by a password proof signed with `vaultKey`. Answers none when it
    // opened, else the error that kept it closed (logged "Key columns: no keys window was
    // opened: ..."); a cancellation is thrown on.
    Task<std::exception_ptr> openKeysWindow(SymmetricKey vaultKey, std::string userID, AccountProfile profile,
                                            std::string accessToken, std::string authHash);
    // Writes the password columns of `columns` (its password wrap, KDF parameters and key epoch;
    // no wrap: passwordless); a reauthRequired refusal drops the manager's "keys" window record
    // before it is thrown on.
    Task<void> writePasswordColumns(AccountProfile columns, std::string userID, std::string accessToken);
    // The sign-in password change; passwordRejected comes back with the service's text trimmed.
    Task<void> changeSignInPassword(std::string newAuthHash, std::optional<std::string> currentAuthHash,
                                    std::string userID);
    // The first sign-in password of an account that had none; answers the failure, none when it took
    // or the account already signs in with it (an earlier attempt that got this far).
    Task<std::exception_ptr> setFirstSignInPassword(std::string authHash, std::string userID);

    EnrollmentContext& context_;
    AccountReauthFlow& reauth_;
    AccountVaultKeyCustody& vaultKeyCustody_;
};

} // namespace velmora
