#include "platform/qt/DesktopColorScheme.hpp"

#include "platform/foundation/Logger.hpp"

#include <QDBusArgument>
#include <QDBusMessage>

namespace velmora {

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, int timeoutMs, QObject* parent, const QString& serviceName)
    : QObject(parent), bus_(std::move(bus)), timeoutMs_(timeoutMs), serviceName_(serviceName) {
    if (!bus_.isConnected()) return;
    // The slot's argument type must be known by name before the connection is made.
    qRegisterMetaType<QDBusVariant>();
    if (!bus_.connect(serviceName_, QString::fromLatin1(path), QString::fromLatin1(interface),
                      QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString, QString, QDBusVariant)))) {
        Logger("DesktopColorScheme").notice("Cannot follow the desktop portal's setting changes");
    }
    reload();
}

void DesktopColorScheme::reload() {
    colorScheme_ = read("color-scheme");
    contrast_ = read("contrast");
}

std::optional<std::uint32_t> DesktopColorScheme::read(const char* key) const {
    if (!bus_.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName_, QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("Read"));
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(key);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return unwrapNumber(reply.arguments().constFirst());
}

std::optional<std::uint32_t> DesktopColorScheme::unwrapNumber(const QVariant& value) {
    QVariant current = value;
    // Read answers a variant holding a variant; ReadOne and SettingChanged a single one.
    for (int depth = 0; depth < 4 && current.canConvert<QDBusVariant>() &&
                        current.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        current = current.value<QDBusVariant>().variant();
    }
    if (current.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = current.value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::VariantType) return std::nullopt;
        QDBusVariant inner;
        argument >> inner;
        return unwrapNumber(QVariant::fromValue(inner));
    }
    switch (current.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: {
        bool ok = false;
        const qlonglong number = current.toLongLong(&ok);
        if (!ok || number < 0 || number > 0xFFFFFFFFLL) return std::nullopt;
        return static_cast<std::uint32_t>(number);
    }
    default: return std::nullopt;
    }
}

void DesktopColorScheme::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace != QLatin1String(appearanceNamespace)) return;
    const auto number = unwrapNumber(QVariant::fromValue(value));
    if (key == QLatin1String("color-scheme")) {
        if (number == colorScheme_) return;
        colorScheme_ = number;
    } else if (key == QLatin1String("contrast")) {
        if (number == contrast_) return;
        contrast_ = number;
    } else {
        return;
    }
    emit changed();
}

} // namespace velmora
