#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>

#include <functional>

namespace velmora {

// xdg-desktop-portal's org.freedesktop.portal.Settings, as the desktop-preference readers use it:
// one setting read with Read, and the SettingChanged signal followed.
namespace DesktopPortalSettings {

inline constexpr const char* service = "org.freedesktop.portal.Desktop";
inline constexpr const char* path = "/org/freedesktop/portal/desktop";
inline constexpr const char* interface = "org.freedesktop.portal.Settings";

// Asks for the setting `key` of `nameSpace` and returns at once: `answered` gets the value with
// its variant wrapping taken off, later, on the thread of `context`; an invalid QVariant when the
// portal does not answer within `timeoutMs` or knows no such key. Nothing is called back once
// `context` is gone, nor at all when the bus is not connected.
void read(const QDBusConnection& bus, const QString& serviceName, const char* nameSpace, const char* key,
          int timeoutMs, QObject* context, std::function<void(const QVariant&)> answered);

// A portal value with every variant around it taken off: Read answers a variant holding a
// variant, SettingChanged a single one. An invalid QVariant for a wrapped value that is not one.
QVariant unwrap(const QVariant& value);

// Connects the portal's SettingChanged(QString, QString, QDBusVariant) to `slot` of `receiver`;
// false (and a notice naming `what`) when it cannot.
bool followChanges(QDBusConnection& bus, const QString& serviceName, QObject* receiver, const char* slot,
                   const char* what);

} // namespace DesktopPortalSettings

} // namespace velmora
