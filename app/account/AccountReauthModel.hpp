#pragma once

#include "app/account/AccountCodeStep.hpp"
#include "app/account/ReauthAction.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountDevicesModel;
class AccountEnrollment;
class AccountRecoveryModel;

// The proof of identity before a guarded action, as the master-password and e-mailed-code
// re-authentication sheets show it: removing a device and signing out the other devices need a
// "sessions" window, a new Emergency Kit a "keys" window. An account with a master password is
// asked for it; one confirmed to have none is e-mailed a code, and a service that answers that
// the account has a password after all turns the code sheet into the password prompt. Once the
// proof is in, the waiting action runs (the device list's or the Emergency Kit's). Plain C++ on
// the main executor over the state the account screens share: leaving the session's phases
// forgets the code step. Built with make() and held shared.
class AccountReauthModel : public std::enable_shared_from_this<AccountReauthModel> {
public:
    // The e-mailed-code re-authentication of an account without a master password.
    struct PasswordlessReauthState {
        AccountCodeStep modalStep{}; // before one guarded action
        friend bool operator==(const PasswordlessReauthState&, const PasswordlessReauthState&) = default;
    };

    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        // Runs a device removal or the other devices' sign-out once proven; required.
        std::shared_ptr<AccountDevicesModel> devices{};
        // Makes the new Emergency Kit once proven, and is busy while its code is asked for; required.
        std::shared_ptr<AccountRecoveryModel> recovery{};
    };

    // Throws std::invalid_argument without any of the required dependencies.
    static std::shared_ptr<AccountReauthModel> make(Dependencies dependencies);
    AccountReauthModel(const AccountReauthModel&) = delete;
    AccountReauthModel& operator=(const AccountReauthModel&) = delete;

    // The error line and what the service says about the master password, which pick the sheet.
    AccountScreenState& screen() const { return screen_; }

    // --- watched fields ---

    AccountModelState<std::optional<ReauthAction>> pendingReauthAction{};
    AccountModelState<std::optional<std::string>> reauthError{};
    AccountModelState<bool> reauthBusy{false};
    AccountModelState<PasswordlessReauthState> passwordlessReauth{};

    // --- operations ---

    // The master-password prompt or the e-mailed code, by what the account has.
    Task<void> requestReauth(ReauthAction before);
    // The master-password prompt before a guarded action.
    void askForMasterPassword(ReauthAction before);
    Task<void> confirmMasterPassword(std::string password);
    void cancelMasterPasswordPrompt();
    // The e-mailed code before a guarded action.
    Task<void> askForPasswordlessReauth(ReauthAction before);
    Task<void> confirmPasswordlessReauthCode(std::string code);
    Task<void> resendPasswordlessReauthCode();
    void cancelPasswordlessReauth();

private:
    explicit AccountReauthModel(Dependencies dependencies);
    void phaseDidChange(const AccountPhase& next);
    // The code sheet's switch to the master password when the service demands it.
    void switchModalReauthToMasterPassword(const ReauthAction& action);
    // Asks for an e-mailed code for the action and shows the code step; the failure, or null.
    Task<std::exception_ptr> startModalReauthCode(ReauthAction action);
    void setModalStep(AccountCodeStep step);

    Dependencies deps_;
    AccountScreenState& screen_;
};

} // namespace velmora
