/*
 * Runs the two forms that finish a sign-in: one with the password and, where needed, the Secret
 * Key, the other with a code sent by mail. Both write typed text into the shared view model and
 * start its tasks through the window context. Their refresh() methods then redraw every changing
 * widget from the model, so a result comes back through the model and not from the task. Each form
 * remembers that it started some work, in order to give the focus back to its field once that
 * field is enabled again.
 */
#include "app/account/views/AccountCredentialsStepView.hpp"

#include "app/account/AccountCredentialsStep.hpp"
#include "app/account/views/AccountAddressStepView.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/AccountSecretKeyField.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {
namespace {

// Takes the shared pointer by value, so the coroutine's own frame keeps the view model alive until
// the cancellation has finished. The destructor needs this, because the view that started the task
// is gone by then.
Task<void> cancelRunningSignIn(std::shared_ptr<AccountViewModel> viewModel) {
    Task<void> cancel = viewModel->signIn().cancelSignIn();
    co_await std::move(cancel);
}

} // namespace

AccountCredentialsStepView::AccountCredentialsStepView(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Read through the base class, since the parameter named context was moved from in the
    // initialiser list.
    layout->addWidget(new OnboardingHeaderIcon(*this->context().main, QString::fromUtf8(AccountCredentialsStep::title), this));

    auto* card = new SettingsCard(this);
    QVBoxLayout* column = accountCardColumn(card, 12);
    auto* addressRow = new QWidget(card);
    auto* row = new QHBoxLayout(addressRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(DesignStyle::points(8));
    emailRow_ = new AccountEmailRow(addressRow);
    row->addWidget(emailRow_, 1);
    change_ = accountLinkButton(QString::fromUtf8(AccountCredentialsStep::changeTitle), addressRow);
    change_->setObjectName("account.onboarding.change-address");
    row->addWidget(change_);
    column->addWidget(addressRow);
    secretKey_ = new AccountSecretKeyField(this->context(), card);
    column->addWidget(secretKey_);
    password_ = new RevealableSecureField(QString::fromUtf8(AccountCredentialsStep::passwordTitle), card);
    password_->setObjectName("account.onboarding.password");
    vlRoundedTextFieldStyle(*password_);
    column->addWidget(password_);
    layout->addWidget(card);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);
    slow_ = accountExplanation(QString(), this);
    layout->addWidget(slow_);
    bar_ = new AccountSubmitBar(this);
    layout->addWidget(bar_);
    forgot_ = accountLinkButton(QString::fromUtf8(AccountCredentialsStep::forgotPasswordTitle), this);
    forgot_->setObjectName("account.onboarding.forgot-password");
    layout->addWidget(forgot_, 0, Qt::AlignHCenter);
    createAccount_ = new AccountCreateAccountLink(this->context(), this);
    layout->addWidget(createAccount_);
    auto* codeRow = new QWidget(this);
    auto* codeLine = new QHBoxLayout(codeRow);
    codeLine->setContentsMargins(0, 0, 0, 0);
    codeLine->setSpacing(DesignStyle::points(4));
    codeLine->addStretch(1);
    codeLine->addWidget(new DesignLabel(QString::fromUtf8(AccountCredentialsStep::emailCodeQuestion),
                                        FontSpec::style(TextStyle::callout), secondaryTextStyle(), codeRow));
    emailCode_ = accountLinkButton(QString::fromUtf8(AccountCredentialsStep::emailCodeLinkTitle), codeRow);
    emailCode_->setObjectName("account.onboarding.email-code");
    codeLine->addWidget(emailCode_);
    codeLine->addStretch(1);
    layout->addWidget(codeRow);
    layout->addWidget(accountFootnote(QString::fromUtf8(AccountCredentialsStep::footnote), this));
    providerHint_ = accountFootnote(QString(), this);
    layout->addWidget(providerHint_);
    // Worked out once, here. refresh() leaves the hint alone, so a change in the available
    // providers shows only when the step is built anew.
    const std::optional<std::string> hint = AccountOnboardingModel::providerSignInHint(signIn().availableProviders());
    providerHint_->setText(hint ? QString::fromStdString(*hint) : QString());
    providerHint_->setVisible(hint.has_value());

    connect(change_, &QPushButton::clicked, this, [this] { window().changeAddress(); });
    // Only the user's edits arrive here. Text set by refresh() does not emit textEdited, so
    // redrawing cannot clear the error that it is about to show.
    connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
        signIn().password.set(text.toStdString());
        viewModel().screen().clearErrorMessage();
    });
    connect(password_, &QLineEdit::returnPressed, this, &AccountCredentialsStepView::submit);
    // Return in the Secret Key field, Return in the password field and the bar's button share one
    // path, so the check in submit() covers all three.
    connect(secretKey_, &AccountSecretKeyField::submitted, this, &AccountCredentialsStepView::submit);
    connect(bar_, &AccountSubmitBar::primaryPressed, this, &AccountCredentialsStepView::submit);
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    // Unlike cancelPressed above, which calls the context's onCancel, this only asks the model to
    // stop the running attempt; the handler itself does not leave the step.
    connect(bar_, &AccountSubmitBar::inFlightCancelPressed, this, [this] {
        Task<void> cancel = signIn().cancelSignIn();
        this->context().start(std::move(cancel));
    });
    connect(forgot_, &QPushButton::clicked, this, [this] { viewModel().recovery().beginRecovery(); });
    connect(emailCode_, &QPushButton::clicked, this, [this] {
        Task<void> send = window().sendSignInCode();
        this->context().start(std::move(send));
    });
    // Fills in what was created empty above, such as the address row and the slow sign-in line,
    // and so has to follow the creation of all the widgets.
    refresh();
}

AccountCredentialsStepView::~AccountCredentialsStepView() {
    // Leaving the step (another step or form, or the window closing) ends a running attempt.
    if (signIn().signInInFlight.get()) spawn(*context().main, cancelRunningSignIn(context().window->sharedViewModel()));
}

void AccountCredentialsStepView::showEvent(QShowEvent* event) {
    AccountWindowForm::showEvent(event);
    // The focus is set on the next turn of the event loop, after the show has been handled. The
    // field is also the timer's context object, so the call is dropped if the field is destroyed
    // first, and the plain pointer in the lambda is never used after that.
    QTimer::singleShot(0, password_, [field = password_] { field->setFocus(Qt::OtherFocusReason); });
}

void AccountCredentialsStepView::submit() {
    // Return can arrive while the button is disabled, so the condition is tested again here.
    if (window().isSignInDisabled()) return;
    // Both flags are set before the attempt starts, so that any refresh it causes already sees
    // them. Clearing the second one forgets the working phase of an earlier attempt.
    refocusPassword_ = true;
    workingSinceSubmit_ = false;
    Task<void> attempt = signIn().performCancellableSignIn();
    context().start(std::move(attempt));
}

void AccountCredentialsStepView::refresh() {
    const AccountViewModel& vm = viewModel();
    const bool working = AccountCredentialsStep::controlsDisabled(vm.phase.get());
    emailRow_->setAddress(QString::fromStdString(vm.email.get()));
    change_->setEnabled(!working);
    // The key field exists from the start and is only hidden while no key is needed, so the layout
    // and the signal connections stay the same when the need changes.
    secretKey_->setVisible(vm.signIn().needsSecretKey.get());
    secretKey_->setEnabled(!working);
    secretKey_->refresh();
    showText(*password_, vm.signIn().password.get());
    password_->setEnabled(!working);
    error_->setMessage(vm.errorMessage.get());
    // An absent message empties and hides the line, so it leaves no gap in the form.
    const std::optional<std::string> slow = vm.signIn().slowSignInMessage.get();
    slow_->setText(slow ? QString::fromStdString(*slow) : QString());
    slow_->setVisible(slow.has_value());
    const bool inFlight = vm.signIn().signInInFlight.get();
    AccountSubmitBar::State bar;
    bar.title = QString::fromUtf8(AccountCredentialsStep::submitTitle);
    bar.disabled = window().isSignInDisabled();
    bar.spinner = AccountSubmitBarRules::showsSpinner(std::nullopt, vm.phase.get());
    // Passing on whether an attempt is in flight lets the bar's Cancel stand for stopping the
    // sign-in at that time and for leaving the form otherwise.
    bar.cancel = context().cancelSlot(inFlight);
    bar.cancelDisabled = false;
    bar_->setState(bar);
    forgot_->setEnabled(!working);
    createAccount_->setEnabled(!working);
    // A code needs an address to go to and must not be requested twice at once. For example, with
    // the form idle and no request running, an empty address still keeps the link disabled.
    emailCode_->setEnabled(!working && !vm.signIn().signInCodeBusy.get() && !vm.email.get().empty());
    // A refresh may come after submit() but before the phase turns to working, and must not count
    // as the end of the attempt. Traced: submit() leaves the flags true and false; an idle refresh
    // changes nothing; a working one makes them true and true; the next idle one moves the focus
    // and clears the first flag.
    if (refocusPassword_ && working) workingSinceSubmit_ = true;
    if (refocusPassword_ && workingSinceSubmit_ && !working) {
        refocusPassword_ = false;
        // Has to come after the setEnabled call above, because a disabled field cannot take the
        // focus.
        password_->setFocus(Qt::OtherFocusReason);
    }
}

AccountSignInCodeStepView::AccountSignInCodeStepView(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new OnboardingHeaderIcon(*this->context().main, QString::fromUtf8(AccountSignInCodeStep::title), this));
    // Created empty; the text depends on the address and on whether the code was sent again, so
    // refresh() sets it each time.
    sent_ = accountExplanation(QString(), this);
    layout->addWidget(sent_);

    auto* card = new SettingsCard(this);
    QVBoxLayout* column = accountCardColumn(card, 12);
    code_ = accountTextField(QString::fromUtf8(AccountSignInCodeStep::codeTitle), card);
    code_->setObjectName("account.onboarding.sign-in-code");
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(code_);
    layout->addWidget(card);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);
    bar_ = new AccountSubmitBar(this);
    layout->addWidget(bar_);
    back_ = accountLinkButton(QString::fromUtf8(AccountSignInCodeStep::backTitle), this);
    back_->setObjectName("account.onboarding.sign-in-code-back");
    sendAgain_ = accountLinkButton(QString::fromUtf8(AccountSignInCodeStep::sendAgainTitle), this);
    sendAgain_->setObjectName("account.onboarding.sign-in-code-send-again");
    layout->addWidget(accountLinkRow({back_, sendAgain_}, this));
    layout->addWidget(accountFootnote(QString::fromUtf8(AccountSignInCodeStep::footnote), this));

    // As in the password form, only typing reaches the model from here, not the text that
    // refresh() sets.
    connect(code_, &QLineEdit::textEdited, this, [this](const QString& text) {
        signIn().signInCode.set(text.toStdString());
        viewModel().screen().clearErrorMessage();
    });
    connect(code_, &QLineEdit::returnPressed, this, &AccountSignInCodeStepView::submit);
    connect(bar_, &AccountSubmitBar::primaryPressed, this, &AccountSignInCodeStepView::submit);
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    connect(back_, &QPushButton::clicked, this, [this] { window().backFromSignInCode(); });
    connect(sendAgain_, &QPushButton::clicked, this, [this] {
        // Pressing the link takes the focus away from the code field, so the request notes that it
        // should go back there.
        refocusCode_ = true;
        Task<void> again = signIn().resendSignInCode();
        this->context().start(std::move(again));
    });
    refresh();
}

void AccountSignInCodeStepView::showEvent(QShowEvent* event) {
    AccountWindowForm::showEvent(event);
    QTimer::singleShot(0, code_, [field = code_] { field->setFocus(Qt::OtherFocusReason); });
}

void AccountSignInCodeStepView::submit() {
    // Guards the Return key, which does not depend on the bar's button being enabled.
    if (window().isSignInCodeDisabled()) return;
    refocusCode_ = true;
    Task<void> attempt = signIn().submitSignInCode();
    context().start(std::move(attempt));
}

void AccountSignInCodeStepView::refresh() {
    const AccountViewModel& vm = viewModel();
    const bool busy = vm.signIn().signInCodeBusy.get();
    const bool disabled = AccountSignInCodeStep::controlsDisabled(busy, vm.phase.get());
    const std::optional<std::string> sentTo = vm.signIn().signInCodeSentTo.get();
    // The address recorded for the sent code comes first; the form's current address stands in
    // only when none is recorded.
    sent_->setText(QString::fromStdString(
        AccountSignInCodeStep::sentText(sentTo.value_or(vm.email.get()), vm.signIn().signInCodeResent.get())));
    showText(*code_, vm.signIn().signInCode.get());
    code_->setEnabled(!disabled);
    error_->setMessage(vm.errorMessage.get());
    AccountSubmitBar::State bar;
    bar.title = QString::fromUtf8(AccountSignInCodeStep::submitTitle);
    bar.disabled = window().isSignInCodeDisabled();
    bar.spinner = busy;
    bar.cancel = context().cancelSlot(false);
    bar.cancelDisabled = false;
    bar_->setState(bar);
    back_->setEnabled(!disabled);
    sendAgain_->setEnabled(!disabled);
    if (refocusCode_ && !disabled) {
        // Cleared before the focus moves, so one request gives one refocus and later refreshes
        // leave the user's focus where it is. The field was enabled above, without which it could
        // not take the focus.
        refocusCode_ = false;
        code_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace velmora
