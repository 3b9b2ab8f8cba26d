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

    // Asks for both keys and starts following changes, without waiting: the values stay absent
    // until the portal answers (within `timeoutMs`), and `changed` tells when an answer changes
    // them. `serviceName` is the portal's unless a test stands in for it.
    explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 25000,
                                QObject* parent = nullptr, const QString& serviceName = QString::fromLatin1(service));

    std::optional<std::uint32_t> colorScheme() const { return colorScheme_; }
    std::optional<std::uint32_t> contrast() const { return contrast_; }
    // Asks for both keys again; the values they have now stay until the answers come.
    void reload();

    // The number inside a portal value, however deeply it is wrapped in variants.
    static std::optional<std::uint32_t> unwrapNumber(const QVariant& value);

signals:
    // The colour scheme or the contrast changed.
    void changed();

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    // Asks for `key`; its answer goes to `value` unless `sequence` moved on in the meantime (a
    // change announced or a newer ask), so that a late answer never undoes a newer value.
    void read(const char* key, std::optional<std::uint32_t>& value, unsigned& sequence);
    void set(std::optional<std::uint32_t>& value, std::optional<std::uint32_t> number);

    QDBusConnection bus_;
    int timeoutMs_;
    QString serviceName_;
    std::optional<std::uint32_t> colorScheme_;
    std::optional<std::uint32_t> contrast_;
    unsigned colorSchemeSequence_ = 0;
    unsigned contrastSequence_ = 0;
};

} // namespace velmora
