#pragma once

#include "app/account/AccountCodeStep.hpp"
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

class AccountEnrollment;
class AccountSecretKeyModel;

// The master password sheet and the Secret Key addition: adding a master password to an account
// without one (with the e-mailed "keys" code the service may ask for first), changing it, giving
// an older password account its Secret Key, and reading back what the account has. Plain C++ on
// the main executor over the phase the account screens share: failures go on the shared error
// line, the notice of a change is gone once the vault closes, and a code step is forgotten when
// the session leaves. Whether the account has a master password is recorded by the account
// screens' coordinator, which the sign-in and unlock flows read too. Built with make() and held
// shared.
class AccountMasterPasswordModel : public std::enable_shared_from_this<AccountMasterPasswordModel> {
public:
    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};       // required
        std::shared_ptr<AccountEnrollment> enrollment{};    // required
        std::shared_ptr<AccountSecretKeyModel> secretKey{}; // required: read again after each change
        // Records what the service says: the account has a master password (true) or is
        // confirmed to have none (false); required.
        std::function<void(bool has)> recordMasterPassword{};
        // The address typed in the account window, used when the session names none; required.
        std::function<std::string()> typedAddress{};
        // Shows a new Emergency Kit for the Secret Key a change gave the account; required.
        std::function<Task<void>(std::string secretKey)> reissueKit{};
    };

    // Throws std::invalid_argument without any of the required dependencies.
    static std::shared_ptr<AccountMasterPasswordModel> make(Dependencies dependencies);
    AccountMasterPasswordModel(const AccountMasterPasswordModel&) = delete;
    AccountMasterPasswordModel& operator=(const AccountMasterPasswordModel&) = delete;

    // The error line the sheets show beside the model's own fields.
    AccountScreenState& screen() const { return screen_; }

    // --- watched fields ---

    AccountModelState<bool> masterPasswordBusy{false};
    // Says that the last master password change went through; gone with the next attempt or
    // when the vault closes.
    AccountModelState<std::optional<std::string>> masterPasswordNotice{};
    // The add mode's e-mailed "keys" code.
    AccountModelState<AccountCodeStep> keysCodeStep{};

    // --- operations ---

    // Whether the account has a master password and needs a Secret Key, and the Secret Key
    // screen's state; nothing unless a session is here.
    Task<void> refreshMasterPasswordState();
    // Each answers true when the change was made.
    Task<bool> addMasterPassword(std::string password);
    Task<bool> changeMasterPassword(std::string current, std::string next);
    Task<bool> addSecretKey(std::string password);
    // Checks the typed code against the waiting challenge; true when it was accepted (the step
    // is idle again, and the add may go on).
    Task<bool> verifyAddPasswordEmailCode(std::string code);
    // Asks for a new "keys" code; there is no waiting period between requests.
    Task<void> resendAddPasswordEmailCode();
    // Forgets a half-finished code step: the master password sheet does so as it comes and goes.
    void resetAddPasswordEmailCode();

    static constexpr const char* masterPasswordChangedText =
        "Your master password was changed. Use the new one from now on, on every computer.";
    // The form's text for a failed add (isChange false), change or Secret Key addition (true).
    static std::string masterPasswordMessage(const std::exception_ptr& error, bool isChange);

private:
    explicit AccountMasterPasswordModel(Dependencies dependencies);
    void phaseDidChange(const AccountPhase& next);
    // The e-mailed code that opens a "keys" window before a master password is added.
    Task<void> startAddPasswordEmailCode();
    // After a change or an added Secret Key: the kit made again for a new key, the key's state read
    // again, and no longer busy.
    Task<void> finishWithSecretKey(std::optional<std::string> secretKey);
    // The service knows a master password for this account: it is not passwordless after all.
    void handleAddPasswordRequired();

    Dependencies deps_;
    AccountScreenState& screen_;
    Logger logger_{"AccountMasterPasswordModel"};
};

} // namespace velmora
