/*
 * Shows a modal dialog that deletes the account once the user has typed the confirmation and, when
 * asked, a mailed code. The model holds the phase, the code step and the error; its changes call
 * refresh(), which recomputes every text, visibility and enabled state. Requests run as coroutines
 * on the main executor with their own share of the model, so they can outlive the dialog. Closing
 * can begin with the user, with the finished deletion or with a phase change, and all of these
 * meet in closeSheet(), which tolerates being entered again or deleted midway.
 */
#include "app/account/views/AccountDeletionSheet.hpp"

#include "app/account/AccountDeletionModel.hpp"
#include "app/account/AccountSyncGate.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/TintedPushButton.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace AccountDeletionSheetView {

using Gate = AccountSyncGate;
using Kind = AccountPhase::Kind;

// The trash mark's and the "Delete Account" button's red, in both appearances.
DynamicColor destructiveRed() {
    // Both variants are looked up now and stored together, so the colour can follow the appearance
    // without asking the gate again.
    const Gate::Colour light = Gate::destructiveColour(false);
    const Gate::Colour dark = Gate::destructiveColour(true);
    return DynamicColor{
        {}, RGBAColor{light.red, light.green, light.blue, 1.0}, RGBAColor{dark.red, dark.green, dark.blue, 1.0}};
}

DesignLabel* helpText(const QString& text, QWidget* parent) {
    auto* label = new DesignLabel(text, VLFont::help, secondaryTextStyle(), parent);
    label->setWordWrap(true); // its size policy then asks for the height its width needs
    return label;
}

// One line of what deletion removes and keeps: the symbol beside the wrapping text.
QWidget* consequenceLine(std::string_view symbol, DesignLabel::StyleSource symbolStyle, const char* text,
                         QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(8));
    auto* mark = new SymbolView(symbol, VLFont::help, std::move(symbolStyle), line);
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto* label = new DesignLabel(QString::fromUtf8(text), VLFont::help, {}, line);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    layout->addWidget(label, 1);
    return line;
}

QVBoxLayout* block(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(spacing));
    return layout;
}

// Holds the model, so a request still running when the sheet has gone finishes there.
Task<void> runHeld(std::shared_ptr<AccountDeletionModel> model, Task<void> work) {
    // The model parameter lives in the coroutine's frame, so the object that the work runs on
    // exists until the work is done, even if the sheet has dropped its own pointer.
    co_await std::move(work);
    model.reset();
}

// The deletion as "Delete Account" starts it; once it returns with the account gone, the sheet
// (if it still exists) is closed.
Task<void> runDeletion(std::shared_ptr<AccountDeletionModel> model, QPointer<AccountDeletionSheet> sheet,
                       std::function<void()> accountGone) {
    Task<void> deleting = model->deleteAccount();
    co_await std::move(deleting);
    // The sheet may have been destroyed while the task was suspended, so it is checked only after
    // the wait. If the phase is anything but signed out, the account was not reported gone and the
    // sheet stays open, where refresh() can show the error.
    if (sheet && model->screen().phase.get().is(Kind::signedOut)) accountGone();
}

} // namespace AccountDeletionSheetView

AccountDeletionSheet::AccountDeletionSheet(std::shared_ptr<AccountDeletionModel> model, Executor& main,
                                           std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), main_(main), onClose_(std::move(onClose)) {
    using namespace AccountDeletionSheetView;
    setModal(true);
    setObjectName("account.delete-account-sheet");
    setWindowTitle(Gate::title);
    setFixedWidth(DesignStyle::points(460));

    auto* layout = new QVBoxLayout(this);
    const int inset = DesignStyle::points(16);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(DesignStyle::points(12));

    layout->addWidget(new SettingsSheetTitle(Gate::title, this));

    auto* consequences = new QWidget(this);
    auto* consequencesLayout = block(consequences, 8);
    const DynamicColor red = destructiveRed();
    // The colour is captured by value because the label's style source outlives this constructor.
    consequencesLayout->addWidget(consequenceLine(
        "trash.fill", [red](const DesignEnvironment&) { return ForegroundStyle::of(red); }, Gate::deletedLine,
        consequences));
    consequencesLayout->addWidget(consequenceLine("internaldrive", secondaryTextStyle(), Gate::keptLine, consequences));
    consequencesLayout->addWidget(
        consequenceLine("laptopcomputer.and.iphone", secondaryTextStyle(), Gate::otherComputersLine, consequences));
    layout->addWidget(consequences);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet("color: palette(mid);");
    layout->addWidget(divider);

    auto* confirmationBlock = new QWidget(this);
    auto* confirmationLayout = block(confirmationBlock, 4);
    prompt_ = helpText(QString(), confirmationBlock);
    confirmationLayout->addWidget(prompt_);
    confirmation_ = new QLineEdit(confirmationBlock);
    confirmation_->setObjectName("account.delete-account.confirmation");
    confirmation_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    vlRoundedTextFieldStyle(*confirmation_);
    confirmationLayout->addWidget(confirmation_);
    layout->addWidget(confirmationBlock);

    codeBlock_ = new QWidget(this);
    auto* codeLayout = block(codeBlock_, 4);
    codeLayout->addWidget(helpText(Gate::codePrompt, codeBlock_));
    auto* codeRow = new QWidget(codeBlock_);
    auto* codeRowLayout = new QHBoxLayout(codeRow);
    codeRowLayout->setContentsMargins(0, 0, 0, 0);
    codeRowLayout->setSpacing(DesignStyle::points(8));
    code_ = new QLineEdit(codeRow);
    code_->setObjectName("account.delete-account.code");
    code_->setPlaceholderText(Gate::codePlaceholder);
    code_->setAccessibleName(Gate::codePlaceholder);
    code_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    vlRoundedTextFieldStyle(*code_);
    resend_ = new BrandLinkButton(QString(), codeRow);
    resend_->setObjectName("account.delete-account.resend");
    resend_->setAutoDefault(false);
    codeRowLayout->addWidget(code_, 1, Qt::AlignVCenter);
    codeRowLayout->addWidget(resend_, 0, Qt::AlignVCenter);
    codeLayout->addWidget(codeRow);
    layout->addWidget(codeBlock_);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);

    auto* buttons = new QWidget(this);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(DesignStyle::points(8));
    spinner_ = new VLSpinner(buttons);
    spinner_->hide();
    cancel_ = new QPushButton(Gate::cancelTitle, buttons);
    cancel_->setObjectName("account.delete-account.cancel");
    cancel_->setAutoDefault(false);
    delete_ = new TintedPushButton(Gate::deleteTitle, red, {}, buttons);
    delete_->setObjectName("account.delete-account.delete");
    delete_->setAccessibleName(Gate::deleteTitle);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return in a text field
    // would then press one. Turning it off for resend, cancel and delete keeps Return in the
    // confirmation field from starting the deletion.
    delete_->setAutoDefault(false);
    buttonsLayout->addWidget(spinner_, 0, Qt::AlignVCenter);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(cancel_);
    buttonsLayout->addWidget(delete_);
    layout->addWidget(buttons);

    // textChanged is fine here because refresh() only reads this field. The code field below uses
    // textEdited instead, since refresh() may write to it, and that write would otherwise go to
    // the model and start another refresh.
    connect(confirmation_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(code_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_->setDeleteCode(text.toStdString());
        refresh();
    });
    connect(resend_, &QPushButton::clicked, this, [this] { resend(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(delete_, &QPushButton::clicked, this, [this] { startDeletion(); });

    // The callbacks hold a guarded pointer, which turns null when the sheet is destroyed, so a
    // late notification does nothing.
    QPointer<AccountDeletionSheet> self(this);
    auto redraw = [self](const auto&) {
        if (self) self->refresh();
    };
    // Each value that refresh() reads from the model has its own subscription, and the
    // confirmation text is covered by the signal above. A new value read there needs a watch here
    // as well, or the sheet will show it late.
    watches_.push_back(model_->screen().errorMessage.subscribe(main_, redraw));
    watches_.push_back(model_->deleteCodeStep.subscribe(main_, redraw));
    watches_.push_back(model_->deleteCode.subscribe(main_, redraw));
    watches_.push_back(model_->deleteCodeBusy.subscribe(main_, redraw));
    watches_.push_back(model_->screen().email.subscribe(main_, redraw));
    watches_.push_back(model_->screen().phase.subscribe(main_, [self](const AccountPhase& phase) {
        if (!self) return;
        // Redraws first, since closeSheet() may lead to the sheet being deleted.
        self->refresh();
        // Signed out, there is no account left to delete: the sheet goes, whatever ended it.
        if (phase.is(Kind::signedOut) && self->isVisible()) self->closeSheet(QDialog::Accepted);
    }));
    confirmation_->setFocus();
    // Needs all the widgets above; it also gives the prompt and the resend link their first text.
    refresh();
}

AccountDeletionSheet::~AccountDeletionSheet() = default;

QString AccountDeletionSheet::promptText() const { return prompt_->text(); }
// isVisibleTo(this) tells whether the line would show if the sheet did, so the answer is right
// even before the sheet is on screen, when isVisible() would be false.
QString AccountDeletionSheet::errorText() const { return error_->isVisibleTo(this) ? error_->text() : QString(); }
bool AccountDeletionSheet::showsCodeBlock() const { return codeBlock_->isVisibleTo(this); }
bool AccountDeletionSheet::isSpinning() const { return spinner_->isVisibleTo(this); }

bool AccountDeletionSheet::isBusy() const {
    return AccountSyncGate::isBusy(model_->screen().phase.get(), model_->deleteCodeBusy.get());
}

void AccountDeletionSheet::refresh() {
    using Gate = AccountSyncGate;
    const AccountPhase phase = model_->screen().phase.get();
    const AccountDeletionModel& deletion = *model_;
    const AccountCodeStep step = deletion.deleteCodeStep.get();
    const std::string typedCode = deletion.deleteCode.get();
    // While a request is working the address from the last other phase is kept, so the prompt and
    // the comparison with the typed text do not change under the user in mid-deletion.
    if (!phase.is(AccountPhase::Kind::working))
        accountEmail_ = Gate::accountEmail(phase, model_->screen().email.get());
    const bool busy = Gate::isBusy(phase, deletion.deleteCodeBusy.get());
    const bool confirmed = Gate::deletionConfirmed(confirmation_->text().toStdString(), accountEmail_);

    const QString prompt = QString::fromStdString(Gate::confirmationPrompt(accountEmail_));
    prompt_->setText(prompt);
    confirmation_->setAccessibleName(prompt);

    codeBlock_->setVisible(Gate::showsCodeBlock(step));
    const QString code = QString::fromStdString(typedCode);
    // setText moves the cursor to the end, so it is called only for a real difference. If the user
    // types 5 between 1 and 2 and the model keeps 152, field and model agree and the cursor stays
    // after the 5.
    if (code_->text() != code) code_->setText(code);
    const QString resendTitle = QString::fromStdString(Gate::resendTitle(step));
    resend_->setText(resendTitle);
    resend_->setAccessibleName(resendTitle);
    resend_->setEnabled(!busy);

    error_->setMessage(model_->screen().errorMessage.get());
    spinner_->setVisible(busy);
    delete_->setEnabled(Gate::canDelete(busy, confirmed, step, typedCode));
    // Done last, because the code block, the error line and the wrapped texts set above all change
    // the height the sheet needs.
    fitAccountSheetHeight(this);
}

void AccountDeletionSheet::startDeletion() {
    // Brings the button up to date first, so that its enabled state, tested next, stands for the
    // current model and typed text and not for the last redraw.
    refresh();
    if (!delete_->isEnabled()) return;
    QPointer<AccountDeletionSheet> self(this);
    // The phase watch may also see the sign-out and close the sheet. Whichever comes second finds
    // it hidden, gone or already closing, and does nothing.
    auto deletion = AccountDeletionSheetView::runDeletion(model_, self, [self] {
        // A sheet closed meanwhile (Cancel while the deletion ran) is not closed again.
        if (self && self->isVisible()) self->closeSheet(QDialog::Accepted);
    });
    spawn(main_, std::move(deletion));
    refresh();
}

void AccountDeletionSheet::resend() {
    if (isBusy()) return;
    auto requesting = model_->resendDeleteAccountEmailCode();
    // The sheet's pointer is copied into the task, so closing the sheet does not end the model
    // under the request.
    auto held = AccountDeletionSheetView::runHeld(model_, std::move(requesting));
    spawn(main_, std::move(held));
    refresh();
}

void AccountDeletionSheet::cancel() {
    // Drops the code step before closing, so the reset happens even if closeSheet() returns early.
    model_->resetDeleteAccountEmailCode();
    closeSheet(QDialog::Rejected);
}

// QDialog calls this for Escape and for the window's close button, so both go the same way as the
// Cancel button.
void AccountDeletionSheet::reject() { cancel(); }

void AccountDeletionSheet::closeSheet(int result) {
    // The presenter's callback may come back here, for instance by rejecting the dialog. The flag
    // ends that inner call, which would otherwise call the presenter again without end.
    if (closing_) return;
    closing_ = true;
    QPointer<AccountDeletionSheet> self(this);
    if (onClose_) {
        // The presenter may hide or delete the sheet from here.
        const std::function<void()> close = onClose_;
        close();
    }
    // After the callback no member may be touched until this check has passed, and that includes
    // closing_.
    if (!self) return;
    // Skipped if the presenter has already hidden the sheet. QDialog::done is called directly
    // because reject() is overridden to cancel() and would lead back here.
    if (isVisible()) QDialog::done(result);
    closing_ = false;
}

void AccountDeletionSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised, and the
    // code step has to survive that. Any other hide means the sheet was put away, so the step is
    // reset, also when the presenter hid it without going through cancel().
    if (event->spontaneous()) return;
    model_->resetDeleteAccountEmailCode();
}

} // namespace velmora
