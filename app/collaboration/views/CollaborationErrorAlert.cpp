/*
 * Opens, updates or closes one message box to match an optional message, without blocking the
 * caller.
 */
#include "app/collaboration/views/CollaborationErrorAlert.hpp"

#include <QMessageBox>
#include <QWidget>

#include <utility>

namespace velmora {

void followErrorAlert(QWidget* owner, QPointer<QMessageBox>& alert, const std::optional<std::string>& message,
                      const char* objectName, std::function<void()> dismiss) {
    if (!message) {
        if (alert) alert->close();
        return;
    }
    const QString text = QString::fromStdString(*message);
    if (alert) {
        alert->setText(text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::NoButton, owner);
    box->setObjectName(QString::fromUtf8(objectName));
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Closing the box from code also emits finished, so dismiss may run when the message is
    // already gone. Deletion on close then empties the guarded handle, which lets a later message
    // open a new box.
    QObject::connect(box, &QMessageBox::finished, owner, std::move(dismiss));
    alert = box;
    box->open();
}

} // namespace velmora
