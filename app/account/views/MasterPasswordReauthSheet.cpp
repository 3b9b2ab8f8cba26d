/*
 * Asks for the master password on behalf of AccountReauthModel and closes once no action is
 * waiting there. Apart from the typed text the sheet keeps no state: refresh() redraws everything
 * from the model. confirm() starts the proof and does not look at its outcome; that shows only
 * through the subscriptions, where a change of the busy or error value redraws and a change of the
 * pending action may end the dialog.
 */
#include "app/account/views/MasterPasswordReauthSheet.hpp"

#include "app/account/AccountReauthModel.hpp"
#include "app/account/AccountReauthSheetRules.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace MasterPasswordReauthSheetView {

// Holds the model until the proof and the action it lets through have finished.
Task<void> runHeld(std::shared_ptr<AccountReauthModel> model, Task<void> work) {
    co_await std::move(work);
    // The share is given up only after the work has ended. While the work is suspended the sheet
    // may be deleted, and this frame may then hold the last share of the model the work runs on.
    model.reset();
}

} // namespace MasterPasswordReauthSheetView

MasterPasswordReauthSheet::MasterPasswordReauthSheet(std::shared_ptr<AccountReauthModel> model, Executor& main,
                                                     QWidget* parent)
    : QDialog(parent), model_(std::move(model)), main_(main) {
    using Rules = AccountReauthSheetRules;
    setModal(true);
    setObjectName("account.master-password-reauth");
    setWindowTitle(Rules::masterPasswordTitle);
    auto* layout = accountSheetStack(this);

    auto* header = new AccountSheetHeader(Rules::masterPasswordTitle, this);
    subtitle_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle(), header);
    subtitle_->setWordWrap(true);
    header->addLine(subtitle_);
    layout->addWidget(header);

    auto* card = new SettingsCard(this);
    password_ = new RevealableSecureField(Rules::passwordFieldTitle, card);
    password_->setObjectName("account.master-password-reauth.password");
    vlRoundedTextFieldStyle(*password_);
    card->addRow(password_);
    layout->addWidget(card);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);

    buttons_ = new AccountSheetButtons(Rules::continueTitle, this);
    buttons_->cancelButton()->setObjectName("account.master-password-reauth.cancel");
    buttons_->primaryButton()->setObjectName("account.master-password-reauth.continue");
    layout->addWidget(buttons_);

    // Typing does not clear a shown error; the next Continue does.
    connect(password_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(buttons_->cancelButton(), &QPushButton::clicked, this, [this] { reject(); });
    connect(buttons_->primaryButton(), &QPushButton::clicked, this, [this] { confirm(); });

    QPointer<MasterPasswordReauthSheet> self(this);
    // One generic callback serves values of different types: it ignores the value passed and lets
    // refresh() read the model again.
    auto redraw = [self](const auto&) {
        if (self) self->refresh();
    };
    watches_.push_back(model_->reauthBusy.subscribe(main_, redraw));
    watches_.push_back(model_->reauthError.subscribe(main_, redraw));
    // Kept apart from the others because this change can close the sheet, not just redraw it.
    watches_.push_back(model_->pendingReauthAction.subscribe(main_, [self](const auto&) {
        if (self) self->followPendingAction();
    }));
    // First drawing: the subtitle was created empty and the buttons have not been matched to the
    // model yet.
    refresh();
}

MasterPasswordReauthSheet::~MasterPasswordReauthSheet() = default;

QPushButton* MasterPasswordReauthSheet::continueButton() const { return buttons_->primaryButton(); }
QPushButton* MasterPasswordReauthSheet::cancelButton() const { return buttons_->cancelButton(); }
QString MasterPasswordReauthSheet::subtitleText() const { return subtitle_->text(); }
// Asks for visibility relative to the sheet, so the text is reported even when the sheet itself is
// not on screen.
QString MasterPasswordReauthSheet::errorText() const { return error_->isVisibleTo(this) ? error_->text() : QString(); }
bool MasterPasswordReauthSheet::isBusy() const { return model_->reauthBusy.get(); }

void MasterPasswordReauthSheet::refresh() {
    using Rules = AccountReauthSheetRules;
    const bool busy = model_->reauthBusy.get();
    subtitle_->setText(QString::fromStdString(Rules::masterPasswordSubtitle(model_->pendingReauthAction.get())));
    error_->setMessage(model_->reauthError.get());
    // Uses the same rule as reject(), so the button is disabled exactly when leaving would be
    // refused.
    buttons_->cancelButton()->setEnabled(Rules::canLeave(busy));
    buttons_->primaryButton()->setEnabled(Rules::canContinue(password_->text().toStdString(), busy));
    buttons_->setBusy(busy);
    // Comes last, because the subtitle and the error line set above can change the height needed.
    fitAccountSheetHeight(this);
}

void MasterPasswordReauthSheet::confirm() {
    // Brings the button up to date with the text and the model first, as its enabled state is the
    // guard on the next line. A press while a proof is running stops there.
    refresh();
    if (!buttons_->primaryButton()->isEnabled()) return;
    // The password as typed: nothing is trimmed.
    auto proving = model_->confirmMasterPassword(password_->text().toStdString());
    // The wrapper keeps the model alive for the whole proof, even if the sheet is deleted before
    // it ends.
    auto held = MasterPasswordReauthSheetView::runHeld(model_, std::move(proving));
    spawn(main_, std::move(held));
    // Redraws at once in case starting the proof has already changed the model.
    refresh();
}

void MasterPasswordReauthSheet::followPendingAction() {
    refresh();
    // A change from one waiting action to another only redraws the subtitle. The dialog ends when
    // none is left, and a sheet that is not on show is left alone.
    if (!model_->pendingReauthAction.get() && isVisible()) QDialog::done(QDialog::Accepted);
}

// Cancel calls this directly; Escape and the window's close reach it through QDialog, so one guard
// covers all three.
void MasterPasswordReauthSheet::reject() {
    // A running proof or action is never orphaned: closing waits for it to end.
    if (!AccountReauthSheetRules::canLeave(model_->reauthBusy.get())) return;
    model_->cancelMasterPasswordPrompt();
    QDialog::reject();
}

} // namespace velmora
