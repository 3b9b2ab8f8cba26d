#pragma once

#include "core/account/identity/SessionReauthRecords.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <string>

namespace velmora {

class EnrollmentContext;
struct AccountProfile;

// Re-authentication, as the account facade runs it: the windows the service opens for a proof of
// the master password or of an e-mailed code, and the commitment check every proof signed with the
// vault key needs first. Owned by the facade and run on its queue; it keeps no state of its own.
class AccountReauthFlow {
public:
    explicit AccountReauthFlow(EnrollmentContext& context) : context_(context) {}
    AccountReauthFlow(const AccountReauthFlow&) = delete;
    AccountReauthFlow& operator=(const AccountReauthFlow&) = delete;

    Task<bool> holdsReauthWindow(SessionReauthPurpose purpose);
    // The password route to a "sessions" window; works while the vault is locked.
    Task<void> confirmMasterPassword(std::string password);
    // Makes sure the service knows this vault key's commitment before a proof signed with it is
    // sent; throws reauthCommitmentConflict when the profile commits to another key.
    Task<void> commitForProof(SymmetricKey vaultKey, std::string userID, AccountProfile profile,
                              std::string accessToken);
    // The e-mailed-code route: answers the challenge id the user's code belongs to.
    Task<std::string> startPasswordlessReauth(SessionReauthPurpose purpose);
    Task<void> completePasswordlessReauth(SessionReauthPurpose purpose, std::string challengeID, std::string code);
    Task<std::string> startKeysEmailCode();
    Task<void> verifyKeysEmailCode(std::string challengeID, std::string code);
    // A short public text naming the kind of a failed re-authentication, for the log.
    static std::string reauthFailureKind(const std::exception_ptr& error);

private:
    // The deletion of an account without a master password proves the held key the same way.
    friend class AccountDeletionFlow;

    // The preconditions of an e-mailed-code proof: accounts on, signed in, the vault key held, the
    // profile there and its commitment checked or recorded. Answers the signed-in account's id.
    Task<std::string> preparePasswordlessProof();

    EnrollmentContext& context_;
};

} // namespace velmora
