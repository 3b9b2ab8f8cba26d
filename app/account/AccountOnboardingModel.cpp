/*
 * Decides which step or form the account window shows and turns its presses into calls on the view
 * model. View-model changes arrive through the subscriptions made in install(), and changes of the
 * window's own state end in changed(), which tells the widgets to read again. step_ holds the step
 * that was asked for, while visibleStep() falls back to the address unless the typed address still
 * names the account that was checked. Coroutines that touch the model after a wait hold it through
 * shared_from_this() and check the state again where it may have moved on. A Secret Key poll
 * follows the same state and is restarted whenever one of its conditions may have changed.
 */
#include "app/account/AccountOnboardingModel.hpp"

#include "app/account/AccountAddressStep.hpp"
#include "app/account/AccountCreateFormValidation.hpp"
#include "app/account/AccountCredentialsStep.hpp"
#include "app/account/AccountMasterPasswordForm.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <stdexcept>

namespace velmora {
namespace {

using Kind = AccountViewModel::Phase::Kind;

// The tasks the window starts hold the model and the window state alive until they end; a
// failure of one has already reached the error line through the view model.
Task<void> pollForArrivingKeyOnce(std::shared_ptr<AccountViewModel> viewModel) {
    // The coroutine owns its shared pointer, so the view model outlives the wait even when the
    // window's model is destroyed first.
    Task<void> poll = viewModel->signIn().pollForArrivingICloudSecretKey();
    co_await std::move(poll);
}

} // namespace

// Builds in two stages because install() calls weak_from_this(), which yields an empty pointer
// until a shared_ptr owns the object. Moved into the constructor, the subscriptions would compile
// and never reach the model.
std::shared_ptr<AccountOnboardingModel> AccountOnboardingModel::make(std::shared_ptr<AccountViewModel> viewModel,
                                                                     Executor& main) {
    if (!viewModel) throw std::invalid_argument("AccountOnboardingModel needs a view model");
    // The constructor is private, which std::make_shared could not call.
    std::shared_ptr<AccountOnboardingModel> model(new AccountOnboardingModel(std::move(viewModel), main));
    model->install();
    return model;
}

// Only a reference to the executor is kept, so the executor has to outlive the model.
AccountOnboardingModel::AccountOnboardingModel(std::shared_ptr<AccountViewModel> viewModel, Executor& main)
    : viewModel_(std::move(viewModel)), main_(main) {}

AccountOnboardingModel::~AccountOnboardingModel() {
    // A code asked for in this window is forgotten with it; the next window starts at the address.
    viewModel_->signIn().cancelSignInCode();
}

// The callbacks capture a weak pointer. The model owns the view model, so a strong capture would
// close a ring of owners and the destructor would not run.
void AccountOnboardingModel::install() {
    const std::weak_ptr<AccountOnboardingModel> weak = weak_from_this();
    AccountViewModel& vm = *viewModel_;
    subscriptions_.push_back(vm.email.subscribe(main_, [weak](const std::string& email) {
        if (auto self = weak.lock()) self->emailChanged(email);
    }));
    // Each reported phase change starts the recovery form over at its code step and drops the
    // typed confirmation, so neither carries over from one form to the next.
    subscriptions_.push_back(vm.phase.subscribe(main_, [weak](const AccountViewModel::Phase&) {
        auto self = weak.lock();
        if (!self) return;
        self->redeemStep_ = RedeemStep::code;
        self->confirmPassword_.clear();
        self->changed();
        self->restartSecretKeyPoll();
    }));
    // needsSecretKey is one of the conditions in iCloudSecretKeyPollTrigger(), so a change in
    // either direction can start a wait or end one.
    subscriptions_.push_back(vm.signIn().needsSecretKey.subscribe(main_, [weak](const bool&) {
        if (auto self = weak.lock()) self->restartSecretKeyPoll();
    }));
    // A code step whose code is gone (taken, or forgotten by the model) gives way to the
    // credentials step, so that a later return to signing in does not find it waiting.
    subscriptions_.push_back(
        vm.signIn().signInCodeSentTo.subscribe(main_, [weak](const std::optional<std::string>& sentTo) {
            auto self = weak.lock();
            if (!self || sentTo || self->step_ != Step::emailCode) return;
            // sentTo is the value that was reported and get() the value now; the code step is left
            // only when both are empty.
            if (self->viewModel_->signIn().signInCodeSentTo.get()) return; // a new code was sent since
            self->setStep(Step::credentials);
        }));
    subscriptions_.push_back(vm.addAccountLink().setupCodePendingContinue.subscribe(main_, [weak](const bool& pending) {
        auto self = weak.lock();
        // Only a turn to true matters. appear() may try the same continuation, and
        // consumeSetupCodeContinue() settles which of the two carries it out.
        if (!self || !pending) return;
        spawn(self->main_, self->continueSetupCode());
    }));
}

void AccountOnboardingModel::changed() {
    // The callback is optional, and calling an empty std::function would throw.
    if (onChange_) onChange_();
}

// Takes everything as arguments so that emailChanged() can judge an address just reported. With
// step credentials, a checked address of blanks trims to nothing and gives address; a checked
// address with another login salt than `email` also gives address; equal salts give credentials
// back. The code step passes through the same test.
AccountOnboardingModel::Step AccountOnboardingModel::visibleStep(Step step, const std::string& email,
                                                                 const std::optional<std::string>& checkedAddress) {
    if (step == Step::address || !checkedAddress) return Step::address;
    const std::string checked = Text::trimmingSpacesAndNewlines(*checkedAddress);
    if (checked.empty()) return Step::address;
    return AccountCrypto::loginSalt(email) == AccountCrypto::loginSalt(checked) ? step : Step::address;
}

AccountOnboardingModel::Step AccountOnboardingModel::visibleStep() const {
    return visibleStep(step_, viewModel_->email.get(), checkedAddress_);
}

// The recovery key is tested before the phase, so a kit still waiting to be dealt with cannot be
// covered by a phase change. The working phase maps to the sign-in form, which therefore stays up
// while a call runs.
AccountOnboardingModel::Form AccountOnboardingModel::formFor(const AccountViewModel& vm) {
    if (vm.recoveryKit().recoveryKeyHex.get()) return Form::recoveryKit;
    switch (vm.phase.get().kind) {
    case Kind::locked: return Form::unlock;
    case Kind::recoveryRequest:
    case Kind::recoveryRedeem: return Form::recovery;
    case Kind::needsVaultKey: return Form::vaultKey;
    case Kind::needsMasterPassword: return Form::masterPassword;
    case Kind::signedOut:
    case Kind::working:
    case Kind::unlocked: return Form::signIn;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new phase kind is not handled.
    return Form::signIn;
}

AccountOnboardingModel::Form AccountOnboardingModel::form() const { return formFor(*viewModel_); }

// Reads the visible step rather than step_, so an edit that hides the credentials step also ends
// the wait. Trimming and lower-casing mean that other capitals or outer spaces in the same address
// do not count as a change.
std::string AccountOnboardingModel::iCloudSecretKeyPollTrigger() const {
    if (visibleStep() != Step::credentials || !viewModel_->phase.get().is(Kind::signedOut) ||
        !viewModel_->signIn().needsSecretKey.get()) {
        return {};
    }
    return Text::lowercased(Text::trimmingSpacesAndNewlines(viewModel_->email.get()));
}

// Cheap to call after any change, since it acts only when the trigger differs from the last one.
// From empty to an address it starts a wait, for the same address again it does nothing, and from
// an address to empty it only records the change.
void AccountOnboardingModel::restartSecretKeyPoll() {
    std::string trigger = iCloudSecretKeyPollTrigger();
    if (trigger == pollTrigger_) return;
    pollTrigger_ = std::move(trigger);
    // The empty trigger has been stored by now, so the same address starts a new wait when the
    // conditions return.
    if (pollTrigger_.empty()) return;
    // The view model's wait is the one that ends when its conditions go; a wait started for an
    // earlier trigger finds them gone and ends by itself.
    spawn(main_, pollForArrivingKeyOnce(viewModel_));
}

// Asking for the current step does nothing at all, so the error line and the typed confirmation
// survive it. Leaving the code step does not forget the code here; callers that need that cancel
// it first.
void AccountOnboardingModel::setStep(Step next) {
    if (next == step_) return;
    const Step previous = step_;
    // Written before the view model is touched, so that whatever reacts to the cleared password or
    // error line already reads the new step.
    step_ = next;
    confirmPassword_.clear();
    if (previous == Step::credentials) viewModel_->signIn().password.set({});
    viewModel_->screen().clearErrorMessage();
    changed();
    restartSecretKeyPoll();
}

// Makes the fallback of visibleStep() permanent. Once the address names another account, step_
// itself returns to address, and typing the old address back does not bring the credentials step
// back without a new Continue. The code belonged to the former address and is cancelled with it.
void AccountOnboardingModel::emailChanged(const std::string& email) {
    if (step_ != Step::address && visibleStep(step_, email, checkedAddress_) == Step::address) {
        viewModel_->signIn().cancelSignInCode();
        setStep(Step::address);
    } else {
        changed();
    }
    // After setStep() the trigger is already up to date and this returns at once; the call is
    // there for the other branch.
    restartSecretKeyPoll();
}

bool AccountOnboardingModel::isContinueDisabled() const {
    return AccountAddressStep::isContinueDisabled(continueBusy_, viewModel_->phase.get(), viewModel_->email.get());
}

Task<void> AccountOnboardingModel::continueFromAddress() {
    const std::shared_ptr<AccountOnboardingModel> self = shared_from_this();
    if (continueBusy_) co_return;
    // Set before the first wait, so a second press on the same executor finds it and stops.
    continueBusy_ = true;
    changed();
    AccountViewModel& vm = *viewModel_;
    // The field is rewritten before the question is asked, so the view model works with the tidied
    // address and checkedAddress_ later takes it from the same field.
    vm.email.set(AccountAddressStep::continuingAddress(vm.email.get()));
    bool adopted = false;
    try {
        Task<bool> ask = vm.signIn().continueWithEmail();
        adopted = co_await std::move(ask);
    } catch (...) {
        // The view model reports its own failures; the step stays where it was.
        Logger("AccountOnboarding")
            .error("The address step could not continue ({}); it stays where it was",
                   {pub(currentExceptionTypeName())});
        // Every way out after the flag was set has to clear it, or later calls would stop at the
        // check at the top.
        continueBusy_ = false;
        changed();
        co_return;
    }
    if (!adopted) {
        // Stored before setStep(), because the poll restart inside it asks visibleStep(), which
        // answers address as long as no matching address is stored.
        checkedAddress_ = vm.email.get();
        setStep(Step::credentials);
    }
    continueBusy_ = false;
    // Also needed when step_ was credentials already: setStep() then did nothing, although
    // checkedAddress_ may be new.
    changed();
    restartSecretKeyPoll();
}

void AccountOnboardingModel::changeAddress() {
    AccountViewModel& vm = *viewModel_;
    // Cleared here as well because setStep() forgets the password only when leaving the
    // credentials step, and this can be called from the code step.
    vm.signIn().password.set({});
    vm.signIn().secretKeyInput.set({});
    // The cancelled code may make the signInCodeSentTo subscription ask for credentials. Whether
    // that comes before or after the next line, the address step wins, since the subscription acts
    // only while step_ is emailCode.
    vm.signIn().cancelSignInCode();
    setStep(Step::address);
}

Task<void> AccountOnboardingModel::sendSignInCode() {
    const std::shared_ptr<AccountOnboardingModel> self = shared_from_this();
    // Tests the step on show, so a credentials step hidden by an edited address sends no code.
    if (visibleStep() != Step::credentials) co_return;
    Task<bool> asking = viewModel_->signIn().requestSignInCode();
    const bool sent = co_await std::move(asking);
    // Only when the credentials step is still the one on show and idle: an address changed
    // meanwhile has taken the window elsewhere, and a password sign-in started meanwhile keeps it.
    if (sent && visibleStep() == Step::credentials && viewModel_->phase.get().is(Kind::signedOut) &&
        !viewModel_->signIn().signInInFlight.get()) {
        setStep(Step::emailCode);
    }
}

void AccountOnboardingModel::backFromSignInCode() {
    if (step_ != Step::emailCode || viewModel_->signIn().signInCodeBusy.get()) return;
    viewModel_->signIn().cancelSignInCode();
    // The subscription on signInCodeSentTo may ask for the same step; the later of the two calls
    // finds it set and does nothing.
    setStep(Step::credentials);
}

bool AccountOnboardingModel::isSignInCodeDisabled() const { return !viewModel_->signIn().canSubmitSignInCode(); }

// Gathers the current values into a plain struct and leaves the rule to AccountCredentialsStep, so
// a new condition needs a field there and a line here.
bool AccountOnboardingModel::isSignInDisabled() const {
    const AccountViewModel& vm = *viewModel_;
    AccountCredentialsStep::Inputs inputs;
    inputs.phase = vm.phase.get();
    inputs.email = vm.email.get();
    inputs.password = vm.signIn().password.get();
    inputs.needsSecretKey = vm.signIn().needsSecretKey.get();
    inputs.secretKeyHeldHere = vm.signIn().secretKeyHeldHere.get();
    inputs.secretKeyInput = vm.signIn().secretKeyInput.get();
    inputs.signInInFlight = vm.signIn().signInInFlight.get();
    return AccountCredentialsStep::isSignInDisabled(inputs);
}

// An equal text returns before the error line is cleared, so a widget writing back what it was
// just given neither removes a message nor causes another round of changed().
void AccountOnboardingModel::setConfirmPassword(std::string confirmation) {
    if (confirmation == confirmPassword_) return;
    confirmPassword_ = std::move(confirmation);
    viewModel_->screen().clearErrorMessage();
    changed();
}

bool AccountOnboardingModel::isCreatePasswordDisabled(const std::string& email) const {
    AccountMasterPasswordForm::Inputs inputs;
    inputs.email = email;
    // The create-account form shares its password field with the sign-in form; only the
    // confirmation is kept in this class.
    inputs.password = viewModel_->signIn().password.get();
    inputs.confirmPassword = confirmPassword_;
    inputs.signupBusy = viewModel_->signup().signupBusy.get();
    return AccountMasterPasswordForm::isCreatePasswordDisabled(inputs);
}

bool AccountOnboardingModel::vaultKeyActionsDisabled() const {
    return viewModel_->biometricUnlock().biometricPromptBusy.get() || viewModel_->recovery().recoveryBusy.get();
}

// False only when nothing is running and the key is complete. A complete key during a biometric
// prompt still gives true, and so does an incomplete key at rest.
bool AccountOnboardingModel::isVaultKeyUnlockDisabled() const {
    return vaultKeyActionsDisabled() ||
           !AccountCreateFormValidation::recoveryKeyIsComplete(viewModel_->recovery().recoveryKeyInput.get());
}

// Both submitRecovery() and backFromRecovery() judge this one snapshot, so a new input reaches the
// two together.
AccountRecoveryForm::Inputs AccountOnboardingModel::recoveryInputs() const {
    const AccountViewModel& vm = *viewModel_;
    AccountRecoveryForm::Inputs inputs;
    inputs.phase = vm.phase.get();
    inputs.returnPhaseIsLocked = vm.recovery().recoveryReturnPhase().is(Kind::locked);
    inputs.redeemStep = redeemStep_;
    inputs.email = vm.email.get();
    inputs.recoveryOTP = vm.recovery().recoveryOTP.get();
    inputs.recoveryKeyInput = vm.recovery().recoveryKeyInput.get();
    inputs.newPassword = vm.recovery().newPassword.get();
    inputs.confirmNewPassword = confirmPassword_;
    inputs.recoveryBusy = vm.recovery().recoveryBusy.get();
    return inputs;
}

// pressedOn is the step whose button was pressed, which can differ from the step in the snapshot.
// The snapshot is taken before any wait, so results go through redeemStepAfter(), which looks at
// the state again.
Task<void> AccountOnboardingModel::submitRecovery(RedeemStep pressedOn) {
    const std::shared_ptr<AccountOnboardingModel> self = shared_from_this();
    AccountViewModel& vm = *viewModel_;
    switch (AccountRecoveryForm::submitRecovery(recoveryInputs(), pressedOn)) {
    case AccountRecoveryForm::SubmitAction::ignore: co_return;
    case AccountRecoveryForm::SubmitAction::sendCode: {
        Task<void> send = vm.recovery().sendRecoveryCode();
        co_await std::move(send);
        co_return;
    }
    case AccountRecoveryForm::SubmitAction::showRecoveryKeyStep:
        vm.screen().clearErrorMessage();
        // No service call is made on this path. A wrong code therefore shows up only later, as
        // codeRefused from one of the two steps that follow.
        redeemStep_ = RedeemStep::recoveryKey;
        changed();
        co_return;
    case AccountRecoveryForm::SubmitAction::checkRecoveryKey: {
        Task<AccountRecoveryModel::RedeemOutcome> check = vm.recovery().checkRecoveryKey();
        const AccountRecoveryModel::RedeemOutcome outcome = co_await std::move(check);
        redeemStepAfter(outcome, RedeemStep::recoveryKey, RedeemStep::newPassword);
        co_return;
    }
    case AccountRecoveryForm::SubmitAction::completeRecovery: {
        Task<AccountRecoveryModel::RedeemOutcome> complete = vm.recovery().completeRecovery();
        const AccountRecoveryModel::RedeemOutcome outcome = co_await std::move(complete);
        // A success leaves the recovery phases, which starts the form again by itself.
        redeemStepAfter(outcome, RedeemStep::newPassword, RedeemStep::newPassword);
        co_return;
    }
    }
}

void AccountOnboardingModel::redeemStepAfter(AccountRecoveryModel::RedeemOutcome outcome, RedeemStep ranOn,
                                             RedeemStep next) {
    // Only while the form still shows the step that asked, in the phase it asked in.
    if (!viewModel_->phase.get().is(Kind::recoveryRedeem) || redeemStep_ != ranOn) return;
    switch (outcome) {
    case AccountRecoveryModel::RedeemOutcome::done: redeemStep_ = next; break;
    // Nothing of the window's own state moved, so changed() is skipped.
    case AccountRecoveryModel::RedeemOutcome::refused: return;
    // The code step is where another code is asked for; the error line says why it is back.
    case AccountRecoveryModel::RedeemOutcome::codeRefused: redeemStep_ = RedeemStep::code; break;
    }
    changed();
}

void AccountOnboardingModel::backFromRecovery(RedeemStep pressedOn) {
    switch (AccountRecoveryForm::backFromRecovery(recoveryInputs(), pressedOn)) {
    case AccountRecoveryForm::BackAction::ignore: return;
    case AccountRecoveryForm::BackAction::showCodeStep: redeemStep_ = RedeemStep::code; break;
    case AccountRecoveryForm::BackAction::showRecoveryKeyStep: redeemStep_ = RedeemStep::recoveryKey; break;
    case AccountRecoveryForm::BackAction::cancelRecovery:
        // redeemStep_ is left alone here; the phase subscription sets it back to the code step
        // when the phase changes.
        viewModel_->recovery().cancelRecovery();
        break;
    }
    changed();
}

void AccountOnboardingModel::setShowingSecretKeyHelp(bool showing) {
    if (showing == showingSecretKeyHelp_) return;
    showingSecretKeyHelp_ = showing;
    changed();
}

void AccountOnboardingModel::deliverKitFile(KitTarget target, const EmergencyKitFileIntake::Result& read) {
    if (read.bytes) {
        // The model reads a kit PDF away from the main thread and fills the field when done.
        Task<void> applying = target == KitTarget::signIn
                                  ? viewModel_->signIn().applyEmergencyKitSignIn(*read.bytes)
                                  : viewModel_->recovery().applyEmergencyKitRecovery(*read.bytes);
        // Spawned and not awaited, so this returns before the kit has been read.
        spawn(main_, std::move(applying));
    } else if (read.refusal) {
        // Refusals go to the recovery model for both targets; the target matters only when there
        // are bytes.
        viewModel_->recovery().showKitFileRefusal(*read.refusal);
    }
}

Task<void> AccountOnboardingModel::appear() {
    const std::shared_ptr<AccountOnboardingModel> self = shared_from_this();
    try {
        Task<void> restore = viewModel_->checkForRestoredSession();
        co_await std::move(restore);
    } catch (...) {
        // A failed restore leaves the phase signed out and the address step showing.
        Logger("AccountOnboarding")
            .error("The held session could not be restored ({}); the address step shows",
                   {pub(currentExceptionTypeName())});
    }
    // Runs after a failed restore too, since the handler above does not rethrow, and only after
    // the restore has ended.
    Task<void> follow = continueSetupCode();
    co_await std::move(follow);
}

Task<void> AccountOnboardingModel::continueSetupCode() {
    const std::shared_ptr<AccountOnboardingModel> self = shared_from_this();
    if (!viewModel_->addAccountLink().consumeSetupCodeContinue()) co_return;
    setStep(Step::address);
    Task<void> next = continueFromAddress();
    co_await std::move(next);
}

std::optional<std::string> AccountOnboardingModel::providerSignInHint(const std::vector<AccountOAuthProvider>& providers) {
    if (providers.empty()) return std::nullopt;
    std::string names;
    for (std::size_t i = 0; i < providers.size(); ++i) {
        if (i > 0) {
            if (providers.size() == 2) {
                names += " or ";
            } else {
                // With three providers the second gets ", " because 2 is not 3, and the third gets
                // ", or " because i + 1 is 3. Two providers never get here and are joined by a
                // plain " or ".
                names += i + 1 == providers.size() ? ", or " : ", ";
            }
        }
        names += displayName(providers[i]);
    }
    return "Signed up with " + names + "? Choose Change to go back and continue with it.";
}

std::string AccountOnboardingModel::providerButtonTitle(AccountOAuthProvider provider) {
    return "Continue with " + std::string(displayName(provider));
}

} // namespace velmora
