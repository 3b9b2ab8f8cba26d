/*
 * Doubles each ampersand of a title; the UTF-8 overload converts to QString first and calls the
 * other.
 */
#include "platform/qt/QtMenuText.hpp"

namespace velmora {

QString menuItemText(std::string_view title) {
    return menuItemText(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

QString menuItemText(const QString& title) {
    QString text = title;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace velmora
