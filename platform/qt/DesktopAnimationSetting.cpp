#include "platform/qt/DesktopAnimationSetting.hpp"

#include "platform/qt/DesktopPortalSettings.hpp"

namespace velmora {

DesktopAnimationSetting::DesktopAnimationSetting(QDBusConnection bus, int timeoutMs, QObject* parent,
                                                 const QString& serviceName)
    : QObject(parent), bus_(std::move(bus)), timeoutMs_(timeoutMs), serviceName_(serviceName) {
    if (!bus_.isConnected()) return;
    DesktopPortalSettings::followChanges(bus_, serviceName_, this, SLOT(settingChanged(QString, QString, QDBusVariant)),
                                         "DesktopAnimationSetting");
    reload();
}

void DesktopAnimationSetting::reload() {
    animationsEnabled_ = read(gnomeNamespace, gnomeKey);
    if (!animationsEnabled_) animationsEnabled_ = read(kdeNamespace, kdeKey);
}

std::optional<bool> DesktopAnimationSetting::read(const char* nameSpace, const char* key) const {
    const QVariant value = DesktopPortalSettings::read(bus_, serviceName_, nameSpace, key, timeoutMs_);
    if (!value.isValid()) return std::nullopt;
    return animationsEnabledFrom(value);
}

std::optional<bool> DesktopAnimationSetting::animationsEnabledFrom(const QVariant& value) {
    const QVariant current = DesktopPortalSettings::unwrap(value);
    switch (current.metaType().id()) {
    case QMetaType::Bool: return current.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const double number = current.toDouble(&ok);
        if (!ok || number != number) return std::nullopt;
        return number != 0.0;
    }
    default: return std::nullopt;
    }
}

void DesktopAnimationSetting::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    const bool gnome = nameSpace == QLatin1String(gnomeNamespace) && key == QLatin1String(gnomeKey);
    const bool kde = nameSpace == QLatin1String(kdeNamespace) && key == QLatin1String(kdeKey);
    if (!gnome && !kde) return;
    const auto enabled = animationsEnabledFrom(QVariant::fromValue(value));
    if (enabled == animationsEnabled_) return;
    animationsEnabled_ = enabled;
    emit changed();
}

} // namespace velmora
