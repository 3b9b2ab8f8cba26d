#include "app/diagnostics/views/UsageConsentAlertDialog.hpp"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractButton>
#include <QTimer>

namespace velmora {
namespace {

// Sharing takes a click. A message box makes its first accepting button the default one as it is
// shown; this takes that back once the box is up (its buttons are shown before it), and swallows
// Return and Enter, which would press a default button.
class UsageConsentReturnKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                for (auto* button : box->findChildren<QPushButton*>()) button->setDefault(false);
            }
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return event->type() == QEvent::KeyPress;
        }
        return QObject::eventFilter(watched, event);
    }
};

const char* const usageConsentButtonNames[] = {"usage-consent.share-button", "usage-consent.not-now-button"};

} // namespace

std::unique_ptr<QMessageBox> UsageConsentAlertDialog::make(const UsageConsentAlert& alert, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName("usage-consent.alert");
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle("Velmora");
    box->setText(QString::fromStdString(alert.message));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole};
    for (std::size_t i = 0; i < alert.buttons.size() && i < 2; ++i) {
        auto* button = box->addButton(QString::fromStdString(alert.buttons[i]), roles[i]);
        button->setObjectName(usageConsentButtonNames[i]);
        // No button is a default one, so Return presses nothing.
        button->setAutoDefault(false);
        button->setDefault(false);
        if (i == 1) box->setEscapeButton(button);
    }
    auto* returnFilter = new UsageConsentReturnKeyFilter(box.get());
    box->installEventFilter(returnFilter);
    for (auto* button : box->buttons()) button->installEventFilter(returnFilter);
    return box;
}

UsageConsentAlertAnswer UsageConsentAlertDialog::answer(const QMessageBox& box) {
    const auto* clicked = box.clickedButton();
    if (clicked && clicked->objectName() == usageConsentButtonNames[0]) return UsageConsentAlertAnswer::first;
    return UsageConsentAlertAnswer::other;
}

UsageConsentAlertAnswer UsageConsentAlertDialog::run(const UsageConsentAlert& alert, QWidget* parent) {
    auto box = make(alert, parent);
    QTimer::singleShot(0, box.get(), [raw = box.get()] {
        raw->raise();
        raw->activateWindow();
        // The keyboard starts on "Not now": sharing is never a key press away.
        if (auto* notNow = raw->escapeButton()) notNow->setFocus(Qt::ActiveWindowFocusReason);
    });
    box->exec();
    return answer(*box);
}

UsageConsentAlertRunner UsageConsentAlertDialog::runner() {
    return [](const UsageConsentAlert& alert) { return run(alert); };
}

} // namespace velmora
