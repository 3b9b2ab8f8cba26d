#pragma once

#include "app/account/AccountRecoveryForm.hpp"
#include "app/account/AccountViewModel.hpp"
#include "app/account/EmergencyKitFileIntake.hpp"
#include "core/account/identity/PKCEChallenge.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The account window's own state and rules, apart from its widgets: which sign-in step shows,
// the address that step last moved on with, the address step's busy flag, the confirmation of a
// new master password (of the create-account form and of the reset), the recovery form's redeem
// step, the Secret Key help flag, and the form the view model's phase picks. Everything else is
// the view model's. Lives on the main executor; its tasks keep it alive until they end. Made
// shared with make().
class AccountOnboardingModel : public std::enable_shared_from_this<AccountOnboardingModel> {
public:
    // The steps of signing in, in order: the address, the master password (and Secret Key), and
    // the e-mailed code that takes the place of the password for an account made on the website.
    enum class Step { address, credentials, emailCode };
    using RedeemStep = AccountRecoveryForm::RedeemStep;

    // What the window shows, in the order the tests are made: a pending Emergency Kit hides
    // every form, whatever the phase.
    enum class Form { recoveryKit, unlock, recovery, vaultKey, masterPassword, signIn };

    // Which view-model call an Emergency Kit file goes to.
    enum class KitTarget { signIn, recovery };

    static std::shared_ptr<AccountOnboardingModel> make(std::shared_ptr<AccountViewModel> viewModel, Executor& main);
    ~AccountOnboardingModel();
    AccountOnboardingModel(const AccountOnboardingModel&) = delete;
    AccountOnboardingModel& operator=(const AccountOnboardingModel&) = delete;

    AccountViewModel& viewModel() const { return *viewModel_; }
    const std::shared_ptr<AccountViewModel>& sharedViewModel() const { return viewModel_; }

    // Called after every change of the window's own state (not the view model's).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // --- state ---
    Step step() const { return step_; }
    const std::optional<std::string>& checkedAddress() const { return checkedAddress_; }
    bool continueBusy() const { return continueBusy_; }
    const std::string& confirmPassword() const { return confirmPassword_; }
    RedeemStep redeemStep() const { return redeemStep_; }
    bool showingSecretKeyHelp() const { return showingSecretKeyHelp_; }

    // The step actually shown: credentials or the code step only while the checked address,
    // trimmed and not empty, names the same account (equal login salts) as `email`.
    static Step visibleStep(Step step, const std::string& email, const std::optional<std::string>& checkedAddress);
    Step visibleStep() const;
    Form form() const;
    static Form formFor(const AccountViewModel& viewModel);

    // The trimmed, lower-cased address while the sign-in step waits for a Secret Key in the
    // signed-out phase; empty otherwise. The wait for an arriving key restarts on its changes.
    std::string iCloudSecretKeyPollTrigger() const;

    // --- the address and sign-in steps ---
    bool isContinueDisabled() const;
    // Trims the address, asks the view model, and moves to the sign-in step unless the model
    // adopted a session of this computer. A second call while one runs returns at once.
    Task<void> continueFromAddress();
    // Back to the address step, forgetting the master password and the Secret Key typed.
    void changeAddress();
    bool isSignInDisabled() const;

    // --- the e-mailed code step ---
    // Asks for a sign-in code for the address shown and moves to the code step once it is sent.
    Task<void> sendSignInCode();
    // Back to the credentials step, the code forgotten; not while a code is being checked.
    void backFromSignInCode();
    bool isSignInCodeDisabled() const;

    // --- the create-account form, and the reset's new password ---
    void setConfirmPassword(std::string confirmation);
    bool isCreatePasswordDisabled(const std::string& email) const;

    // --- the Emergency Kit form of the needsVaultKey phase ---
    // "Unlock" and Return wait for a complete Recovery Key and for no unlock or prompt running.
    bool isVaultKeyUnlockDisabled() const;
    // Its Cancel and "Sign Out" are off while an unlock or a prompt runs.
    bool vaultKeyActionsDisabled() const;

    // --- the recovery form ---
    AccountRecoveryForm::Inputs recoveryInputs() const;
    Task<void> submitRecovery(RedeemStep pressedOn);
    void backFromRecovery(RedeemStep pressedOn);

    // --- the Secret Key help ---
    void setShowingSecretKeyHelp(bool showing);

    // --- Emergency Kit files ---
    // The outcome of reading a chosen or dropped file: its bytes go to the view model, a
    // refusal shows on the error line, an unreadable file changes nothing.
    void deliverKitFile(KitTarget target, const EmergencyKitFileIntake::Result& read);

    // --- the window's lifetime ---
    // When the window appears: a restored session, then a waiting Setup Code continuation.
    Task<void> appear();

    // "Signed up with Apple or Google? Choose Change to go back and continue with it."; none
    // without providers.
    static std::optional<std::string> providerSignInHint(const std::vector<AccountOAuthProvider>& providers);
    // "Continue with GitHub"
    static std::string providerButtonTitle(AccountOAuthProvider provider);

private:
    AccountOnboardingModel(std::shared_ptr<AccountViewModel> viewModel, Executor& main);
    void install();
    void setStep(Step next);
    void changed();
    void emailChanged(const std::string& email);
    void restartSecretKeyPoll();
    Task<void> continueSetupCode();
    // The redeem step after a step that asked the service ran on `ranOn`: `next` once it is done,
    // the code step when the code was refused.
    void redeemStepAfter(AccountRecoveryModel::RedeemOutcome outcome, RedeemStep ranOn, RedeemStep next);

    std::shared_ptr<AccountViewModel> viewModel_;
    Executor& main_;
    std::function<void()> onChange_;

    Step step_ = Step::address;
    std::optional<std::string> checkedAddress_;
    bool continueBusy_ = false;
    std::string confirmPassword_;
    RedeemStep redeemStep_ = RedeemStep::code;
    bool showingSecretKeyHelp_ = false;

    std::string pollTrigger_;
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
