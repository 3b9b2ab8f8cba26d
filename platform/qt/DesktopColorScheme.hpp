#pragma once

#include "platform/qt/DesktopPortalSettings.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <cstdint>
#include <optional>

namespace velmora {

// The desktop's appearance preferences from xdg-desktop-portal: org.freedesktop.portal.Settings
// Read("org.freedesktop.appearance", "color-scheme") (0 no preference, 1 dark, 2 light) and
// "contrast" (0 no preference, 1 higher), followed through its SettingChanged signal. Without a
// portal (or with one that does not know the keys) the values stay absent. The values are the
// portal's raw numbers: app/design decides what they mean (AppearanceResolution).
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = DesktopPortalSettings::service;
    static constexpr const char* path = DesktopPortalSettings::path;
    static constexpr const char* interface = DesktopPortalSettings::interface;
    static constexpr const char* appearanceNamespace = "org.freedesktop.appearance";

    // Reads both keys at once (waiting at most `timeoutMs` for each answer) and starts following
    // changes.
    // `serviceName` is the portal's unless a test stands in for it.
    explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 300,
                                QObject* parent = nullptr, const QString& serviceName = QString::fromLatin1(service));

    std::optional<std::uint32_t> colorScheme() const { return colorScheme_; }
    std::optional<std::uint32_t> contrast() const { return contrast_; }
    // Reads both keys again.
    void reload();

    // The number inside a portal value, however deeply it is wrapped in variants.
    static std::optional<std::uint32_t> unwrapNumber(const QVariant& value);

signals:
    // The colour scheme or the contrast changed.
    void changed();

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    std::optional<std::uint32_t> read(const char* key) const;

    QDBusConnection bus_;
    int timeoutMs_;
    QString serviceName_;
    std::optional<std::uint32_t> colorScheme_;
    std::optional<std::uint32_t> contrast_;
};

} // namespace velmora
