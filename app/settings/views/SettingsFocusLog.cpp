/*
 * Listens to the application-wide focus signal and writes a debug line for each move that lands
 * inside the given window or a widget parented to it.
 */
#include "app/settings/views/SettingsFocusLog.hpp"

#include "platform/foundation/Logger.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

namespace velmora {
namespace {

// The parentWidget() chain runs on past a dialog's own window, so a sheet parented to the window
// counts as inside.
bool opensFrom(const QWidget* widget, const QWidget* window) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at == window) return true;
    }
    return false;
}

QString focusName(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty()) {
        return button->text().remove(QLatin1Char('&'));
    }
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    return widget->objectName();
}

} // namespace

void logKeyboardFocusWithin(QWidget* window) {
    // With window as the context object, the connection ends when it is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, window, [window](QWidget*, QWidget* now) {
        if (now == nullptr || !opensFrom(now, window)) return;
        static const Logger logger("SettingsWindow");
        logger.debug("Settings focus on {}", {pub(focusName(now).toStdString())});
    });
}

} // namespace velmora
