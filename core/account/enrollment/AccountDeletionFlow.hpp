#pragma once

#include "core/account/profile/ScheduledDeletionCancelOutcome.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace velmora {

class AccountReauthFlow;
class EnrollmentContext;

// The account's deletion, as the account facade runs it: the deletion itself (with the master
// password's session or, for an account without one, an e-mailed code), the local clean-up that
// follows the service's confirmation, and the scheduled deletion's date and cancel. Owned by the
// facade and run on its queue; it keeps no state of its own.
class AccountDeletionFlow {
public:
    AccountDeletionFlow(EnrollmentContext& context, AccountReauthFlow& reauth) : context_(context), reauth_(reauth) {}
    AccountDeletionFlow(const AccountDeletionFlow&) = delete;
    AccountDeletionFlow& operator=(const AccountDeletionFlow&) = delete;

    // Nothing local is cleaned unless the service confirmed the deletion.
    Task<void> deleteAccount();
    // An account without a master password: a challenge signed with the held key makes the service
    // e-mail a deletion code (answers the challenge id); the code then travels with the deletion.
    // The local clean-up follows only the service's confirmation, as above.
    Task<std::string> startPasswordlessDeleteAccount();
    Task<void> deletePasswordlessAccount(std::string challengeID, std::string code);

    // --- the scheduled deletion ---
    Task<std::optional<Date>> pendingDeletionState();
    // Never throws: every path ends in one outcome.
    Task<ScheduledDeletionCancelOutcome> cancelScheduledDeletion();

private:
    // The deletion record cleared and the address's Secret Key forgotten on this computer.
    void finishLocalDeleteCleanup(const std::optional<std::string>& email);

    EnrollmentContext& context_;
    AccountReauthFlow& reauth_;
};

} // namespace velmora
