#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountBiometricUnlockModel;
class AccountEnrollment;
class AccountRecoveryKitModel;
class AccountSecretKeyModel;
class AccountSignInModel;
class UnsavedEmergencyKit;

// Account setup: an account signed in on the website with no vault yet is given its master
// password here (the account window's setup form), and its Emergency Kit goes on show; or the
// setup is left, which signs out. The session can change between the awaits, so the signed-in
// address is read before the write and again after it, and a session another sign-in replaced is
// handed back to the coordinator. An account that turns out to be set up already is opened with
// this computer's copy of its vault key or sent to its unlock form, and the notice of a setup that
// found one (setupNotice) stays until the Account & Sync settings dismiss it. Plain C++ on the main
// executor over the phase the account screens share. Built with make() and held shared.
class AccountSignupModel : public std::enable_shared_from_this<AccountSignupModel> {
public:
    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};             // required
        std::shared_ptr<AccountEnrollment> enrollment{};          // required
        std::shared_ptr<AccountSignInModel> signIn{};             // required: the password the form shares
        std::shared_ptr<AccountSecretKeyModel> secretKey{};       // required: read again once set up
        std::shared_ptr<AccountBiometricUnlockModel> biometric{}; // required: what the unlock form offers
        std::shared_ptr<AccountRecoveryKitModel> recoveryKit{};   // required: the new account's kit

        // --- the session hooks (all required) ---
        // Records what the service says about the account's master password; true also means it
        // is not passwordless.
        std::function<void(bool has)> setHasMasterPassword{};
        // Records that the account is confirmed to have no master password (or not).
        std::function<void(bool confirmed)> setConfirmedPasswordless{};
        // Empties the Recovery Key field of the Emergency Kit form.
        std::function<void()> clearRecoveryKey{};
        // True when this computer's stored vault-key copy opened the vault (the phase is then unlocked).
        std::function<Task<bool>()> openWithThisComputersCopy{};
        // Looks at the session held here as a launch does (signed out only).
        std::function<Task<void>()> restoreHeldSession{};
        // After a setup whose session another sign-in replaced: the live one is followed.
        std::function<Task<void>(std::optional<std::string> setUp, std::optional<std::string> live)>
            followLiveSession{};
        // After the setup was left: the account chosen at onboarding and the account's device
        // names are forgotten.
        std::function<void()> forgetLeftAccount{};
        // Where the new account's kit is recorded as owed until it is kept; none: not recorded.
        std::shared_ptr<UnsavedEmergencyKit> unsavedKit{};
    };

    // Throws std::invalid_argument without any of the required dependencies.
    static std::shared_ptr<AccountSignupModel> make(Dependencies dependencies);
    AccountSignupModel(const AccountSignupModel&) = delete;
    AccountSignupModel& operator=(const AccountSignupModel&) = delete;

    // --- watched fields ---

    AccountModelState<bool> signupBusy{false};
    // Shown by the Account & Sync settings once unlocked: the account was set up before, so its
    // Emergency Kit may never have been saved.
    AccountModelState<std::optional<std::string>> setupNotice{};

    // --- operations ---

    // Sets the master password typed on the setup form (needsMasterPassword only, one at a time).
    Task<void> createMasterPassword();
    // Leaves the setup form: signs out and forgets the account chosen at onboarding.
    Task<void> abandonSignup();
    // The settings pane's dismissal of the set-up notice.
    void dismissSetupNotice();
    // Shows a new Emergency Kit for an account whose setup or Secret Key addition gave it a new
    // Secret Key; a failure says on the error line that the current kit lacks it.
    Task<void> reissueKitWithSecretKey(std::string secretKey);

    // The message of a failed account creation.
    static std::string signupMessage(const std::exception_ptr& error);

private:
    explicit AccountSignupModel(Dependencies dependencies);
    // The session changed under the setup: back to the address step, with why on the error line.
    Task<void> refuseReplacedSignupSession(bool beforeAnyWrite);

    Dependencies deps_;
    AccountScreenState& screen_;
    Logger logger_{"AccountSignupModel"};
};

} // namespace velmora
