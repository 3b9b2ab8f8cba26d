/*
 * Asks for the master password and has AccountMasterPasswordModel add a Secret Key with it. A
 * press of the button runs submit(), which starts a coroutine on the main executor; the model's
 * yes or no comes back through finishSubmit(), and only a yes ends the sheet. Error text and the
 * busy state do not come back that way: they arrive through two subscriptions to the model. The
 * coroutine owns the model, not the sheet, so a request can finish after the sheet has gone.
 */
#include "app/account/views/AddSecretKeySheet.hpp"

#include "app/account/AccountMasterPasswordModel.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/design/VLFont.hpp"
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

// Runs one submission holding the model, and answers the sheet only while it still exists.
class AddSecretKeySheetSubmission {
public:
    // Everything is taken by value because the coroutine outlives the call that starts it: its
    // frame then owns the model and the password across the wait, while the QPointer turns null if
    // the sheet is deleted meanwhile.
    static Task<void> run(std::shared_ptr<AccountMasterPasswordModel> model, std::string password,
                          QPointer<AddSecretKeySheet> sheet) {
        auto adding = model->addSecretKey(std::move(password));
        const bool added = co_await std::move(adding);
        if (sheet) sheet->finishSubmit(added);
    }
};

namespace {

DesignLabel* addSecretKeyHelp(const QString& text, QWidget* parent) {
    auto* label = new DesignLabel(text, VLFont::help, secondaryTextStyle(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

AddSecretKeySheet::AddSecretKeySheet(std::shared_ptr<AccountMasterPasswordModel> model, Executor& main,
                                     std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), main_(main), onDismiss_(std::move(onDismiss)) {
    setObjectName("account.add-secret-key");
    setWindowTitle(QStringLiteral("Add a Secret Key"));
    setModal(true);
    auto* layout = accountSheetStack(this);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(DesignStyle::points(4));
    heading->addWidget(new DesignLabel(QStringLiteral("Add a Secret Key"),
                                       FontSpec::style(TextStyle::title3, FontWeight::semibold), {}, this));
    heading->addWidget(addSecretKeyHelp(
        QStringLiteral("Your Secret Key works with your master password to protect your account, so your password "
                       "alone can't open it. A new computer asks for both."),
        this));
    heading->addWidget(addSecretKeyHelp(
        QStringLiteral("Next, save the new Emergency Kit that has your Secret Key. It replaces your current Kit, which "
                       "stops working."),
        this));
    layout->addLayout(heading);

    auto* card = new SettingsCard(this);
    password_ = new RevealableSecureField(QStringLiteral("Master password"), card);
    password_->setObjectName("account.add-secret-key.password");
    vlRoundedTextFieldStyle(*password_);
    card->addRow(password_);
    layout->addWidget(card);
    // textChanged also fires when code changes the text, not just when the user types, so a change
    // that must keep the shown message has to block the field's signals, as finishSubmit() does.
    connect(password_, &QLineEdit::textChanged, this, [this] {
        model_->screen().clearErrorMessage();
        refreshButton();
    });

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);

    buttons_ = new AccountSheetButtons(QStringLiteral("Add Secret Key"), this);
    buttons_->primaryButton()->setObjectName("account.add-secret-key.add");
    buttons_->cancelButton()->setObjectName("account.add-secret-key.cancel");
    layout->addWidget(buttons_);
    connect(buttons_->cancelButton(), &QPushButton::clicked, this, &AddSecretKeySheet::reject);
    connect(buttons_->primaryButton(), &QPushButton::clicked, this, &AddSecretKeySheet::submit);

    // The callbacks are run through the executor, so each checks that the sheet still exists
    // before it touches a widget. The subscriptions are the last members declared and are
    // therefore destroyed first, before the model is let go.
    QPointer<AddSecretKeySheet> self(this);
    AccountScreenState& screen = model_->screen();
    errorSubscription_ = screen.errorMessage.subscribe(main_, [self](const std::optional<std::string>& message) {
        if (!self) return;
        self->error_->setMessage(message);
        fitAccountSheetHeight(self);
    });
    busySubscription_ = model_->masterPasswordBusy.subscribe(main_, [self](const bool& busy) {
        if (!self) return;
        self->busy_ = busy;
        self->refreshButton();
    });
    // Takes over the values as they stand now, so that a sheet built while a request is running
    // starts out busy instead of waiting for the next change.
    busy_ = model_->masterPasswordBusy.get();
    error_->setMessage(model_->screen().errorMessage.get());
    refreshButton();
    fitAccountSheetHeight(this);
}

QPushButton* AddSecretKeySheet::addButton() const { return buttons_->primaryButton(); }
QPushButton* AddSecretKeySheet::cancelButton() const { return buttons_->cancelButton(); }
// isVisibleTo() asks whether the spinner would show if the button did, so the answer also holds
// while the sheet itself is hidden. A button without a spinner counts as not spinning.
bool AddSecretKeySheet::isSpinning() const {
    const auto* spinner = addButton()->findChild<VLSpinner*>();
    return spinner != nullptr && spinner->isVisibleTo(addButton());
}

void AddSecretKeySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // An error another screen left is not this sheet's.
    model_->screen().clearErrorMessage();
    // Empties the line directly as well, so that the height fitted next does not depend on when
    // the subscription reports the change.
    error_->setMessage(std::nullopt);
    fitAccountSheetHeight(this);
}

// Runs on each text change and each busy change. With a password typed and `busy_` true the button
// stays disabled; it comes back when `busy_` turns false, as the text is still there.
void AddSecretKeySheet::refreshButton() {
    addButton()->setEnabled(!password_->text().isEmpty() && !busy_);
    buttons_->setBusy(busy_);
}

void AddSecretKeySheet::submit() {
    // The same two conditions that enable the button, checked again for this call.
    if (password_->text().isEmpty() || busy_) return;
    auto submission = AddSecretKeySheetSubmission::run(model_, password_->text().toStdString(), QPointer(this));
    spawn(main_, std::move(submission));
}

void AddSecretKeySheet::finishSubmit(bool added) {
    // A refusal leaves the sheet open with the password still in the field, so the user can
    // correct it and try again.
    if (!added) return;
    {
        // Not an edit: a note the model left about the new kit stays.
        const QSignalBlocker quiet(password_);
        // Without the blocker, clearing would emit textChanged, whose handler clears the model's
        // message.
        password_->clear();
    }
    if (onDismiss_) onDismiss_();
    QDialog::accept();
}

void AddSecretKeySheet::reject() {
    if (onDismiss_) onDismiss_();
    QDialog::reject();
}

} // namespace velmora
