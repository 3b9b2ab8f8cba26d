/*
 * Asks for the account's password in a small window and passes the answer to a callback. `ask`
 * refuses when nothing can be shown; otherwise it creates the dialog, attaches the callback,
 * starts the time-out and returns at once. OK, Cancel and the time-out all end in `done`, which
 * answers one time and then lets the dialog close and delete itself. The callback must be attached
 * before the dialog can finish, or the answer is lost.
 */
#include "app/security/views/DeviceOwnerPasswordDialog.hpp"

#include "app/design/views/SymbolIcons.hpp"
#include "app/security/auth/BiometricRevealGate.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

DeviceOwnerPasswordDialog::DeviceOwnerPasswordDialog(const DeviceOwnerPasswordPrompt::Request& request, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Velmora"));
    setObjectName(QStringLiteral("velmora-auth.password-dialog"));
    // Closing deletes the dialog, which is why `ask` can create it without a parent and keep no
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(
        SymbolIcons::pixmap("lock.fill", QSize(30, 30), palette().color(QPalette::WindowText), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(QString::fromStdString(request.reason), this);
    title->setObjectName(QStringLiteral("velmora-auth.reason"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title->setFont(titleFont);
    title->setWordWrap(true);

    auto* account = new QLabel(QStringLiteral("Enter the password of \u201C%1\u201D to allow this.")
                                   .arg(QString::fromStdString(request.userName)),
                               this);
    account->setObjectName(QStringLiteral("velmora-auth.account"));
    account->setWordWrap(true);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("velmora-auth.password"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(QStringLiteral("Password"));
    field_->setAccessibleName(QStringLiteral("Password"));
    field_->setMinimumWidth(280);

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    // Starts disabled to match the empty field; the connection below then follows the text, so an
    // empty password cannot be sent with the button or with Enter.
    ok_->setEnabled(false);
    connect(field_, &QLineEdit::textChanged, ok_, [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
    // `accept` and `reject` both go through `done`, so the answer is given in one place.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(title);
    texts->addWidget(account);
    texts->addSpacing(8);
    texts->addWidget(field_);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setLayout(layout);
    // Ties the window to the layout's size hint, so the user cannot resize it and it follows the
    // wrapped texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    field_->setFocus();
}

// The one exit of the dialog. `answered_` is set before anything else, so a second call, from the
// time-out or from inside the callback, does not answer again.
void DeviceOwnerPasswordDialog::done(int result) {
    if (!answered_) {
        answered_ = true;
        std::optional<PasswordBuffer> password;
        if (result == QDialog::Accepted) {
            QByteArray typed = field_->text().toUtf8();
            // The password is built before `typed` is overwritten; the other way round it would be
            // all zeros. A cancel leaves `password` empty, which is how the callback tells the two
            // apart.
            password.emplace(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
            typed.fill('\0');
        }
        // Emptied on cancel as well, and before the callback runs, so whatever the callback does
        // finds no text in the field.
        field_->clear();
        if (onAnswer) {
            // Moved out first, so the member is already empty while the callback runs and what it
            // captured is released when this block ends.
            auto answer = std::move(onAnswer);
            onAnswer = nullptr;
            answer(std::move(password));
        }
    }
    // Comes last because it closes the dialog and, with delete-on-close set, disposes of it.
    QDialog::done(result);
}

// False means that no dialog was made and `answer` will not be called, so the caller has to deal
// with the refusal itself. True means the dialog is up; the answer comes later from the event
// loop.
bool QtDeviceOwnerPasswordPrompt::ask(Request request, Answer answer) {
    if (QGuiApplication::instance() == nullptr || QGuiApplication::primaryScreen() == nullptr) return false;
    // These Qt platforms draw to no real display, yet can still report a screen, so the check
    // above does not catch them.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal")) {
        return false;
    }
    auto* dialog = new DeviceOwnerPasswordDialog(request);
    // Set before the timer and `show`, so each way of closing finds it. The timer below has the
    // dialog as its context and does not fire once the dialog is gone.
    dialog->onAnswer = std::move(answer);
    // The gate stops waiting after its time-out; the prompt goes with it
    // rather than staying on screen asking for nothing.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(BiometricRevealGate::standardTimeout),
                       dialog, &QDialog::reject);
    // Shown without blocking, unlike `exec`, so the caller's event loop keeps running while the
    // user types.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return true;
}

} // namespace velmora
