#pragma once

#include "platform/qt/DesktopPortalSettings.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace velmora {

// The desktop's animation setting (what the views call reduce motion), from xdg-desktop-portal's
// org.freedesktop.portal.Settings: GNOME's Read("org.gnome.desktop.interface",
// "enable-animations") (a Boolean), else KDE's Read("org.kde.kdeglobals.KDE",
// "AnimationDurationFactor") (a number, 0 for no animation); followed through SettingChanged.
// Without a portal, or with one that knows neither key, the setting is absent and animations run.
class DesktopAnimationSetting : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = DesktopPortalSettings::service;
    static constexpr const char* path = DesktopPortalSettings::path;
    static constexpr const char* interface = DesktopPortalSettings::interface;
    static constexpr const char* gnomeNamespace = "org.gnome.desktop.interface";
    static constexpr const char* gnomeKey = "enable-animations";
    static constexpr const char* kdeNamespace = "org.kde.kdeglobals.KDE";
    static constexpr const char* kdeKey = "AnimationDurationFactor";

    // Reads the setting (waiting at most `timeoutMs` for each answer) and starts following it.
    // `serviceName` is the portal's unless a test stands in for it.
    explicit DesktopAnimationSetting(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 300,
                                     QObject* parent = nullptr, const QString& serviceName = QString::fromLatin1(service));

    // Whether the desktop asks for animations to be left out; false when it says nothing.
    bool reducesMotion() const { return animationsEnabled_.has_value() && !*animationsEnabled_; }
    // What the desktop said: absent when no key was found.
    std::optional<bool> animationsEnabled() const { return animationsEnabled_; }
    void reload();

    // Whether a portal value means animations are on: a Boolean as it is, a number as "not 0".
    // Absent for any other value.
    static std::optional<bool> animationsEnabledFrom(const QVariant& value);

signals:
    void changed();

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    std::optional<bool> read(const char* nameSpace, const char* key) const;

    QDBusConnection bus_;
    int timeoutMs_;
    QString serviceName_;
    std::optional<bool> animationsEnabled_;
};

} // namespace velmora
