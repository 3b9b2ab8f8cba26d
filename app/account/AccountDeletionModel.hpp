#pragma once

#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class AccountEnrollment;

// Deleting the account and its scheduled deletion, as the delete-account sheet and the Account &
// Sync settings show them: the deletion itself, by an open re-authentication window or, for an
// account without a master password, by a code e-mailed for it; the date the service will delete
// the account, cancelling that from here, and what a cancel that did not go through says (with the
// account website as the way out where this computer cannot cancel). Plain C++ on the main
// executor over the phase the account screens share: the deletion shows the working phase while it
// runs, leaving the session's phases forgets the code and takes the date and its failure off the
// screen, and a cancel that finds the session expired hands it to the account flows that follow
// the end of a session. Built with make() and held shared.
class AccountDeletionModel : public std::enable_shared_from_this<AccountDeletionModel> {
public:
    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        // Follows a session the service ended; required.
        std::function<Task<void>()> followEndedSession{};
        // Records that the service knows a master password for the account; required.
        std::function<void(bool has)> recordMasterPassword{};
        // After the account was deleted: signed out, and this account's traces emptied; required.
        std::function<void()> clearAccountTraces{};
    };

    // Throws std::invalid_argument without any of the required dependencies.
    static std::shared_ptr<AccountDeletionModel> make(Dependencies dependencies);
    AccountDeletionModel(const AccountDeletionModel&) = delete;
    AccountDeletionModel& operator=(const AccountDeletionModel&) = delete;

    // The phase, the error line and the address the deletion sheet shows beside the model's own fields.
    AccountScreenState& screen() const { return screen_; }

    // --- watched fields ---

    AccountModelState<std::optional<Date>> pendingDeletionDate{};
    AccountModelState<bool> pendingDeletionBusy{false};
    AccountModelState<bool> pendingDeletionShowsWebFallback{false};
    AccountModelState<std::optional<std::string>> pendingDeletionError{};
    // Said once "Cancel Deletion" went through and the service no longer reports a deletion; gone
    // at the next cancel, a newly scheduled deletion, or the end of the session.
    AccountModelState<std::optional<std::string>> pendingDeletionNotice{};
    static constexpr std::string_view deletionCancelledText =
        "Account deletion canceled. Your account, Emergency Kit, and synced clips stay as they are.";
    // The code that guards deleting an account without a master password: its step, the code
    // typed in the sheet, and a resend in flight.
    AccountModelState<AccountCodeStep> deleteCodeStep{};
    AccountModelState<std::string> deleteCode{};
    AccountModelState<bool> deleteCodeBusy{false};

    // --- operations ---

    // Deletes the account: by the code when one is outstanding, else through the open
    // re-authentication window, asking for a code when the service wants one first.
    Task<void> deleteAccount();
    // The delete-account sheet's code field.
    void setDeleteCode(std::string code);
    // Asks for another deletion code (unlocked only).
    Task<void> resendDeleteAccountEmailCode();
    // Forgets the deletion's code step: no code outstanding and the typed code emptied. The
    // deletion sheet does so as it opens and goes.
    void resetDeleteAccountEmailCode();
    // An outstanding code of 6 to 8 ASCII digits once trimmed.
    bool canSubmitDeleteCode() const;

    // pendingDeletionDate and its companions from the service's record.
    Task<void> refreshPendingDeletionState();
    Task<void> cancelScheduledDeletion();
    // The session ended here: no scheduled deletion is shown.
    void forgetScheduledDeletion();

private:
    explicit AccountDeletionModel(Dependencies dependencies);
    void phaseDidChange(const AccountPhase& next);
    // The code the service e-mails before an account without a master password is deleted.
    Task<void> beginDeleteAccountEmailCode(AccountPhase startingPhase);
    // Asks for the deletion code and makes the sheet wait for it; answers the failure, none on success.
    Task<std::exception_ptr> requestDeleteCode();
    // The service knows a master password for this account: it is not passwordless after all.
    void handleDeletePasswordRequired();

    Dependencies deps_;
    AccountScreenState& screen_;
    Logger logger_{"AccountDeletionModel"};
};

} // namespace velmora
