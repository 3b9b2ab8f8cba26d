#pragma once

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountDeletionModel.hpp"
#include "app/account/AccountDevicesModel.hpp"
#include "app/account/AccountKeyBackupModel.hpp"
#include "app/account/AccountMasterPasswordModel.hpp"
#include "app/account/AccountRecoveryKitModel.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "app/account/AccountSignInModel.hpp"
#include "app/account/AccountSignupModel.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class AccountEnrollment;
class LockBoundarySource;
class NotificationCenter;
class OriginDeviceNameCache;
class ScreenObservationMonitor;
class SecretKeyRevealAuthorizing;

// The coordinator of the account screens, and the model of those that have none of their own yet:
// the account window's Emergency Kit unlock and recovery, the Account & Sync settings pane and the
// re-authentication sheets. It adopts a session this computer holds, follows the end of one, holds
// what those screens show as watched fields, moves the phase that every account screen shares
// (AccountScreenState), and turns presses into calls on the account facade. Signing in and
// unlocking have their own model (AccountSignInModel, reached through signIn()), as have account
// setup (AccountSignupModel, signup()), the Secret Key screen (AccountSecretKeyModel,
// secretKey()), the Emergency Kit screen (recoveryKit()), the device list (deviceList()),
// biometric unlock (biometricUnlock()), the vault key's backup switch (keyBackup()), the master
// password sheet (masterPassword()) and the deletion of the account (deletion()), over the same
// shared state; the texts they share are AccountMessages. Plain C++ on the main executor: every
// member is called there, and every await on the facade comes back there. Built with make() and
// held shared; the tasks its subscriptions start hold it weakly until they start, and do nothing
// once it is gone.
//
// The flows live in AccountViewModel+<Area>.cpp. State, phases and lifecycle are in
// AccountViewModel.cpp.
class AccountViewModel : public std::enable_shared_from_this<AccountViewModel> {
public:
    // --- small types ---

    // The screen on show, held by the state the account screens share.
    using Phase = AccountPhase;

    // The guarded action waiting for re-authentication.
    using ReauthAction = AccountReauthAction;

    // The progress of one e-mailed-code channel.
    using PasswordlessCodeStep = AccountCodeStep;

    // The e-mailed-code re-authentication of an account without a master password.
    struct PasswordlessReauthState {
        PasswordlessCodeStep modalStep{}; // before one guarded action
        friend bool operator==(const PasswordlessReauthState&, const PasswordlessReauthState&) = default;
    };

    // The add-account link's pair, as the shell's inbox hands it out once.
    struct AddAccountLink {
        std::string email;
        std::string secretKey;
    };

    using SignInClock = AccountSignInModel::SignInClock;

    struct Dependencies {
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        Executor* main = nullptr;                         // required: where the model lives
        // Where the deep-link notifications are posted (the default centre); required.
        NotificationCenter* notificationCenter = nullptr;
        // The scheduled-deletion store's centre; none: `notificationCenter`.
        NotificationCenter* pendingDeletionNotifications = nullptr;
        // Opens a web page for the screens; none: logged and refused.
        std::function<void(const std::string& url)> openURL{};
        // Handed to the sign-in model: the provider sign-in, the slow sign-in's notice and its timing.
        std::shared_ptr<ProviderAuthenticating> providerAuth{}; // none: provider sign-in refused
        std::vector<AccountOAuthProvider> availableProviders{};
        // None: the first unlock does not switch sync to the account (logged at construction).
        std::optional<FirstRunAccountSync> firstRunAccountSync{};
        std::chrono::nanoseconds slowSignInThreshold = std::chrono::seconds(3);
        SignInClock signInNow{};                                   // none: the steady clock
        std::function<void(std::chrono::nanoseconds)> reportSignInTime{}; // none: logged
        // The device-owner check before the Secret Key is shown (handed to the Secret Key screen's
        // model, as are the monitor, the lock boundaries and the setup-link builder); none: the
        // reveal is refused.
        std::shared_ptr<SecretKeyRevealAuthorizing> secretKeyAuthorizer{};
        ScreenObservationMonitor* screenObservationMonitor = nullptr; // none: the reveal is refused
        // The names of the computers clips came from, cleared when the session ends; none: logged.
        OriginDeviceNameCache* originDeviceNameCache = nullptr;
        // Sleep, screen lock, screen saver and session switch hide a revealed key; none: logged.
        LockBoundarySource* lockBoundaries = nullptr; // outlives the model
        // Takes the waiting add-account link from the shell's inbox; none: links are not adopted.
        std::function<std::optional<AddAccountLink>()> takeAddAccountLink{};
        // Builds the add-account link shown with a revealed Secret Key (the shell passes
        // SetupCodeLink::make); none: logged, and the reveal shows that the key is not available.
        std::function<std::optional<std::string>(std::string_view email, std::string_view secretKey)> setupLink{};
        // Reads a kit PDF handed to the kit sign-in and recovery (the shell passes
        // EmergencyKitHelperReader::makeForThisProgram()); none: kits are read as text only, which
        // finds the credentials of a plain-text kit and none in a PDF (logged at construction).
        std::shared_ptr<const EmergencyKitPDFReader> kitPDFReader{};
        // Where `kitPDFReader` runs, away from the main thread (it waits on a helper process);
        // required with a reader.
        Executor* kitReading = nullptr;
    };

    // Throws std::invalid_argument without a facade, a main executor or a notification centre, or
    // with a kit PDF reader but nowhere to run it.
    static std::shared_ptr<AccountViewModel> make(Dependencies dependencies);
    ~AccountViewModel();
    AccountViewModel(const AccountViewModel&) = delete;
    AccountViewModel& operator=(const AccountViewModel&) = delete;

    // --- watched fields ---

    // The phase and the error line, held by the state the account screens share.
    AccountModelState<Phase>& phase;
    AccountModelState<std::optional<std::string>>& errorMessage;
    AccountModelInput<std::string>& email; // the address field, held by the shared state
    AccountModelState<bool> recoveryBusy{false};
    AccountModelState<std::optional<Date>> recoveryCodeLastSentAt{};
    AccountModelState<std::optional<std::string>> signedOutNotice{}; // why this computer was signed out
    AccountModelState<std::optional<ReauthAction>> pendingReauthAction{};
    AccountModelState<std::optional<std::string>> reauthError{};
    AccountModelState<bool> reauthBusy{false};
    AccountModelState<PasswordlessReauthState> passwordlessReauth{};
    AccountModelInput<std::string> recoveryOTP{};      // the recovery code field
    AccountModelInput<std::string> recoveryKeyInput{}; // the Recovery Key field (recovery, kit unlock)
    AccountModelInput<std::string> newPassword{};      // recovery's new master password
    AccountModelState<bool> hasMasterPassword{false}; // set through setHasMasterPassword only
    AccountModelState<bool> isConfirmedPasswordless{false};
    AccountModelState<bool>& needsSecretKeyUpgrade; // held by the shared state
    AccountModelState<bool> addAccountLinkArrived{false};
    AccountModelState<bool> setupCodePendingContinue{false};

    // --- plain state others read ---

    // The state every account screen shares: the phase, the error line, the Secret Key upgrade.
    AccountScreenState& screen() const { return *screen_; }
    // Signing in and unlocking: the credentials, e-mailed-code and provider sign-ins and the unlock
    // form, with the master password and Secret Key fields they share.
    AccountSignInModel& signIn() const { return *signIn_; }
    // The Secret Key screen's model, over the same shared state.
    AccountSecretKeyModel& secretKey() const { return *secretKey_; }
    // The Emergency Kit screen's model: the kit the flows that make one put on show.
    AccountRecoveryKitModel& recoveryKit() const { return *recoveryKit_; }
    // The synchronised-keychain backup of the vault key (unavailable on this desktop).
    AccountKeyBackupModel& keyBackup() const { return *keyBackup_; }
    // The account's devices as the settings list them, removing one and signing out the others.
    AccountDevicesModel& deviceList() const { return *devices_; }
    // Biometric unlock (unavailable on this desktop): what the unlock forms would offer.
    AccountBiometricUnlockModel& biometricUnlock() const { return *biometric_; }
    // The master password sheet's model: adding, changing, the Secret Key addition and the
    // add mode's e-mailed code.
    AccountMasterPasswordModel& masterPassword() const { return *masterPassword_; }
    // Deleting the account, its e-mailed code, and the scheduled deletion with its cancel.
    AccountDeletionModel& deletion() const { return *deletion_; }
    // Account setup: the master password of an account with no vault yet, leaving the setup, and
    // the notice of a setup that found the account set up already.
    AccountSignupModel& signup() const { return *signup_; }
    // Incremented on every assignment of `phase`, also when the value does not change; a flow
    // compares it across an await to know that nothing else moved the phase meanwhile.
    std::uint64_t phaseTransitions() const { return screen_->phaseTransitions(); }
    const Phase& recoveryReturnPhase() const { return recoveryReturnPhase_; }
    AccountEnrollment& enrollment() const { return *deps_.enrollment; }

    // --- state, phases and lifecycle (AccountViewModel.cpp) ---

    // Adopts the session this computer already holds: unlocked when its stored vault-key copy
    // opens the vault, else locked(address), refined to needsVaultKey for an account without a
    // master password. Does nothing unless signed out.
    Task<void> checkForRestoredSession();
    // signedOutNotice from the recorded end-of-session notice.
    Task<void> refreshSignedOutNotice();
    // Clears the account's state when the session ended outside this model.
    Task<void> followEndedSession();
    // Follows every end of the session while the token is held (the settings pane holds it while
    // shown); the first follow runs at once, so an end that happened before counts.
    [[nodiscard]] ObservationToken watchSessionEnd();
    // Every assignment of true also clears isConfirmedPasswordless.
    void setHasMasterPassword(bool value);
    // Typing in a field of a form, a change of step, or a key sheet coming on screen takes a stale
    // failure text off the error line.
    void clearErrorMessage();
    // The settings pane's dismissal of the notice of a session the service ended (which the
    // facade forgets too).
    Task<void> dismissSignedOutNotice();
    // The pane took in the arrival of an add-account link.
    void consumeAddAccountLinkArrival();
    // The first-run account-sync wish this model fulfils, if it was given one.
    const std::optional<FirstRunAccountSync>& firstRunAccountSync() const { return deps_.firstRunAccountSync; }
    // An Emergency Kit file refused before it was read (not a kit, too large): its reason on the
    // error line.
    void showKitFileRefusal(std::string reason);
    // Opens a web page of the account website for a screen; without an opener it says so on the
    // error line.
    void openURL(const std::string& url);

    // --- add-account link (AccountViewModel+AddAccountLink.cpp) ---

    // Takes the waiting add-account link and pre-fills the address step with it (signed out only).
    Task<void> adoptAddAccountLink();
    // True when a link's continue is pending while signed out; always clears the pending flag.
    bool consumeSetupCodeContinue();

    // --- declared for the flows that build on this model; each is defined in its own file ---

    // The Emergency Kit form (AccountViewModel+Recovery.cpp)
    Task<void> unlockWithEmergencyKit();       // the Recovery Key unlock of needsVaultKey
    Task<void> cancelVaultKeyPrompt();         // needsVaultKey back to signedOut (signs out)
    // Recovery (AccountViewModel+Recovery.cpp)
    void beginRecovery();
    Task<void> sendRecoveryCode();
    Task<void> resendRecoveryCode();
    Task<void> completeRecovery();
    void cancelRecovery();
    // Fills the Recovery Key from a kit file's bytes, read as for the kit sign-in.
    Task<void> applyEmergencyKitRecovery(std::string pdfBytes);
    // The master-password prompt before a guarded action (AccountViewModel+Reauth.cpp)
    Task<void> confirmMasterPassword(std::string password);
    void askForMasterPassword(ReauthAction before);
    void cancelMasterPasswordPrompt();
    // Emergency Kit regeneration (AccountViewModel+KitRegeneration.cpp)
    Task<void> regenerateEmergencyKit();
    // Re-authentication by e-mailed code (AccountViewModel+Reauth.cpp)
    Task<void> requestPasswordlessCode();
    Task<void> submitPasswordlessCode(std::string code);
    void cancelPasswordlessReauth();
    // Sign-out (AccountViewModel.cpp)
    Task<void> signOut();

    // --- the e-mailed code: the members its flows share (AccountViewModel+Reauth.cpp) ---

    // The modal channel: an e-mailed code before a guarded action.
    Task<void> askForPasswordlessReauth(ReauthAction before);
    Task<void> confirmPasswordlessReauthCode(std::string code);
    Task<void> resendPasswordlessReauthCode();

    // --- recovery and the Emergency Kit: results and texts shared with other flows ---
    // Makes the new kit (AccountViewModel+KitRegeneration.cpp). Answers the account layer's
    // refusal for the caller to show (an AccountAuthError), or null when the kit is on show or
    // the failure text is already set.
    Task<std::exception_ptr> runRegenerateEmergencyKit(std::optional<std::string> masterPassword);
    static std::string regenerationMessage(const std::exception_ptr& error);
    static std::string kitProofStartFailureMessage(const std::exception_ptr& error);

private:
    using RecoveryKitAddress = AccountRecoveryKitModel::RecoveryKitAddress;
    using RecoveryKitOccasion = AccountRecoveryKitModel::RecoveryKitOccasion;

    // Tests set up a state several steps away through it (tests/app/account_support).
    friend class AccountViewModelArrangement;
    friend class AccountRecoveryArrangement; // recovery, setup and kit tests

    AccountViewModel(Dependencies dependencies, std::shared_ptr<AccountScreenState> screen);
    void installSubscriptions();
    // Assigns the phase through the shared state, which runs every screen's listener at once,
    // before the caller goes on.
    void setPhase(Phase next);
    void phaseDidChange(const Phase& next);
    // Two addresses name the same account when their login salts are equal.
    static bool sameAccount(const std::string& a, const std::string& b);

    void adoptRestoredSession(const std::string& address, Phase next);
    Task<void> refineRestoredLockedPhase(std::string address, std::uint64_t adoptedAt);
    // True when this computer's stored copy opened the vault (then the phase is unlocked).
    Task<bool> openWithThisComputersCopy();
    // After a setup or provider sign-in whose session another sign-in replaced.
    Task<void> followLiveSession(std::optional<std::string> setUp, std::optional<std::string> live);

    // Runs `body` on the model while a task holds it; does nothing once the model is gone.
    static Task<void> whileHeld(std::shared_ptr<AccountViewModel> model,
                                std::function<Task<void>(AccountViewModel&)> body);
    // The stored copy's unlock and a kit file's reading for the sign-in model, while a task holds
    // the model; false and none once it is gone.
    static Task<bool> openWhileHeld(std::shared_ptr<AccountViewModel> model);
    static Task<std::optional<EmergencyKitDocument::ExtractedCredentials>> readKitWhileHeld(
        std::shared_ptr<AccountViewModel> model, std::string bytes);
    // Runs `task` on the main executor while the model is alive; the top catches and logs.
    static void runDetached(const std::weak_ptr<AccountViewModel>& weak, const char* what,
                            std::function<Task<void>(AccountViewModel&)> body);

    // Recovery and the Emergency Kit (AccountViewModel+Recovery/+KitRegeneration/+KitReading).
    // The address recovery works on: locked(E)'s when recovery began there, else `email`.
    std::string recoveryAddress() const;
    // The credentials in a kit file, read through the kit PDF reader on `kitReading` (or as text
    // without a reader); resumes on the main executor. None when a later kit was applied meanwhile.
    Task<std::optional<EmergencyKitDocument::ExtractedCredentials>> readEmergencyKit(std::string bytes);

    Dependencies deps_;
    Executor& main_;
    Logger logger_{"AccountViewModel"};

    std::shared_ptr<AccountScreenState> screen_;
    std::shared_ptr<AccountSignInModel> signIn_;
    std::shared_ptr<AccountSecretKeyModel> secretKey_;
    std::shared_ptr<AccountRecoveryKitModel> recoveryKit_ = std::make_shared<AccountRecoveryKitModel>();
    std::shared_ptr<AccountKeyBackupModel> keyBackup_;
    std::shared_ptr<AccountBiometricUnlockModel> biometric_;
    std::shared_ptr<AccountDevicesModel> devices_;
    std::shared_ptr<AccountMasterPasswordModel> masterPassword_;
    std::shared_ptr<AccountDeletionModel> deletion_;
    std::shared_ptr<AccountSignupModel> signup_;
    Phase recoveryReturnPhase_ = Phase::signedOut();
    std::uint64_t kitReadGeneration_ = 0; // the latest kit file handed to the model

    ObservationToken confirmationObserver_{};
    ObservationToken addAccountObserver_{};
    ObservationToken pendingDeletionObserver_{};

    // --- the e-mailed code and the end of the session: private helpers ---
    // The master-password prompt or the e-mailed code, by what the account has.
    Task<void> requestReauth(ReauthAction before);
    // The modal channel's switch to the master password when the service demands it.
    void switchModalReauthToMasterPassword(const ReauthAction& action);
    // Asks for an e-mailed code for the action and shows the code step; the failure, or null.
    Task<std::exception_ptr> startModalReauthCode(ReauthAction action);
    // After a sign-out or a deleted account: signed out, and this account's traces emptied.
    void runLocalAccountCleanup();
    // After the setup was left: the account chosen at onboarding and the device names forgotten.
    void forgetLeftSetup();
};

} // namespace velmora
