#pragma once

#include "app/account/ReauthAction.hpp"
#include "app/account/AccountRecoveryKitModel.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountBiometricUnlockModel;
class AccountEnrollment;
class AccountSecretKeyModel;
class AccountSignInModel;
class AccountSignupModel;
class Executor;

// Recovery and the Emergency Kit, as the account window's recovery and Emergency Kit forms and the
// settings' kit button show them: the recovery of a forgotten master password (the e-mailed reset
// code, asked for at most once a minute, the Recovery Key and a new master password; a success
// shows the new kit and ends unlocked); the Emergency Kit form of an account without a master
// password, whose Recovery Key opens its vault on this computer; the reading of a kit file the
// user hands to those forms or to the kit sign-in; and a new Emergency Kit made from the settings,
// which goes through a fresh proof of identity when the account layer asks for one. The kits the
// flows make go on show in the Emergency Kit screen's model. One busy mark covers all of it: while
// a recovery step, the form's unlock or a new kit runs, the others wait. Plain C++ on the main
// executor over the state the account screens share. Built with make() and held shared.
class AccountRecoveryModel : public std::enable_shared_from_this<AccountRecoveryModel> {
public:
    using KitCredentials = EmergencyKitDocument::ExtractedCredentials;

    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};             // required
        std::shared_ptr<AccountEnrollment> enrollment{};          // required
        Executor* main = nullptr;                                 // required
        std::shared_ptr<AccountSignInModel> signIn{};             // required: the password field a recovery empties
        std::shared_ptr<AccountSecretKeyModel> secretKey{};       // required: read again once the vault opens
        std::shared_ptr<AccountBiometricUnlockModel> biometric{}; // required: its prompt holds the form
        std::shared_ptr<AccountRecoveryKitModel> recoveryKit{};   // required: where the new kits go on show
        std::shared_ptr<AccountSignupModel> signup{};             // required: a new kit ends its notice
        // Reads a kit PDF (none: kits are read as text only, which finds the credentials of a
        // plain-text kit and none in a PDF), on `kitReading`, away from the main thread (required
        // with a reader).
        std::shared_ptr<const EmergencyKitPDFReader> kitPDFReader{};
        Executor* kitReading = nullptr;

        // --- the hooks (all required) ---
        // The master-password prompt or the e-mailed code, by what the account has.
        std::function<Task<void>(ReauthAction before)> requestReauth{};
        // The master-password prompt.
        std::function<void(ReauthAction before)> askForMasterPassword{};
        // After the Emergency Kit form was left by signing out: the account chosen at onboarding
        // and the account's devices and device names are forgotten.
        std::function<void()> forgetLeftAccount{};
    };

    // Throws std::invalid_argument without any of the required dependencies, or with a kit PDF
    // reader but nowhere to run it.
    static std::shared_ptr<AccountRecoveryModel> make(Dependencies dependencies);
    AccountRecoveryModel(const AccountRecoveryModel&) = delete;
    AccountRecoveryModel& operator=(const AccountRecoveryModel&) = delete;

    // The phase, the error line and the address the forms show beside the model's own fields.
    AccountScreenState& screen() const { return screen_; }

    // --- watched fields ---

    AccountModelState<bool> recoveryBusy{false};
    AccountModelState<std::optional<Date>> recoveryCodeLastSentAt{};
    // The address that code went to: the wait before another one holds for that account only.
    AccountModelState<std::string> recoveryCodeSentTo{};
    AccountModelInput<std::string> recoveryOTP{};      // the recovery code field
    AccountModelInput<std::string> recoveryKeyInput{}; // the Recovery Key field (recovery, kit unlock)
    AccountModelInput<std::string> newPassword{};      // recovery's new master password

    // Where cancelling recovery returns: the locked phase it began on, else signed out.
    const AccountPhase& recoveryReturnPhase() const { return recoveryReturnPhase_; }

    // --- recovery ---

    // How a step of the redeem form that asks the service came out: done; refused with the reason
    // on the error line (or not run, while another step is busy); or refused because the service
    // no longer takes the code, so the form goes back to where another one is asked for.
    enum class RedeemOutcome { done, refused, codeRefused };

    void beginRecovery();
    Task<void> sendRecoveryCode();
    Task<void> resendRecoveryCode();
    // The Recovery Key step's check, before the new password is asked for: the service hands the
    // recovery wrap out for the code without spending it, and the key must open it.
    Task<RedeemOutcome> checkRecoveryKey();
    Task<RedeemOutcome> completeRecovery();
    void cancelRecovery();
    // Fills the Recovery Key from a kit file's bytes, read as for the kit sign-in.
    Task<void> applyEmergencyKitRecovery(std::string pdfBytes);

    // --- the Emergency Kit form ---

    Task<void> unlockWithEmergencyKit(); // the Recovery Key unlock of needsVaultKey
    Task<void> cancelVaultKeyPrompt();   // needsVaultKey back to signedOut (signs out)

    // --- kit files ---

    // The credentials in a kit file, read through the kit PDF reader on its executor (or as text
    // without a reader); resumes on the main executor. None when a later kit was handed over
    // meanwhile.
    Task<std::optional<KitCredentials>> readEmergencyKit(std::string bytes);
    // An Emergency Kit file refused before it was read (not a kit, too large): its reason on the
    // error line.
    void showKitFileRefusal(std::string reason);

    // --- a new Emergency Kit (AccountRecoveryModel+KitRegeneration.cpp) ---

    // From the settings (unlocked only): made at once inside an open "keys" window, else after the
    // proof of identity the account asks for.
    Task<void> regenerateEmergencyKit();
    // Makes the new kit. Answers the account layer's refusal for the caller to show (an
    // AccountAuthError), or null when the kit is on show or the failure text is already set.
    Task<std::exception_ptr> runRegenerateEmergencyKit(std::optional<std::string> masterPassword);
    static std::string regenerationMessage(const std::exception_ptr& error);
    static std::string kitProofStartFailureMessage(const std::exception_ptr& error);

private:
    using RecoveryKitAddress = AccountRecoveryKitModel::RecoveryKitAddress;
    using RecoveryKitOccasion = AccountRecoveryKitModel::RecoveryKitOccasion;

    explicit AccountRecoveryModel(Dependencies dependencies);
    // The address recovery works on: locked(E)'s when recovery began there, else the address field's.
    std::string recoveryAddress() const;

    Dependencies deps_;
    AccountScreenState& screen_;
    Logger logger_{"AccountRecoveryModel"};
    AccountPhase recoveryReturnPhase_ = AccountPhase::signedOut();
    std::uint64_t kitReadGeneration_ = 0; // the latest kit file handed over
};

} // namespace velmora
