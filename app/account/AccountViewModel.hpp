#pragma once

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountDeletionModel.hpp"
#include "app/account/AccountDevicesModel.hpp"
#include "app/account/AccountKeyBackupModel.hpp"
#include "app/account/AccountMasterPasswordModel.hpp"
#include "app/account/AccountReauthModel.hpp"
#include "app/account/AccountRecoveryKitModel.hpp"
#include "app/account/AccountRecoveryModel.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "app/account/AccountSignInModel.hpp"
#include "app/account/AccountSignupModel.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "app/account/AddAccountLinkModel.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class AccountEnrollment;
class LockBoundarySource;
class SecurityLockdownRoad;
class NotificationCenter;
class OriginDeviceNameCache;
class ScreenObservationMonitor;
class SecretKeyRevealAuthorizing;
class UnsavedEmergencyKit;
class UserDefaults;

// The owner of the account screens' models: it builds each screen's model over the one state they
// share (AccountScreenState) and hands them their hooks, adopts a session this computer holds,
// follows the end of one, and signs out. The screens' models: signing in and unlocking
// (signIn()), account setup (signup()), recovery and the Emergency Kit form, kit files and a new
// kit (recovery()), the Emergency Kit on show (recoveryKit()), the proof of identity before a
// guarded action (reauth()), the add-account link (addAccountLink()), the Secret Key screen
// (secretKey()), the device list (deviceList()), biometric unlock (biometricUnlock()), the vault
// key's backup switch (keyBackup()), the master password sheet (masterPassword()) and the deletion
// of the account (deletion()); the texts they share are AccountMessages. Plain C++ on the main
// executor: every member is called there, and every await on the facade comes back there. Built
// with make() and held shared; the tasks its subscriptions start hold it weakly until they start,
// and do nothing once it is gone.
class AccountViewModel : public std::enable_shared_from_this<AccountViewModel> {
public:
    // The screen on show, held by the state the account screens share.
    using Phase = AccountPhase;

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
        // A security lockdown hides a revealed key too; none: logged.
        SecurityLockdownRoad* securityLockdown = nullptr;
        // Takes the waiting add-account link from the shell's inbox (handed to the link's model);
        // none: links are not adopted.
        std::function<std::optional<AddAccountLinkModel::AddAccountLink>()> takeAddAccountLink{};
        // Builds the add-account link shown with a revealed Secret Key (the shell passes
        // SetupCodeLink::make); none: logged, and the reveal shows that the key is not available.
        std::function<std::optional<std::string>(std::string_view email, std::string_view secretKey)> setupLink{};
        // Reads a kit PDF handed to the kit sign-in and recovery (the shell passes
        // EmergencyKitHelperReader::makeForThisProgram(); handed to the recovery model); none: kits
        // are read as text only, which finds the credentials of a plain-text kit and none in a PDF
        // (logged at construction).
        std::shared_ptr<const EmergencyKitPDFReader> kitPDFReader{};
        // Where `kitPDFReader` runs, away from the main thread (it waits on a helper process);
        // required with a reader.
        Executor* kitReading = nullptr;
        // Where a new account's Emergency Kit is recorded as owed until the user keeps it (the
        // program's settings); none: not recorded, and a creation cut short is not told later.
        UserDefaults* settings = nullptr;
    };

    // Throws std::invalid_argument without a facade, a main executor or a notification centre, or
    // with a kit PDF reader but nowhere to run it.
    static std::shared_ptr<AccountViewModel> make(Dependencies dependencies);
    ~AccountViewModel();
    AccountViewModel(const AccountViewModel&) = delete;
    AccountViewModel& operator=(const AccountViewModel&) = delete;

    // --- watched fields ---

    // The phase, the error line and the address field, held by the state the account screens share.
    AccountModelState<Phase>& phase;
    AccountModelState<std::optional<std::string>>& errorMessage;
    AccountModelInput<std::string>& email;
    AccountModelState<std::optional<std::string>> signedOutNotice{}; // why this computer was signed out
    // The sign-up's confirmation link came in and no session followed it: the account is ready to
    // sign in to. Cleared once the phase leaves signedOut.
    AccountModelState<bool> emailConfirmed{false};

    // --- the screens' models ---

    // The state every account screen shares: the phase, the error line, the address field, the
    // master password's marks and the Secret Key upgrade.
    AccountScreenState& screen() const { return *screen_; }
    // Signing in and unlocking: the credentials, e-mailed-code and provider sign-ins and the unlock
    // form, with the master password and Secret Key fields they share.
    AccountSignInModel& signIn() const { return *signIn_; }
    // Account setup: the master password of an account with no vault yet, leaving the setup, and
    // the notice of a setup that found the account set up already.
    AccountSignupModel& signup() const { return *signup_; }
    // Recovery, the Emergency Kit form, the kit files handed to the forms and a new kit.
    AccountRecoveryModel& recovery() const { return *recovery_; }
    // The Emergency Kit screen's model: the kit the flows that make one put on show.
    AccountRecoveryKitModel& recoveryKit() const { return *recoveryKit_; }
    // The Emergency Kit a new account still owes, recorded in the settings; none without settings.
    UnsavedEmergencyKit* unsavedKit() const { return unsavedKit_.get(); }
    // The master-password prompt or the e-mailed code before a guarded action.
    AccountReauthModel& reauth() const { return *reauth_; }
    // The add-account link from another computer.
    AddAccountLinkModel& addAccountLink() const { return *addAccountLink_; }
    // The Secret Key screen's model, over the same shared state.
    AccountSecretKeyModel& secretKey() const { return *secretKey_; }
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
    // The first-run account-sync wish this model fulfils, if it was given one.
    const std::optional<FirstRunAccountSync>& firstRunAccountSync() const { return deps_.firstRunAccountSync; }

    // --- the session (AccountViewModel.cpp) ---

    // Adopts the session this computer already holds: unlocked when its stored vault-key copy
    // opens the vault, else locked(address), refined to needsVaultKey for an account without a
    // master password. Does nothing unless signed out.
    Task<void> checkForRestoredSession();
    // The sign-up's confirmation link: takes up any session it brought, else says the address is
    // confirmed.
    Task<void> followEmailConfirmation();
    // signedOutNotice from the recorded end-of-session notice.
    Task<void> refreshSignedOutNotice();
    // Clears the account's state when the session ended outside this model.
    Task<void> followEndedSession();
    // Follows every end of the session while the token is held (the settings pane holds it while
    // shown); the first follow runs at once, so an end that happened before counts.
    [[nodiscard]] ObservationToken watchSessionEnd();
    // The settings pane's dismissal of the notice of a session the service ended (which the
    // facade forgets too).
    Task<void> dismissSignedOutNotice();
    Task<void> signOut();
    // Opens a web page of the account website for a screen; without an opener it says so on the
    // error line.
    void openURL(const std::string& url);

private:
    // Tests set up a state several steps away through it (tests/app/account_support).
    friend class AccountViewModelArrangement;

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

    // After a sign-out or a deleted account: signed out, and this account's traces emptied.
    void runLocalAccountCleanup();
    // After the setup or the Emergency Kit form was left: the account chosen at onboarding and the
    // device names forgotten.
    void forgetLeftAccount(bool logMissingFirstRunStore);

    Dependencies deps_;
    Executor& main_;
    Logger logger_{"AccountViewModel"};

    std::shared_ptr<AccountScreenState> screen_;
    std::shared_ptr<AccountSignInModel> signIn_;
    std::shared_ptr<AccountSecretKeyModel> secretKey_;
    std::shared_ptr<AccountRecoveryKitModel> recoveryKit_ = std::make_shared<AccountRecoveryKitModel>();
    std::shared_ptr<UnsavedEmergencyKit> unsavedKit_;
    std::shared_ptr<AccountKeyBackupModel> keyBackup_;
    std::shared_ptr<AccountBiometricUnlockModel> biometric_;
    std::shared_ptr<AccountDevicesModel> devices_;
    std::shared_ptr<AccountMasterPasswordModel> masterPassword_;
    std::shared_ptr<AccountDeletionModel> deletion_;
    std::shared_ptr<AccountSignupModel> signup_;
    std::shared_ptr<AccountRecoveryModel> recovery_;
    std::shared_ptr<AccountReauthModel> reauth_;
    std::shared_ptr<AddAccountLinkModel> addAccountLink_;

    ObservationToken confirmationObserver_{};
    ObservationToken addAccountObserver_{};
    ObservationToken pendingDeletionObserver_{};
};

} // namespace velmora
