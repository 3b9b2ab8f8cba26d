/*
 * Builds the sign-in form that asks for the email address and keeps it in step with the shared
 * view model. Typing goes into the model, and refresh() copies the model's address, phase and
 * error back into the widgets. Return and the bar's main button both end in submit(), which asks
 * the window to continue.
 */
#include "app/account/views/AccountAddressStepView.hpp"

#include "app/account/AccountAddressStep.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/AccountProviderRow.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

AccountCreateAccountLink::AccountCreateAccountLink(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(DesignStyle::points(4));
    row->addStretch(1);
    row->addWidget(new DesignLabel(QStringLiteral("New to Velmora?"), FontSpec::style(TextStyle::callout),
                                   secondaryTextStyle(), this));
    button_ = accountLinkButton(QStringLiteral("Create an account on ") +
                                    QString::fromUtf8(AccountMessages::accountWebsiteHost),
                                this);
    button_->setObjectName("account.onboarding.create-account");
    row->addWidget(button_);
    row->addStretch(1);
    connect(button_, &QPushButton::clicked, this, [this] { viewModel().openURL(AccountMessages::createAccountURL); });
}

AccountAddressStepView::AccountAddressStepView(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The constructor's parameter has been moved into the base class, so the kept context has to
    // be read through this->context(); plain context would name the moved-from parameter.
    layout->addWidget(new OnboardingHeaderIcon(*this->context().main, QString::fromUtf8(AccountAddressStep::title), this));
    layout->addWidget(accountExplanation(QString::fromUtf8(AccountAddressStep::prompt), this));

    auto* card = new SettingsCard(this);
    QVBoxLayout* column = accountCardColumn(card, 12);
    email_ = accountTextField(QStringLiteral("Email"), card);
    email_->setObjectName("account.onboarding.email");
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(email_);
    layout->addWidget(card);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);
    bar_ = new AccountSubmitBar(this);
    layout->addWidget(bar_);
    createAccount_ = new AccountCreateAccountLink(this->context(), this);
    layout->addWidget(createAccount_);
    providers_ = new AccountProviderRow(this->context(), this);
    layout->addWidget(providers_);

    // textEdited fires for the user's own edits only, not for setText, so text that refresh() puts
    // in the field neither comes back to the model nor clears an error message.
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) {
        viewModel().email.set(text.toStdString());
        viewModel().screen().clearErrorMessage();
    });
    connect(email_, &QLineEdit::returnPressed, this, &AccountAddressStepView::submit);
    connect(bar_, &AccountSubmitBar::primaryPressed, this, &AccountAddressStepView::submit);
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    // Comes last because refresh() uses the field, error line, bar and provider row created above.
    refresh();
}

void AccountAddressStepView::showEvent(QShowEvent* event) {
    AccountWindowForm::showEvent(event);
    QPointer<QLineEdit> field(email_);
    // Waits for the event loop's next turn, so the focus is set after the show has been handled.
    // By then the field may be gone or hidden again, hence both checks.
    QTimer::singleShot(0, email_, [field] {
        if (!field || !field->isVisible()) return;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}

void AccountAddressStepView::submit() {
    // Return in the field gets here without passing through the bar's button, so the button's
    // disabled state alone would not stop it.
    if (window().isContinueDisabled()) return;
    Task<void> next = window().continueFromAddress();
    context().start(std::move(next));
}

void AccountAddressStepView::refresh() {
    showText(*email_, viewModel().email.get());
    email_->setEnabled(!viewModel().phase.get().is(AccountViewModel::Phase::Kind::working));
    error_->setMessage(viewModel().errorMessage.get());
    AccountSubmitBar::State bar;
    bar.title = QString::fromUtf8(AccountAddressStep::submitTitle);
    // The same condition that submit() tests, so the button and the Return key agree on when the
    // step may go on.
    bar.disabled = window().isContinueDisabled();
    bar.spinner = window().continueBusy();
    bar.cancel = context().cancelSlot();
    bar.cancelDisabled = false;
    bar_->setState(bar);
    providers_->refresh();
}

} // namespace velmora
