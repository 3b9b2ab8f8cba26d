/*
 * Adds a master password to an account without one, or changes the existing one; the mode is read
 * from the model's hasMasterPassword at each redraw, not fixed when the sheet is made. Edits,
 * model changes and button presses all lead to refresh(), which sets every text, visibility and
 * enabled state from the fields and the three models. submit() then hands copies of the fields to
 * a coroutine that checks an e-mail code if one is outstanding and afterwards adds or changes.
 * Success and Cancel both end in dismiss(), which tells the presenter before it hides the dialog.
 */
#include "app/account/views/MasterPasswordSheet.hpp"

#include "app/account/AccountKeyBackupModel.hpp"
#include "app/account/AccountMasterPasswordForm.hpp"
#include "app/account/AccountMasterPasswordModel.hpp"
#include "app/account/AccountReauthSheetRules.hpp"
#include "app/account/AccountRecoveryKitModel.hpp"
#include "app/account/MasterPasswordSheetRules.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/PasswordStrengthMeterView.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <stdexcept>

namespace velmora {

namespace MasterPasswordSheetView {

using Rules = MasterPasswordSheetRules;
using Step = AccountCodeStep;

QString text(const std::string& s) { return QString::fromStdString(s); }

DesignLabel* helpLabel(QWidget* parent) {
    auto* label = new DesignLabel(QString(), VLFont::help, secondaryTextStyle(), parent);
    label->setWordWrap(true);
    // A vertical policy of Minimum makes the size hint the lower bound, so the layout does not
    // squeeze the label and cut off wrapped lines.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// The sheet's press of its submit button: the code first when one is outstanding, then the add
// or change the mode asks for. Holds the model, so a request still running when the sheet has
// gone finishes there; the sheet hears of the end only while it exists.
Task<void> runSubmit(std::shared_ptr<AccountMasterPasswordModel> model, QPointer<MasterPasswordSheet> sheet,
                     std::function<void(bool verifiedFailedNeedsResend)> codeFailed, std::function<void()> succeeded,
                     std::string current, std::string next, std::string code) {
    // The code matters only when adding. With no master password and an idle step, the press goes
    // straight to addMasterPassword(); if the step has left idle by the next press, that press
    // verifies the code first and adds only if it is accepted.
    if (!model->screen().hasMasterPassword.get() && model->keysCodeStep.get() != Step::idle()) {
        Task<bool> verifying = model->verifyAddPasswordEmailCode(std::move(code));
        const bool verified = co_await std::move(verifying);
        if (!verified) {
            // The step is read after the failed check, as the check may have moved it. The flag
            // tells the sheet whether the typed code is of no more use (a resend is needed) or may
            // be kept for correction.
            if (sheet) codeFailed(model->keysCodeStep.get() == Step::needsResend());
            co_return;
        }
    }
    bool done = false;
    // Read again instead of remembered from above, because the account may have changed while the
    // code check was suspended.
    if (model->screen().hasMasterPassword.get()) {
        Task<bool> changing = model->changeMasterPassword(std::move(current), std::move(next));
        done = co_await std::move(changing);
    } else {
        Task<bool> adding = model->addMasterPassword(std::move(next));
        done = co_await std::move(adding);
    }
    // A failed add or change makes no call here. The sheet stays open with its fields filled, and
    // what it shows next comes from the values it watches.
    if (done && sheet) succeeded();
}

// Keeps `model` alive until `work`, a task one of its own methods returned, has ended, even if the
// sheet goes first. It is a template because the sheet uses it with both the master password model
// and the key backup model.
template <typename Model>
Task<void> runHeld(std::shared_ptr<Model> model, Task<void> work) {
    co_await std::move(work);
    model.reset();
}

} // namespace MasterPasswordSheetView

MasterPasswordSheet::MasterPasswordSheet(Models models, Executor& main, std::function<void()> onDismiss,
                                         QWidget* parent)
    : QDialog(parent), models_(std::move(models)), main_(main), onDismiss_(std::move(onDismiss)) {
    // Later code dereferences all three without asking, so an incomplete set is refused before any
    // widget is built.
    if (!models_.masterPassword || !models_.keyBackup || !models_.recoveryKit) {
        throw std::invalid_argument("The master password sheet needs its model, the backup's and the kit's");
    }
    setModal(true);
    setObjectName("account.master-password");
    auto* layout = accountSheetStack(this);

    auto* header = new AccountSheetHeader(QString(), this);
    title_ = header->titleLabel();
    explanation_ = MasterPasswordSheetView::helpLabel(header);
    header->addLine(explanation_);
    backupNote_ = MasterPasswordSheetView::helpLabel(header);
    header->addLine(backupNote_);
    layout->addWidget(header);

    // The card of fields.
    auto* card = new SettingsCard(this);
    auto* fields = new QWidget(card);
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(DesignStyle::points(12));
    current_ = new RevealableSecureField(MasterPasswordSheetRules::currentPasswordTitle, fields);
    current_->setObjectName("account.master-password.current");
    new_ = new RevealableSecureField(MasterPasswordSheetRules::newPasswordTitle, fields);
    new_->setObjectName("account.master-password.new");
    meter_ = new PasswordStrengthMeterView(fields);
    confirm_ = new RevealableSecureField(MasterPasswordSheetRules::confirmPasswordTitle, fields);
    confirm_->setObjectName("account.master-password.confirm");
    for (RevealableSecureField* field : {current_, new_, confirm_}) vlRoundedTextFieldStyle(*field);
    fieldsLayout->addWidget(current_);
    fieldsLayout->addWidget(new_);
    fieldsLayout->addWidget(meter_);
    fieldsLayout->addWidget(confirm_);

    // The code prompt, field and resend button share one container, so refresh() shows or hides
    // them together with the divider above them.
    codeSection_ = new QWidget(fields);
    auto* codeLayout = new QVBoxLayout(codeSection_);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(DesignStyle::points(12));
    auto* divider = new QFrame(codeSection_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet("color: palette(mid);");
    codeLayout->addWidget(divider);
    auto* codeStack = new QWidget(codeSection_);
    auto* codeStackLayout = new QVBoxLayout(codeStack);
    codeStackLayout->setContentsMargins(0, 0, 0, 0);
    codeStackLayout->setSpacing(DesignStyle::points(4));
    auto* prompt = MasterPasswordSheetView::helpLabel(codeStack);
    prompt->setText(MasterPasswordSheetRules::codePrompt);
    codeStackLayout->addWidget(prompt);
    auto* codeRow = new QWidget(codeStack);
    auto* codeRowLayout = new QHBoxLayout(codeRow);
    codeRowLayout->setContentsMargins(0, 0, 0, 0);
    codeRowLayout->setSpacing(DesignStyle::points(8));
    code_ = new QLineEdit(codeRow);
    code_->setObjectName("account.master-password.code");
    code_->setPlaceholderText(MasterPasswordSheetRules::codePlaceholder);
    code_->setAccessibleName(MasterPasswordSheetRules::codePlaceholder);
    code_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    vlRoundedTextFieldStyle(*code_);
    resend_ = new BrandLinkButton(QString(), codeRow);
    resend_->setObjectName("account.master-password.resend");
    // Push buttons in a dialog are auto-default unless told otherwise, and Return in a field could
    // then press this one and ask for a new code.
    resend_->setAutoDefault(false);
    codeRowLayout->addWidget(code_, 1);
    codeRowLayout->addWidget(resend_);
    codeStackLayout->addWidget(codeRow);
    codeLayout->addWidget(codeStack);
    fieldsLayout->addWidget(codeSection_);
    card->addRow(fields);
    layout->addWidget(card);

    // Hints and the error line.
    hints_ = new QWidget(this);
    auto* hintsLayout = new QVBoxLayout(hints_);
    hintsLayout->setContentsMargins(0, 0, 0, 0);
    hintsLayout->setSpacing(DesignStyle::points(4));
    lengthHint_ = new DesignLabel(MasterPasswordSheetView::text(AccountMasterPasswordForm::lengthHint()),
                                  FontSpec::style(TextStyle::caption), secondaryTextStyle(), hints_);
    lengthHint_->setWordWrap(true);
    mismatchHint_ = new DesignLabel(
        AccountMasterPasswordForm::mismatchHint, FontSpec::style(TextStyle::caption),
        [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::critical); }, hints_);
    mismatchHint_->setWordWrap(true);
    error_ = new AccountErrorLine(hints_);
    hintsLayout->addWidget(lengthHint_);
    hintsLayout->addWidget(mismatchHint_);
    hintsLayout->addWidget(error_);
    layout->addWidget(hints_);

    buttons_ = new AccountSheetButtons(QString(), this);
    buttons_->cancelButton()->setObjectName("account.master-password.cancel");
    buttons_->primaryButton()->setObjectName("account.master-password.submit");
    layout->addWidget(buttons_);

    // textEdited fires for the user's edits only, unlike textChanged. The clear() calls in
    // submit() and resend() therefore do not run fieldEdited(), which would wipe the model's error
    // message.
    for (RevealableSecureField* field : {current_, new_, confirm_}) {
        connect(field, &QLineEdit::textEdited, this, [this] { fieldEdited(); });
    }
    connect(code_, &QLineEdit::textEdited, this, [this] { fieldEdited(); });
    connect(resend_, &QPushButton::clicked, this, [this] { resend(); });
    connect(buttons_->cancelButton(), &QPushButton::clicked, this, [this] { dismiss(); });
    connect(buttons_->primaryButton(), &QPushButton::clicked, this, [this] { submit(); });

    QPointer<MasterPasswordSheet> self(this);
    // Takes a value of any type and ignores it: refresh() reads everything again, so one callback
    // serves all the subscriptions below.
    auto redraw = [self](const auto&) {
        if (self) self->refresh();
    };
    AccountMasterPasswordModel& model = *models_.masterPassword;
    AccountScreenState& screen = model.screen();
    watches_.push_back(screen.hasMasterPassword.subscribe(main_, redraw));
    watches_.push_back(model.masterPasswordBusy.subscribe(main_, redraw));
    watches_.push_back(screen.errorMessage.subscribe(main_, redraw));
    watches_.push_back(model.keysCodeStep.subscribe(main_, redraw));
    watches_.push_back(models_.keyBackup->iCloudKeyBackupAvailable.subscribe(main_, redraw));
    watches_.push_back(models_.keyBackup->iCloudKeyBackupEnabled.subscribe(main_, redraw));
    // This address and the screen's e-mail below both feed the e-mail used for rating the
    // password, so a change of either has to redraw.
    watches_.push_back(models_.recoveryKit->recoveryKitAddress.subscribe(main_, redraw));
    watches_.push_back(screen.email.subscribe(main_, redraw));
    // The title and the button texts were created empty and get their first content here.
    refresh();
}

MasterPasswordSheet::~MasterPasswordSheet() = default;

QPushButton* MasterPasswordSheet::submitButton() const { return buttons_->primaryButton(); }
QPushButton* MasterPasswordSheet::cancelButton() const { return buttons_->cancelButton(); }
QString MasterPasswordSheet::title() const { return title_->text(); }
QString MasterPasswordSheet::explanationText() const { return explanation_->text(); }
// Reports what the user would see: a hidden note gives an empty string even though the label may
// still hold text. Visibility is taken relative to the sheet, so this also works before the sheet
// is shown.
QString MasterPasswordSheet::backupNoteText() const {
    return backupNote_->isVisibleTo(this) ? backupNote_->text() : QString();
}
QString MasterPasswordSheet::lengthHintText() const {
    return lengthHint_->isVisibleTo(this) ? lengthHint_->text() : QString();
}
QString MasterPasswordSheet::mismatchHintText() const {
    return mismatchHint_->isVisibleTo(this) ? mismatchHint_->text() : QString();
}
QString MasterPasswordSheet::errorText() const { return error_->isVisibleTo(this) ? error_->text() : QString(); }
bool MasterPasswordSheet::showsStrengthMeter() const { return meter_->isVisibleTo(this); }
bool MasterPasswordSheet::showsCodeSection() const { return codeSection_->isVisibleTo(this); }
bool MasterPasswordSheet::isBusy() const { return models_.masterPassword->masterPasswordBusy.get(); }

// Sets the whole sheet from the current fields and models. It changes no model and no field text,
// so it can be called at any time and as often as needed; submit() relies on that to bring the
// button up to date before trusting it.
void MasterPasswordSheet::refresh() {
    const AccountMasterPasswordModel& model = *models_.masterPassword;
    const AccountScreenState& screen = model.screen();
    const bool isChange = screen.hasMasterPassword.get();
    const std::optional<bool> available = models_.keyBackup->iCloudKeyBackupAvailable.get();
    const bool backupOn = models_.keyBackup->iCloudKeyBackupEnabled.get();
    const AccountCodeStep keysStep = model.keysCodeStep.get();
    const bool busy = model.masterPasswordBusy.get();
    // Worked out once and used twice, for the meter and for canSubmit(), so both judge the new
    // password against the same e-mail.
    const std::string strengthEmail =
        MasterPasswordSheetRules::strengthEmail(models_.recoveryKit->recoveryKitAddress.get(), screen.email.get());

    const QString heading = isChange ? MasterPasswordSheetRules::changeTitle : MasterPasswordSheetRules::addTitle;
    title_->setText(heading);
    setWindowTitle(heading);
    explanation_->setText(
        MasterPasswordSheetView::text(MasterPasswordSheetRules::explanation(isChange, available, backupOn)));
    const std::optional<std::string> note = MasterPasswordSheetRules::backupNote(isChange, available, backupOn);
    backupNote_->setText(note ? MasterPasswordSheetView::text(*note) : QString());
    backupNote_->setVisible(note.has_value());

    current_->setVisible(isChange);
    const std::string next = new_->text().toStdString();
    const std::string confirmation = confirm_->text().toStdString();
    // An empty field has nothing to rate, so the meter is hidden and not given a password.
    meter_->setVisible(!next.empty());
    if (!next.empty()) meter_->setPassword(next, MasterPasswordSheetRules::strengthUserInputs(strengthEmail));
    codeSection_->setVisible(MasterPasswordSheetRules::showsCodeSection(isChange, keysStep));
    resend_->setText(MasterPasswordSheetView::text(AccountReauthSheetRules::resendTitle(keysStep)));
    resend_->setEnabled(!busy);

    const AccountMasterPasswordForm::Hints hints = AccountMasterPasswordForm::hints(next, confirmation);
    lengthHint_->setVisible(hints.length.has_value());
    mismatchHint_->setVisible(hints.mismatch);
    const std::optional<std::string> error = screen.errorMessage.get();
    error_->setMessage(error);
    // Any one of the three is enough to show the container. With no length hint and no mismatch
    // but an error set, it shows the error line alone.
    hints_->setVisible(hints.length || hints.mismatch || error);

    // Everything canSubmit() needs is gathered in one value, using the same readings the rest of
    // this redraw used, so the button cannot disagree with the hints beside it.
    MasterPasswordSheetRules::Inputs inputs;
    inputs.isChange = isChange;
    inputs.busy = busy;
    inputs.keysStep = keysStep;
    inputs.currentPassword = current_->text().toStdString();
    inputs.newPassword = next;
    inputs.confirmPassword = confirmation;
    inputs.verificationCode = code_->text().toStdString();
    inputs.strengthEmail = strengthEmail;
    const QString submitTitle =
        isChange ? MasterPasswordSheetRules::changeButtonTitle : MasterPasswordSheetRules::addButtonTitle;
    buttons_->primaryButton()->setText(submitTitle);
    // The button was created without a text, so its accessible name is kept in step with the title
    // for the current mode.
    buttons_->primaryButton()->setAccessibleName(submitTitle);
    buttons_->primaryButton()->setEnabled(MasterPasswordSheetRules::canSubmit(inputs));
    buttons_->setBusy(busy);
    // Has to follow all the changes above, as hidden sections and wrapped texts decide the height
    // to fit.
    fitAccountSheetHeight(this);
}

void MasterPasswordSheet::fieldEdited() {
    models_.masterPassword->screen().clearErrorMessage();
    // Called directly too, because the error may already have been empty; the hints, the meter and
    // the button depend on the new text all the same.
    refresh();
}

void MasterPasswordSheet::submit() {
    refresh();
    // The button's state, just recomputed, is the only check: a running request or input that
    // canSubmit() turns down ends the call here.
    if (!buttons_->primaryButton()->isEnabled()) return;
    QPointer<MasterPasswordSheet> self(this);
    auto codeFailed = [self](bool needsResend) {
        if (!self) return;
        // A code that needs a resend is removed from the field; after any other failure it stays,
        // so a mistyped character can be corrected.
        if (needsResend) self->code_->clear();
        self->refresh();
    };
    auto succeeded = [self] {
        if (!self) return;
        // The casts give the list a single element type, as the password fields are of a class
        // derived from QLineEdit. The passwords and the code are emptied before dismiss(), so they
        // do not remain in a sheet that is kept after closing.
        for (QLineEdit* field : {static_cast<QLineEdit*>(self->current_), static_cast<QLineEdit*>(self->new_),
                                 static_cast<QLineEdit*>(self->confirm_), self->code_}) {
            field->clear();
        }
        self->dismiss();
    };
    // The texts are copied at the moment of the press, so editing a field while the request runs
    // does not change what is sent.
    auto work = MasterPasswordSheetView::runSubmit(models_.masterPassword, self, std::move(codeFailed),
                                                   std::move(succeeded), current_->text().toStdString(),
                                                   new_->text().toStdString(), code_->text().toStdString());
    spawn(main_, std::move(work));
    refresh();
}

void MasterPasswordSheet::resend() {
    // The code typed so far belongs to the earlier e-mail. Clearing it emits no textEdited, hence
    // the explicit refresh() at the end.
    code_->clear();
    auto request = models_.masterPassword->resendAddPasswordEmailCode();
    auto held = MasterPasswordSheetView::runHeld(models_.masterPassword, std::move(request));
    spawn(main_, std::move(held));
    refresh();
}

// The one way out for Cancel, Escape, the window's close and success. As it ends in
// QDialog::reject() for all of them, the dialog's result code does not tell success from Cancel.
void MasterPasswordSheet::dismiss() {
    // Stops re-entry. If the presenter's callback calls close(), QDialog calls reject(), which
    // comes back here and returns at once; the sheet is then still visible, and the outer call
    // hides it below.
    if (dismissing_) return;
    dismissing_ = true;
    QPointer<MasterPasswordSheet> self(this);
    if (onDismiss_) {
        // The presenter may close or delete the sheet from here.
        const std::function<void()> close = onDismiss_;
        close();
    }
    // Members may be touched again only if the callback left the sheet alive.
    if (!self) return;
    // The presenter may already have hidden the sheet, in which case nothing is left to close.
    if (isVisible()) QDialog::reject();
    // Reset so that a sheet the presenter keeps can be shown and dismissed again.
    dismissing_ = false;
}

// Escape and the window's close arrive here through QDialog; sending them to dismiss() makes sure
// the presenter is told about them as well.
void MasterPasswordSheet::reject() { dismiss(); }

void MasterPasswordSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Resetting then would lose a code step the user is in the middle of.
    if (event->spontaneous()) return;
    // The model is shared and outlasts one showing, so an error or code step left from before is
    // dropped first.
    models_.masterPassword->screen().clearErrorMessage();
    models_.masterPassword->resetAddPasswordEmailCode();
    // The backup state is fetched in the background. The sheet first draws with the values known
    // now, and the subscriptions redraw it if the answer changes them.
    auto refreshing = models_.keyBackup->refreshICloudKeyBackupState();
    auto held = MasterPasswordSheetView::runHeld(models_.keyBackup, std::move(refreshing));
    spawn(main_, std::move(held));
    refresh();
}

void MasterPasswordSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Minimizing keeps the code step, so the user can fetch the code from their mail and return; a
    // real hide drops it.
    if (event->spontaneous()) return;
    models_.masterPassword->resetAddPasswordEmailCode();
}

} // namespace velmora
