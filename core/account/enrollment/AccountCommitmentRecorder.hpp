#pragma once

#include "platform/runtime/Task.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountProfileStore;
class AccountSessionManager;
class VaultKeyCommitmentLedger;

// How the account's flows record the commitment of a vault key at the service and on this
// computer, and name the failures of those writes for the log.
class AccountCommitmentRecorder {
public:
    AccountCommitmentRecorder() = delete;

    // Never throws: records the commitment as confirmed, as a conflict, or writes it to a profile
    // that has none; logs its own failures.
    static Task<void> recordCommitment(std::string commitment, std::string userID, std::optional<std::string> over,
                                       std::string accessToken, std::shared_ptr<AccountProfileStore> profiles,
                                       std::shared_ptr<VaultKeyCommitmentLedger> ledger,
                                       std::shared_ptr<AccountSessionManager> sessions);
    static Task<void> noteConflict(std::string userID, std::shared_ptr<VaultKeyCommitmentLedger> ledger,
                                   std::shared_ptr<AccountSessionManager> sessions);
    // True for the profile store's failures that can mean the value is already there.
    static bool mayAlreadyBeSet(const std::exception_ptr& error);
    // The short public reason of a failure, for the log.
    static std::string commitmentFailure(const std::exception_ptr& error);
    // "network " and the kind of an egress failure; none for any other error.
    static std::optional<std::string> networkFailureReason(const std::exception_ptr& error);
};

} // namespace velmora
