#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountEnrollment;

// The account's scheduled deletion as the Account & Sync settings show it: the date the service
// will delete the account, cancelling that from here, and what a cancel that did not go through
// says (with the account website as the way out where this computer cannot cancel). Plain C++ on
// the main executor over the phase the account screens share: leaving the session's phases takes
// the date and its failure off the screen, and a cancel that finds the session expired hands it to
// the account flows that follow the end of a session. Built with make() and held shared.
class AccountDeletionModel : public std::enable_shared_from_this<AccountDeletionModel> {
public:
    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        // Follows a session the service ended; required.
        std::function<Task<void>()> followEndedSession{};
    };

    // Throws std::invalid_argument without the shared screen state, a facade or the end of the
    // session.
    static std::shared_ptr<AccountDeletionModel> make(Dependencies dependencies);
    AccountDeletionModel(const AccountDeletionModel&) = delete;
    AccountDeletionModel& operator=(const AccountDeletionModel&) = delete;

    // --- watched fields ---

    AccountModelState<std::optional<Date>> pendingDeletionDate{};
    AccountModelState<bool> pendingDeletionBusy{false};
    AccountModelState<bool> pendingDeletionShowsWebFallback{false};
    AccountModelState<std::optional<std::string>> pendingDeletionError{};

    // --- operations ---

    // pendingDeletionDate and its companions from the service's record.
    Task<void> refreshPendingDeletionState();
    Task<void> cancelScheduledDeletion();
    // The session ended here: no scheduled deletion is shown.
    void forgetScheduledDeletion();

private:
    explicit AccountDeletionModel(Dependencies dependencies);
    void phaseDidChange(const AccountPhase& next);

    Dependencies deps_;
    AccountScreenState& screen_;
    Logger logger_{"AccountDeletionModel"};
};

} // namespace velmora
