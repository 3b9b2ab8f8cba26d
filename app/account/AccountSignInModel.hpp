#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "core/account/identity/PKCEChallenge.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class AccountBiometricUnlockModel;
class AccountEnrollment;
class AccountRecoveryKitModel;
class AccountSecretKeyModel;
class Executor;
class ProviderAuthenticating;
struct ProviderAuthentication;

// Signing in and unlocking: the credentials step (the address's Secret Key, the sign-in attempt the
// user can cancel, the notice when it is slow), signing in with an e-mailed code, signing in with
// an identity provider, and the unlock form of a session whose vault is closed. It owns what those
// forms share: the master password and Secret Key fields and whether the Secret Key must be typed.
// Plain C++ on the main executor over the phase the account screens share: it moves the phase
// through AccountScreenState and puts failures on the shared error line. What becomes of a
// session it opens (taken over as a restore would take it, followed when another sign-in replaced
// it) is the account screens' coordinator's, reached through the session hooks below. Built with
// make() and held shared; a running attempt holds it.
class AccountSignInModel : public std::enable_shared_from_this<AccountSignInModel> {
public:
    using Phase = AccountPhase;
    using SignInClock = std::function<std::chrono::steady_clock::time_point()>;
    using KitCredentials = EmergencyKitDocument::ExtractedCredentials;

    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};             // required
        std::shared_ptr<AccountEnrollment> enrollment{};          // required
        Executor* main = nullptr;                                 // required
        std::shared_ptr<AccountSecretKeyModel> secretKey{};       // required: read again after a sign-in
        std::shared_ptr<AccountBiometricUnlockModel> biometric{}; // required: what the unlock form offers
        std::shared_ptr<AccountRecoveryKitModel> recoveryKit{};   // required: a provider's new vault's kit

        // --- the session hooks (all required) ---
        // Records what the service says about the account's master password; true also means it
        // is not passwordless.
        std::function<void(bool has)> setHasMasterPassword{};
        // Records that the account is confirmed to have no master password (or not).
        std::function<void(bool confirmed)> setConfirmedPasswordless{};
        // Takes over the session held here for `address` on the screen `next`, as a restore would.
        std::function<void(std::string address, Phase next)> adoptSession{};
        // Looks at the session held here as a launch does (signed out only).
        std::function<Task<void>()> restoreHeldSession{};
        // After a sign-in whose session another sign-in replaced: the live one is followed.
        std::function<Task<void>(std::optional<std::string> setUp, std::optional<std::string> live)>
            followLiveSession{};
        // True when this computer's stored vault-key copy opened the vault (the phase is then unlocked).
        std::function<Task<bool>()> openWithThisComputersCopy{};
        // Reads the scheduled deletion of the account again.
        std::function<Task<void>()> refreshScheduledDeletion{};
        // The credentials in a kit file; none when a later kit was handed over meanwhile.
        std::function<Task<std::optional<KitCredentials>>(std::string bytes)> readEmergencyKit{};
        // The Emergency Kit form on show, its Recovery Key field empty.
        std::function<void()> showVaultKeyForm{};
        // The Emergency Kit form's unlock is running (the biometric unlock waits for it).
        std::function<bool()> recoveryKeyUnlockBusy{};

        std::shared_ptr<ProviderAuthenticating> providerAuth{}; // none: provider sign-in refused
        std::vector<AccountOAuthProvider> availableProviders{};
        std::chrono::nanoseconds slowSignInThreshold = std::chrono::seconds(3);
        SignInClock signInNow{};                                          // none: the steady clock
        std::function<void(std::chrono::nanoseconds)> reportSignInTime{}; // none: logged
    };

    // Throws std::invalid_argument without any of the required dependencies.
    static std::shared_ptr<AccountSignInModel> make(Dependencies dependencies);
    ~AccountSignInModel();
    AccountSignInModel(const AccountSignInModel&) = delete;
    AccountSignInModel& operator=(const AccountSignInModel&) = delete;

    // --- watched fields ---

    AccountModelInput<std::string> password{};       // the master password field
    AccountModelInput<std::string> secretKeyInput{}; // the Secret Key field
    AccountModelState<bool> needsSecretKey{false};
    // This computer holds the Secret Key of the account being signed in or unlocked. A Secret Key
    // field shown after a refusal may then stay empty: the held key is used again, and it is
    // kept until a typed key opens the account.
    AccountModelState<bool> secretKeyHeldHere{false};
    AccountModelState<bool> secretKeyFoundInICloud{false};
    AccountModelState<bool> unlockBusy{false};
    AccountModelState<bool> signInInFlight{false};
    AccountModelState<std::optional<std::string>> slowSignInMessage{};
    AccountModelState<bool> providerBusy{false};
    // Signing in with an e-mailed code, for an account made on the website that has no master
    // password yet: the code field, the address the last code went to (the code step shows while
    // it is set), whether that code was a second or later one, and a request or check in flight.
    AccountModelInput<std::string> signInCode{};
    AccountModelState<std::optional<std::string>> signInCodeSentTo{};
    AccountModelState<bool> signInCodeResent{false};
    AccountModelState<bool> signInCodeBusy{false};

    // --- plain state others read ---

    std::uint64_t signInGeneration() const { return signInGeneration_; }
    const std::vector<AccountOAuthProvider>& availableProviders() const { return deps_.availableProviders; }
    std::chrono::nanoseconds slowSignInThreshold() const { return deps_.slowSignInThreshold; }
    // The Secret Key text the last Setup Code link filled in, while it is held.
    const std::optional<std::string>& setupCodeFilledKey() const { return setupCodeFilledKey_; }

    // --- the coordinator's calls ---

    // An add-account link's Secret Key for `email`, used by the next address step at most.
    void holdSetupCodeKey(std::string email, std::string secretKey);
    // What forgetting the credentials leaves: the end of a session also forgets that this
    // computer held the key, a sign-out leaves that to the next address step.
    enum class Forget { credentials, credentialsAndHeldKey };
    // The typed credentials and where the Secret Key would come from, forgotten when the session ends.
    void forgetCredentials(Forget what);

    // --- sign-in (AccountSignInModel.cpp) ---

    Task<bool> continueWithEmail();        // the address step; false: show the credentials step
    Task<void> performCancellableSignIn(); // the credentials step's sign-in
    Task<void> cancelSignIn();             // the credentials step's cancel (signs out)
    // Fills the Secret Key (and an empty address) from a kit file's bytes. The file is read away
    // from the main thread; when another kit is applied meanwhile, only the later one counts.
    Task<void> applyEmergencyKitSignIn(std::string pdfBytes);
    Task<void> pollForArrivingICloudSecretKey(); // never polls here: no cloud keychain
    // The phase for the session held here for `signedIn`: unlocked when this computer's stored
    // copy opens the vault, else locked, needsVaultKey for an account without a master password,
    // or needsMasterPassword for one with no vault yet. Changes nothing itself.
    Task<Phase> phaseOfHeldSession(std::string signedIn);

    // --- sign-in by e-mailed code (AccountSignInModel+EmailCode.cpp) ---

    // Asks the service to mail a sign-in code to the typed address; true when it was sent (the
    // window then shows the code step).
    Task<bool> requestSignInCode();
    Task<void> resendSignInCode(); // another code to the address the last one went to
    // Checks `signInCode`; the session it opens is taken over as a restore would take it: an
    // account with no vault yet goes on to its master password, one with a vault to its unlock.
    Task<void> submitSignInCode();
    void cancelSignInCode();          // the code step's Back: the code forgotten
    bool canSubmitSignInCode() const; // a code of 6 to 8 digits for the address shown
    // The text for a failed request (`checking` false) or check of a sign-in code.
    static std::string signInCodeMessage(const std::exception_ptr& error, bool checking);

    // --- provider sign-in (AccountSignInModel+Provider.cpp) ---

    Task<void> signInWith(AccountOAuthProvider provider);
    Task<void> finishProviderSignIn(ProviderAuthentication authentication, AccountOAuthProvider provider);
    // The message for a failed provider sign-in, naming the provider.
    static std::string providerMessage(const std::exception_ptr& error, AccountOAuthProvider provider);

    // --- unlock (AccountSignInModel+Unlock.cpp) ---

    Task<void> unlock();               // the master-password unlock of locked(E)
    Task<void> unlockWithBiometrics(); // refused here: no biometric unlock on this desktop

    // The message of a refused sign-in (`withAddress`) or unlock. A refusal of the credentials
    // names the Secret Key beside the password, since the service cannot tell the two apart:
    // `heldKeyUsed` says that this computer's own key took part (and is kept), else a typed one
    // did. Any other failure reads as the account screens' general text.
    static std::string credentialsMessage(const std::exception_ptr& error, bool heldKeyUsed, bool withAddress);

private:
    friend class AccountViewModelArrangement; // tests only

    explicit AccountSignInModel(Dependencies dependencies);
    // Two addresses name the same account when their login salts are equal.
    static bool sameAccount(const std::string& a, const std::string& b);
    void addressDidChange(const std::string& previous, const std::string& current);

    Dependencies deps_;
    AccountScreenState& screen_;
    Executor& main_;
    Logger logger_{"AccountSignInModel"};

    std::uint64_t signInGeneration_ = 0;
    std::optional<std::string> rejectedICloudSecretKey_{};
    std::optional<std::pair<std::string, std::string>> setupCodeSecretKey_{}; // (email, key)
    std::optional<std::string> setupCodeFilledKey_{};
    TimerHandle slowSignInTimer_{};
    std::shared_ptr<void> activeSignIn_{}; // the running sign-in's cancellation
};

} // namespace velmora
