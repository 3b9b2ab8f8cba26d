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
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {
namespace {

Task<void> cancelRunningSignIn(std::shared_ptr<AccountViewModel> viewModel) {
    Task<void> cancel = viewModel->cancelSignIn();
    co_await std::move(cancel);
}

} // namespace

AccountCredentialsStepView::AccountCredentialsStepView(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
    layout->addWidget(accountFootnote(QString::fromUtf8(AccountCredentialsStep::footnote), this));
    providerHint_ = accountFootnote(QString(), this);
    layout->addWidget(providerHint_);
    const std::optional<std::string> hint = AccountOnboardingModel::providerSignInHint(viewModel().availableProviders());
    providerHint_->setText(hint ? QString::fromStdString(*hint) : QString());
    providerHint_->setVisible(hint.has_value());

    connect(change_, &QPushButton::clicked, this, [this] { window().changeAddress(); });
    connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
        viewModel().password.set(text.toStdString());
        viewModel().clearErrorMessage();
    });
    connect(password_, &QLineEdit::returnPressed, this, &AccountCredentialsStepView::submit);
    connect(secretKey_, &AccountSecretKeyField::submitted, this, &AccountCredentialsStepView::submit);
    connect(bar_, &AccountSubmitBar::primaryPressed, this, &AccountCredentialsStepView::submit);
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    connect(bar_, &AccountSubmitBar::inFlightCancelPressed, this, [this] {
        Task<void> cancel = viewModel().cancelSignIn();
        this->context().start(std::move(cancel));
    });
    connect(forgot_, &QPushButton::clicked, this, [this] { viewModel().beginRecovery(); });
    refresh();
}

AccountCredentialsStepView::~AccountCredentialsStepView() {
    // Leaving the step (another step or form, or the window closing) ends a running attempt.
    if (viewModel().signInInFlight.get()) spawn(*context().main, cancelRunningSignIn(context().window->sharedViewModel()));
}

void AccountCredentialsStepView::showEvent(QShowEvent* event) {
    AccountWindowForm::showEvent(event);
    QTimer::singleShot(0, password_, [field = password_] { field->setFocus(Qt::OtherFocusReason); });
}

void AccountCredentialsStepView::submit() {
    if (window().isSignInDisabled()) return;
    Task<void> signIn = viewModel().performCancellableSignIn();
    context().start(std::move(signIn));
}

void AccountCredentialsStepView::refresh() {
    const AccountViewModel& vm = viewModel();
    const bool working = AccountCredentialsStep::controlsDisabled(vm.phase.get());
    emailRow_->setAddress(QString::fromStdString(vm.email.get()));
    change_->setEnabled(!working);
    secretKey_->setVisible(vm.needsSecretKey.get());
    secretKey_->setEnabled(!working);
    secretKey_->refresh();
    showText(*password_, vm.password.get());
    password_->setEnabled(!working);
    error_->setMessage(vm.errorMessage.get());
    const std::optional<std::string> slow = vm.slowSignInMessage.get();
    slow_->setText(slow ? QString::fromStdString(*slow) : QString());
    slow_->setVisible(slow.has_value());
    const bool inFlight = vm.signInInFlight.get();
    AccountSubmitBar::State bar;
    bar.title = QString::fromUtf8(AccountCredentialsStep::submitTitle);
    bar.disabled = window().isSignInDisabled();
    bar.spinner = AccountSubmitBarRules::showsSpinner(std::nullopt, vm.phase.get());
    bar.cancel = context().cancelSlot(inFlight);
    bar.cancelDisabled = false;
    bar_->setState(bar);
    forgot_->setEnabled(!working);
    createAccount_->setEnabled(!working);
}

} // namespace velmora
