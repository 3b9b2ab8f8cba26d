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

    // Asks for the setting and starts following it, without waiting: it stays absent until the
    // portal answers (within `timeoutMs`), and `changed` tells when an answer changes it.
    // `serviceName` is the portal's unless a test stands in for it.
    explicit DesktopAnimationSetting(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 25000,
                                     QObject* parent = nullptr, const QString& serviceName = QString::fromLatin1(service));

    // Whether the desktop asks for animations to be left out; false when it says nothing.
    bool reducesMotion() const { return animationsEnabled_.has_value() && !*animationsEnabled_; }
    // What the desktop said: absent when no key was found.
    std::optional<bool> animationsEnabled() const { return animationsEnabled_; }
    // Asks again; what is known now stays until the answers come.
    void reload();

    // Whether a portal value means animations are on: a Boolean as it is, a number as "not 0".
    // Absent for any other value.
    static std::optional<bool> animationsEnabledFrom(const QVariant& value);

signals:
    void changed();

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    struct Answer {
        bool pending = false;
        std::optional<bool> enabled;
    };
    void read(const char* nameSpace, const char* key, Answer& answer);
    // GNOME's answer once it is in, else KDE's once both are.
    void settle();
    void set(std::optional<bool> enabled);

    QDBusConnection bus_;
    int timeoutMs_;
    QString serviceName_;
    std::optional<bool> animationsEnabled_;
    Answer gnome_;
    Answer kde_;
    // Moves on with every ask and every announced change: an answer to an older ask is dropped.
    unsigned sequence_ = 0;
};

} // namespace velmora
