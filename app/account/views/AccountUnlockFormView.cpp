/*
 * Builds the unlock form and keeps it in step with the account view model. Typing in the password
 * field writes straight into the model's sign-in state, and refresh() reads that state back to
 * draw the Secret Key field, the error line, the submit bar and the links. What may be pressed is
 * decided by AccountUnlockForm's rules over a snapshot of the model, and both submit paths ask
 * those same rules before they start an unlock. The work itself runs as tasks handed to
 * context().start(), so no handler here waits for a result.
 */
#include "app/account/views/AccountUnlockFormView.hpp"

#include "app/account/AccountUnlockForm.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/AccountSecretKeyField.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {
namespace {

using UnlockRules = AccountUnlockForm;

// Copies the model's current values into plain inputs for the rules. Callers take a new snapshot
// at each use, so a decision rests on the state at that moment and not on what was last drawn.
UnlockRules::Inputs unlockInputs(const AccountViewModel& vm) {
    UnlockRules::Inputs inputs;
    inputs.password = vm.signIn().password.get();
    inputs.needsSecretKey = vm.signIn().needsSecretKey.get();
    inputs.secretKeyHeldHere = vm.signIn().secretKeyHeldHere.get();
    inputs.secretKeyInput = vm.signIn().secretKeyInput.get();
    inputs.unlockBusy = vm.signIn().unlockBusy.get();
    inputs.biometricPromptBusy = vm.biometricUnlock().biometricPromptBusy.get();
    inputs.recoveryBusy = vm.recovery().recoveryBusy.get();
    return inputs;
}

} // namespace

AccountUnlockFormView::AccountUnlockFormView(AccountWindowContext context, std::string email, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parameter `context` hides the accessor of the same name and has already been moved into
    // the base, so the body must go through this->context().
    layout->addWidget(new OnboardingHeaderIcon(*this->context().main, QString::fromUtf8(UnlockRules::title), this));

    auto* card = new SettingsCard(this);
    QVBoxLayout* column = accountCardColumn(card, 12);
    emailRow_ = new AccountEmailRow(card);
    emailRow_->setAddress(QString::fromStdString(email));
    column->addWidget(emailRow_);
    secretKey_ = new AccountSecretKeyField(this->context(), card);
    column->addWidget(secretKey_);
    password_ = new RevealableSecureField(QString::fromUtf8(UnlockRules::passwordTitle), card);
    password_->setObjectName("account.onboarding.unlock-password");
    vlRoundedTextFieldStyle(*password_);
    column->addWidget(password_);
    layout->addWidget(card);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);
    bar_ = new AccountSubmitBar(this);
    layout->addWidget(bar_);

    forgot_ = accountLinkButton(QString::fromUtf8(UnlockRules::forgotPasswordTitle), this);
    forgot_->setObjectName("account.onboarding.unlock-forgot-password");
    signOut_ = accountLinkButton(QString::fromUtf8(UnlockRules::signOutTitle), this);
    signOut_->setObjectName("account.onboarding.unlock-sign-out");
    layout->addWidget(accountLinkRow({forgot_, signOut_}, this));
    layout->addWidget(accountFootnote(QString::fromUtf8(UnlockRules::footnote), this));

    // textEdited fires for the user's edits but not for setText(), so the write from refresh()
    // neither loops back into the model nor clears an error that has just been shown.
    connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
        signIn().password.set(text.toStdString());
        viewModel().screen().clearErrorMessage();
    });
    connect(password_, &QLineEdit::returnPressed, this, &AccountUnlockFormView::submitFromKeyboard);
    connect(secretKey_, &AccountSecretKeyField::submitted, this, &AccountUnlockFormView::submitFromKeyboard);
    // The rules are asked again at the press, because the model may have changed since refresh()
    // last set the bar's state.
    connect(bar_, &AccountSubmitBar::primaryPressed, this, [this] {
        if (UnlockRules::controls(unlockInputs(viewModel())).unlockEnabled) unlock();
    });
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    connect(forgot_, &QPushButton::clicked, this, [this] { viewModel().recovery().beginRecovery(); });
    connect(signOut_, &QPushButton::clicked, this, [this] {
        Task<void> leave = viewModel().signOut();
        this->context().start(std::move(leave));
    });
    // Has to come last: refresh() dereferences the widgets made above, and their pointers have no
    // initial value in the class.
    refresh();
}

void AccountUnlockFormView::showEvent(QShowEvent* event) {
    AccountWindowForm::showEvent(event);
    // The focus is set from the event loop, after this show event has been handled. With password_
    // as the timer's context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, password_, [field = password_] { field->setFocus(Qt::OtherFocusReason); });
}

void AccountUnlockFormView::submitFromKeyboard() {
    // Return does not wait for the Secret Key: the model answers an empty one itself.
    if (UnlockRules::controls(unlockInputs(viewModel())).returnUnlocks) unlock();
}

// Checks nothing itself, so each caller must have asked the rules first.
void AccountUnlockFormView::unlock() {
    Task<void> open = signIn().unlock();
    context().start(std::move(open));
}

void AccountUnlockFormView::refresh() {
    const AccountViewModel& vm = viewModel();
    const UnlockRules::Controls controls = UnlockRules::controls(unlockInputs(vm));
    secretKey_->setVisible(controls.showsSecretKeyEntry);
    secretKey_->refresh();
    // Usually the field already holds this text and is left alone; it is rewritten when the
    // model's password has changed by some way other than typing.
    showText(*password_, vm.signIn().password.get());
    error_->setMessage(vm.errorMessage.get());
    AccountSubmitBar::State bar;
    bar.title = QString::fromUtf8(UnlockRules::submitTitle);
    bar.disabled = !controls.unlockEnabled;
    bar.spinner = controls.showsSpinner;
    bar.cancel = context().cancelSlot();
    // Cancel stays available while an unlock runs, unlike in the vault key form, which turns it
    // off together with its other actions.
    bar.cancelDisabled = false;
    bar_->setState(bar);
    forgot_->setEnabled(controls.linksEnabled);
    signOut_->setEnabled(controls.linksEnabled);
}

} // namespace velmora
