/*
 * Runs the e-mailed code step of a re-authentication as a view over a shared model. Changes in the
 * model come back through subscriptions on the main executor: some only redraw, others also decide
 * whether the sheet closes or hands over to the master password. Verify and resend start
 * coroutines that own a reference to the model, so the work can outlast the sheet. Callbacks reach
 * the sheet through a QPointer and do nothing once it is gone.
 */
#include "app/account/views/PasswordlessReauthSheet.hpp"

#include "app/account/AccountReauthModel.hpp"
#include "app/account/AccountReauthSheetRules.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace PasswordlessReauthSheetView {

using Step = AccountCodeStep;

// Keeps the model alive while `work` runs: the by-value parameter lives in the coroutine's frame,
// even if the sheet drops its own reference meanwhile. The reference is given up once the work has
// ended.
Task<void> runHeld(std::shared_ptr<AccountReauthModel> model, Task<void> work) {
    co_await std::move(work);
    model.reset();
}

// Verify: the code as typed; a code that ended in a request for a new one is emptied.
Task<void> runVerify(std::shared_ptr<AccountReauthModel> model, std::string code, std::function<void()> needsResend) {
    Task<void> confirming = model->confirmPasswordlessReauthCode(std::move(code));
    co_await std::move(confirming);
    // The step is read only after the confirmation has finished, because that is what may have
    // moved it. Any other step leaves the typed code in place.
    if (model->passwordlessReauth.get().modalStep == Step::needsResend()) needsResend();
}

} // namespace PasswordlessReauthSheetView

PasswordlessReauthSheet::PasswordlessReauthSheet(std::shared_ptr<AccountReauthModel> model, Executor& main,
                                                 QWidget* parent)
    : QDialog(parent), model_(std::move(model)), main_(main) {
    using Rules = AccountReauthSheetRules;
    setModal(true);
    setObjectName("account.passwordless-reauth");
    setWindowTitle(Rules::emailCodeTitle);
    auto* layout = accountSheetStack(this);

    auto* header = new AccountSheetHeader(Rules::emailCodeTitle, this);
    subtitle_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle(), header);
    subtitle_->setWordWrap(true);
    header->addLine(subtitle_);
    layout->addWidget(header);

    auto* card = new SettingsCard(this);
    code_ = new QLineEdit(card);
    code_->setObjectName("account.passwordless-reauth.code");
    code_->setPlaceholderText(Rules::codePlaceholder);
    code_->setAccessibleName(Rules::codePlaceholder);
    code_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    vlRoundedTextFieldStyle(*code_);
    card->addRow(code_);
    layout->addWidget(card);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);

    buttons_ = new AccountSheetButtons(Rules::verifyTitle, this);
    buttons_->cancelButton()->setObjectName("account.passwordless-reauth.cancel");
    buttons_->primaryButton()->setObjectName("account.passwordless-reauth.verify");
    resend_ = new BrandLinkButton(QString(), buttons_);
    resend_->setObjectName("account.passwordless-reauth.resend");
    // Push buttons in a QDialog are auto-default, so without this Return in the code field could
    // press the resend link and ask for another code.
    resend_->setAutoDefault(false);
    if (auto* row = qobject_cast<QHBoxLayout*>(buttons_->layout())) row->insertWidget(0, resend_);
    layout->addWidget(buttons_);

    // Nothing typed is filtered or shortened; Verify's rule does the checking. Typing does not
    // clear a shown error.
    connect(code_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(resend_, &QPushButton::clicked, this, [this] { resend(); });
    connect(buttons_->cancelButton(), &QPushButton::clicked, this, [this] { reject(); });
    connect(buttons_->primaryButton(), &QPushButton::clicked, this, [this] { verify(); });

    QPointer<PasswordlessReauthSheet> self(this);
    auto redraw = [self](const auto&) {
        if (self) self->refresh();
    };
    watches_.push_back(model_->reauthBusy.subscribe(main_, redraw));
    watches_.push_back(model_->reauthError.subscribe(main_, redraw));
    watches_.push_back(model_->passwordlessReauth.subscribe(main_, redraw));
    // These three values decide whether the sheet should still be up and in which form, so their
    // watchers run followPendingAction, which redraws as well.
    auto follow = [self](const auto&) {
        if (self) self->followPendingAction();
    };
    watches_.push_back(model_->pendingReauthAction.subscribe(main_, follow));
    watches_.push_back(model_->screen().hasMasterPassword.subscribe(main_, follow));
    watches_.push_back(model_->screen().isConfirmedPasswordless.subscribe(main_, follow));
    // The first fill is a plain refresh, which neither closes the sheet nor emits the hand-over
    // signal.
    refresh();
}

PasswordlessReauthSheet::~PasswordlessReauthSheet() = default;

QPushButton* PasswordlessReauthSheet::verifyButton() const { return buttons_->primaryButton(); }
QPushButton* PasswordlessReauthSheet::cancelButton() const { return buttons_->cancelButton(); }
QString PasswordlessReauthSheet::subtitleText() const { return subtitle_->text(); }
// isVisibleTo asks whether the line itself is hidden, so the text is also reported while the whole
// sheet is not on screen.
QString PasswordlessReauthSheet::errorText() const { return error_->isVisibleTo(this) ? error_->text() : QString(); }
bool PasswordlessReauthSheet::isBusy() const { return model_->reauthBusy.get(); }

void PasswordlessReauthSheet::refresh() {
    using Rules = AccountReauthSheetRules;
    const bool busy = model_->reauthBusy.get();
    const PasswordlessReauthSheetView::Step step = model_->passwordlessReauth.get().modalStep;
    subtitle_->setText(QString::fromStdString(Rules::emailCodeSubtitle(model_->pendingReauthAction.get())));
    error_->setMessage(model_->reauthError.get());
    resend_->setText(QString::fromStdString(Rules::resendTitle(step)));
    resend_->setEnabled(Rules::canLeave(busy));
    buttons_->cancelButton()->setEnabled(Rules::canLeave(busy));
    buttons_->primaryButton()->setEnabled(Rules::canVerify(code_->text().toStdString(), step, busy));
    buttons_->setBusy(busy);
    // Comes last because the subtitle and the error set above can change the height the sheet
    // needs.
    fitAccountSheetHeight(this);
}

void PasswordlessReauthSheet::verify() {
    // Brings the button up to date with the model and the field first, since its enabled state is
    // the gate below. This keeps the rule for a valid code in one place, refresh.
    refresh();
    if (!buttons_->primaryButton()->isEnabled()) return;
    QPointer<PasswordlessReauthSheet> self(this);
    // The code is copied out of the field here, so later typing does not alter what is sent. The
    // callback may run after the sheet is deleted, hence the guarded pointer.
    auto verifying = PasswordlessReauthSheetView::runVerify(model_, code_->text().toStdString(), [self] {
        if (self) self->code_->clear();
    });
    spawn(main_, std::move(verifying));
    refresh();
}

void PasswordlessReauthSheet::resend() {
    // Tests the model directly, so a call made while it is busy neither empties the field nor asks
    // for a second code.
    if (!AccountReauthSheetRules::canLeave(model_->reauthBusy.get())) return;
    code_->clear();
    auto requesting = model_->resendPasswordlessReauthCode();
    auto held = PasswordlessReauthSheetView::runHeld(model_, std::move(requesting));
    spawn(main_, std::move(held));
    refresh();
}

void PasswordlessReauthSheet::followPendingAction() {
    refresh();
    const bool waiting = model_->pendingReauthAction.get().has_value();
    if (!waiting) {
        // Calls done rather than reject, which would cancel the prompt in the model. The
        // visibility test keeps a sheet that is already hidden from finishing a second time.
        if (isVisible()) QDialog::done(QDialog::Accepted);
        return;
    }
    const bool byCode = AccountReauthSheetRules::asksForEmailCode(model_->screen().isConfirmedPasswordless.get(),
                                                                  model_->screen().hasMasterPassword.get());
    // The flag is never reset, so the signal goes out at most once in the sheet's life. If two
    // watched values change in turn and both calls find that no code is asked for, only the first
    // emits.
    if (!byCode && !handedOver_) {
        // The action now waits for the master password: the presenter shows that sheet instead.
        handedOver_ = true;
        emit masterPasswordRequired();
    }
}

// Cancel, Escape and the window's close button all end here. While the model is busy it returns
// early and the sheet stays open; otherwise the waiting action is cancelled in the model before
// the dialog closes.
void PasswordlessReauthSheet::reject() {
    if (!AccountReauthSheetRules::canLeave(model_->reauthBusy.get())) return;
    model_->cancelMasterPasswordPrompt();
    QDialog::reject();
}

} // namespace velmora
