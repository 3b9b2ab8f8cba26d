#include "platform/qt/DesktopAnimationSetting.hpp"

#include "platform/foundation/Logger.hpp"

#include <QDBusArgument>
#include <QDBusMessage>

namespace velmora {

DesktopAnimationSetting::DesktopAnimationSetting(QDBusConnection bus, int timeoutMs, QObject* parent,
                                                 const QString& serviceName)
    : QObject(parent), bus_(std::move(bus)), timeoutMs_(timeoutMs), serviceName_(serviceName) {
    if (!bus_.isConnected()) return;
    qRegisterMetaType<QDBusVariant>();
    if (!bus_.connect(serviceName_, QString::fromLatin1(path), QString::fromLatin1(interface),
                      QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString, QString, QDBusVariant)))) {
        Logger("DesktopAnimationSetting").notice("Cannot follow the desktop portal's animation setting");
    }
    reload();
}

void DesktopAnimationSetting::reload() {
    animationsEnabled_ = read(gnomeNamespace, gnomeKey);
    if (!animationsEnabled_) animationsEnabled_ = read(kdeNamespace, kdeKey);
}

std::optional<bool> DesktopAnimationSetting::read(const char* nameSpace, const char* key) const {
    if (!bus_.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName_, QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("Read"));
    call << QString::fromLatin1(nameSpace) << QString::fromLatin1(key);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return animationsEnabledFrom(reply.arguments().constFirst());
}

std::optional<bool> DesktopAnimationSetting::animationsEnabledFrom(const QVariant& value) {
    QVariant current = value;
    // Read answers a variant holding a variant; SettingChanged a single one.
    for (int depth = 0; depth < 4; ++depth) {
        if (current.metaType() == QMetaType::fromType<QDBusVariant>()) {
            current = current.value<QDBusVariant>().variant();
        } else if (current.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = current.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType) return std::nullopt;
            QDBusVariant inner;
            argument >> inner;
            current = inner.variant();
        } else {
            break;
        }
    }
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
