/*
 * Shows account recovery as four stacked step widgets in one card, of which refresh makes one
 * visible at a time. Edits go from the fields into the view model or the window, and refresh reads
 * them back as one set of inputs from which the titles, hints, visibility and submit state are
 * worked out. Submitting creates a task in the window and starts it through the context. The step
 * last drawn is remembered for the submit bar and the back link, and a one-second timer keeps the
 * resend link current between refreshes.
 */
#include "app/account/views/AccountRecoveryFormView.hpp"

#include "app/account/AccountRecoveryForm.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/PasswordStrengthMeterView.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace velmora {
namespace {

using RecoveryRules = AccountRecoveryForm;
using RecoveryStep = AccountOnboardingModel::RedeemStep;
using RecoveryPhaseKind = AccountViewModel::Phase::Kind;

DesignLabel* recoveryText(const std::string& text, TextStyle style, QWidget* parent) {
    auto* label = new DesignLabel(QString::fromStdString(text), FontSpec::style(style), secondaryTextStyle(), parent);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* recoveryStepColumn(QWidget* step) {
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(12));
    return layout;
}

} // namespace

// The parameter is moved into the base class and hides the member function of the same name, so
// the body has to write this->context() to reach the stored context. All widgets are created
// before the final refresh, which touches nearly every one of them.
AccountRecoveryFormView::AccountRecoveryFormView(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
    header_ = new OnboardingHeaderIcon(*this->context().main, QString(), this);
    layout->addWidget(header_);

    auto* card = new SettingsCard(this);
    QVBoxLayout* column = accountCardColumn(card, 12);

    // The request step and the three redeem steps are built up front and stay alive while hidden,
    // so refresh can set their contents whether or not they are on screen.
    request_ = new QWidget(card);
    QVBoxLayout* request = recoveryStepColumn(request_);
    requestPrompt_ = recoveryText({}, TextStyle::callout, request_);
    request->addWidget(requestPrompt_);
    request->addWidget(recoveryText(RecoveryRules::requestFootnote, TextStyle::footnote, request_));
    email_ = accountTextField(QStringLiteral("Email"), request_);
    email_->setObjectName("account.recovery.email");
    request->addWidget(email_);
    emailRow_ = new AccountEmailRow(request_);
    request->addWidget(emailRow_);
    column->addWidget(request_);

    codeStep_ = new QWidget(card);
    QVBoxLayout* codeColumn = recoveryStepColumn(codeStep_);
    codeText_ = recoveryText({}, TextStyle::callout, codeStep_);
    codeColumn->addWidget(codeText_);
    codeColumn->addWidget(recoveryText(RecoveryRules::junkMailNote(this->context().mailSender), TextStyle::footnote, codeStep_));
    code_ = accountTextField(QString::fromUtf8(RecoveryRules::codePlaceholder), codeStep_);
    code_->setObjectName("account.recovery.code");
    codeColumn->addWidget(code_);
    resend_ = accountLinkButton(QStringLiteral("Resend code"), codeStep_);
    resend_->setObjectName("account.recovery.resend");
    codeColumn->addWidget(resend_, 0, Qt::AlignLeft);
    column->addWidget(codeStep_);

    keyStep_ = new QWidget(card);
    QVBoxLayout* keyColumn = recoveryStepColumn(keyStep_);
    keyColumn->addWidget(recoveryText(RecoveryRules::recoveryKeyPrompt, TextStyle::callout, keyStep_));
    recoveryKey_ = accountTextField(QString::fromUtf8(RecoveryRules::recoveryKeyPlaceholder), keyStep_, true);
    recoveryKey_->setObjectName("account.recovery.recovery-key");
    // A kit dropped on this field is meant for recovery; the Secret Key field registers the same
    // kind of drop with the signIn target.
    acceptEmergencyKitDrops(*recoveryKey_, this->context(), AccountOnboardingModel::KitTarget::recovery);
    keyColumn->addWidget(recoveryKey_);
    useKit_ = accountLinkButton(QString::fromUtf8(RecoveryRules::useKitTitle), keyStep_, true);
    useKit_->setObjectName("account.recovery.use-kit");
    keyColumn->addWidget(useKit_, 0, Qt::AlignLeft);
    column->addWidget(keyStep_);

    passwordStep_ = new QWidget(card);
    QVBoxLayout* passwordColumn = recoveryStepColumn(passwordStep_);
    passwordColumn->addWidget(recoveryText(RecoveryRules::newPasswordPrompt, TextStyle::callout, passwordStep_));
    newPassword_ = new RevealableSecureField(QString::fromUtf8(RecoveryRules::newPasswordTitle), passwordStep_);
    newPassword_->setObjectName("account.recovery.new-password");
    vlRoundedTextFieldStyle(*newPassword_);
    passwordColumn->addWidget(newPassword_);
    meter_ = new PasswordStrengthMeterView(passwordStep_);
    passwordColumn->addWidget(meter_);
    confirm_ = new RevealableSecureField(QString::fromUtf8(RecoveryRules::confirmPasswordTitle), passwordStep_);
    confirm_->setObjectName("account.recovery.confirm-password");
    vlRoundedTextFieldStyle(*confirm_);
    passwordColumn->addWidget(confirm_);
    hint_ = recoveryText({}, TextStyle::caption, passwordStep_);
    passwordColumn->addWidget(hint_);
    mismatch_ = new DesignLabel(
        QString::fromUtf8(RecoveryRules::mismatchHint), FontSpec::style(TextStyle::caption),
        [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::critical); }, passwordStep_);
    mismatch_->setObjectName("account.recovery.password-mismatch");
    passwordColumn->addWidget(mismatch_);
    column->addWidget(passwordStep_);
    layout->addWidget(card);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);
    bar_ = new AccountSubmitBar(this);
    layout->addWidget(bar_);
    back_ = accountLinkButton(QString(), this);
    back_->setObjectName("account.recovery.back");
    layout->addWidget(back_, 0, Qt::AlignHCenter);

    // textEdited fires for the user's edits but not for setText, so text written by refresh is not
    // sent back to the model and does not clear the error. The inner lambda refers to the model's
    // input itself, not to the local parameter, so it stays valid after this helper returns as
    // long as the view model lives.
    const auto typed = [this](QLineEdit* field, AccountModelInput<std::string>& input) {
        connect(field, &QLineEdit::textEdited, this, [this, &input](const QString& text) {
            input.set(text.toStdString());
            viewModel().screen().clearErrorMessage();
        });
        connect(field, &QLineEdit::returnPressed, this, [this] { submit(window().redeemStep()); });
    };
    typed(email_, viewModel().email);
    typed(code_, viewModel().recovery().recoveryOTP);
    typed(recoveryKey_, viewModel().recovery().recoveryKeyInput);
    typed(newPassword_, viewModel().recovery().newPassword);
    // The confirmation is kept by the window and not in a model input, so it does not go through
    // the helper above. The explicit refresh brings the mismatch hint and the submit button up to
    // date after each edit.
    connect(confirm_, &QLineEdit::textEdited, this, [this](const QString& text) {
        window().setConfirmPassword(text.toStdString());
        refresh();
    });
    connect(confirm_, &QLineEdit::returnPressed, this, [this] { submit(window().redeemStep()); });
    connect(useKit_, &QPushButton::clicked, this, [this] {
        // The file chooser is an optional callback; without one, the press does nothing.
        if (this->context().chooseKitFile) this->context().chooseKitFile(AccountOnboardingModel::KitTarget::recovery);
    });
    connect(resend_, &QPushButton::clicked, this, [this] {
        Task<void> resend = viewModel().recovery().resendRecoveryCode();
        this->context().start(std::move(resend));
    });
    // drawnStep_ is read at the moment of the press, so it names the step the last refresh put on
    // the bar, even if the model has moved on since.
    connect(bar_, &AccountSubmitBar::primaryPressed, this, [this] { submit(drawnStep_); });
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    connect(back_, &QPushButton::clicked, this, [this] { window().backFromRecovery(drawnStep_); });

    // The resend link depends on the current time, so it can change when no model value does. The
    // tick redraws just that link and leaves the other fields and the focus alone.
    resendClock_ = new QTimer(this);
    resendClock_->setInterval(1000);
    connect(resendClock_, &QTimer::timeout, this, &AccountRecoveryFormView::refreshResend);
    resendClock_->start();
    refresh();
}

// The step is passed along so that the window can compare the press with where recovery stands
// now.
void AccountRecoveryFormView::submit(RecoveryStep pressedOn) {
    Task<void> step = window().submitRecovery(pressedOn);
    context().start(std::move(step));
}

// The label and the enabled state come from one call made with a single reading of the clock, so
// they cannot disagree. It runs both from refresh and from the timer.
void AccountRecoveryFormView::refreshResend() {
    const AccountViewModel& vm = viewModel();
    const RecoveryRules::ResendLink link = RecoveryRules::resendLink(vm.recovery().recoveryCodeLastSentAt.get(),
                                                                     Date::now(), vm.recovery().recoveryBusy.get());
    resend_->setText(QString::fromStdString(link.label));
    resend_->setEnabled(link.enabled);
}

void AccountRecoveryFormView::refresh() {
    const AccountViewModel& vm = viewModel();
    // One snapshot feeds the whole drawing apart from the error line, the resend link and the
    // cancel slot, so the title, the visible step and the bar describe the same moment.
    const RecoveryRules::Inputs inputs = window().recoveryInputs();
    const bool requesting = inputs.phase.is(RecoveryPhaseKind::recoveryRequest);
    // Set on each refresh, together with the bar and back titles drawn further down; if it lagged
    // behind them, a press would be reported for the wrong step.
    drawnStep_ = inputs.redeemStep;
    header_->setTitle(QString::fromStdString(RecoveryRules::recoveryTitle(inputs)));

    request_->setVisible(requesting);
    requestPrompt_->setText(QString::fromUtf8(inputs.returnPhaseIsLocked ? RecoveryRules::requestPromptFromUnlock : RecoveryRules::requestPrompt));
    // When recovery was entered from the locked phase, the address is shown in a row of its own in
    // place of the editable field. Both are filled below either way.
    email_->setVisible(!inputs.returnPhaseIsLocked);
    emailRow_->setVisible(inputs.returnPhaseIsLocked);
    showText(*email_, inputs.email);
    emailRow_->setAddress(QString::fromStdString(inputs.email));

    codeStep_->setVisible(!requesting && inputs.redeemStep == RecoveryStep::code);
    codeText_->setText(QString::fromStdString(RecoveryRules::codeStepText(inputs.email)));
    showText(*code_, inputs.recoveryOTP);
    refreshResend();

    keyStep_->setVisible(!requesting && inputs.redeemStep == RecoveryStep::recoveryKey);
    // This has to be worked out before showText makes the two texts equal. While the user types,
    // the model already holds the field's text, so the result is false and the focus is left
    // alone. If a kit puts a key into the model while the field is still empty, the texts differ
    // and the result is true.
    const bool keyFilledIn = !inputs.recoveryKeyInput.empty() &&
                             recoveryKey_->text() != QString::fromStdString(inputs.recoveryKeyInput);
    showText(*recoveryKey_, inputs.recoveryKeyInput);
    // A key filled in from a kit file takes the focus back to its field, so Return goes on from there.
    if (keyFilledIn && !keyStep_->isHidden() && !recoveryKey_->hasFocus()) recoveryKey_->setFocus(Qt::OtherFocusReason);

    passwordStep_->setVisible(!requesting && inputs.redeemStep == RecoveryStep::newPassword);
    showText(*newPassword_, inputs.newPassword);
    showText(*confirm_, inputs.confirmNewPassword);
    mismatch_->setVisible(RecoveryRules::showsMismatchHint(inputs.newPassword, inputs.confirmNewPassword));
    meter_->setVisible(RecoveryRules::showsStrengthMeter(inputs.newPassword));
    // The meter gets a password only while it is shown. The address supplies the user inputs that
    // go into the strength estimate.
    if (RecoveryRules::showsStrengthMeter(inputs.newPassword)) {
        meter_->setPassword(inputs.newPassword, RecoveryRules::strengthUserInputs(inputs.email));
    }
    // No hint means empty text and a hidden label, so an old hint cannot linger.
    const std::optional<std::string> hint = RecoveryRules::newPasswordHint(inputs.newPassword);
    hint_->setText(hint ? QString::fromStdString(*hint) : QString());
    hint_->setVisible(hint.has_value());

    error_->setMessage(vm.errorMessage.get());
    AccountSubmitBar::State bar;
    bar.title = QString::fromStdString(RecoveryRules::recoverySubmitTitle(inputs));
    bar.disabled = RecoveryRules::isRecoverySubmitDisabled(inputs);
    bar.spinner = inputs.recoveryBusy;
    bar.cancel = context().cancelSlot();
    bar.cancelDisabled = false;
    bar_->setState(bar);
    back_->setText(QString::fromStdString(RecoveryRules::backTitle(inputs)));
    focusStepField(requesting, inputs);
}

void AccountRecoveryFormView::focusStepField(bool requesting, const AccountRecoveryForm::Inputs& inputs) {
    // Each step opens with the focus in the field it asks for, not on a link.
    const std::pair<bool, RecoveryStep> step{requesting, inputs.redeemStep};
    // refresh runs often, and without this check each run would pull the focus back to the step's
    // main field. The phase is part of the key because the redeem step alone may not change: going
    // from {true, code} to {false, code} still moves the focus from the address to the code field.
    if (focusedStep_ == step) return;
    focusedStep_ = step;
    QWidget* field = nullptr;
    if (requesting) {
        // From the locked phase the address cannot be edited, so there is no field to focus. The
        // step still counts as handled.
        field = inputs.returnPhaseIsLocked ? nullptr : email_;
    } else if (inputs.redeemStep == RecoveryStep::code) {
        field = code_;
    } else if (inputs.redeemStep == RecoveryStep::recoveryKey) {
        field = recoveryKey_;
    } else {
        field = newPassword_;
    }
    if (!field) return;
    QPointer<QWidget> target(field);
    // Waits for the event loop because the first refresh runs in the constructor, before the form
    // can be on screen. A field that has been destroyed or is not visible by then is left alone.
    QTimer::singleShot(0, field, [target] {
        if (target && target->isVisible()) target->setFocus(Qt::OtherFocusReason);
    });
}

// Adds room for four caption lines and 24 points to the base reserve.
int AccountRecoveryFormView::heightReserve() const {
    return AccountWindowForm::heightReserve() + accountTextLinesHeight(TextStyle::caption, 4) + DesignStyle::points(24);
}

} // namespace velmora
