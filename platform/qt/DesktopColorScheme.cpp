#include "platform/qt/DesktopColorScheme.hpp"

#include "platform/qt/DesktopPortalSettings.hpp"

namespace velmora {

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, int timeoutMs, QObject* parent, const QString& serviceName)
    : QObject(parent), bus_(std::move(bus)), timeoutMs_(timeoutMs), serviceName_(serviceName) {
    if (!bus_.isConnected()) return;
    DesktopPortalSettings::followChanges(bus_, serviceName_, this, SLOT(settingChanged(QString, QString, QDBusVariant)),
                                         "DesktopColorScheme");
    reload();
}

void DesktopColorScheme::reload() {
    colorScheme_ = read("color-scheme");
    contrast_ = read("contrast");
}

std::optional<std::uint32_t> DesktopColorScheme::read(const char* key) const {
    const QVariant value = DesktopPortalSettings::read(bus_, serviceName_, appearanceNamespace, key, timeoutMs_);
    if (!value.isValid()) return std::nullopt;
    return unwrapNumber(value);
}

std::optional<std::uint32_t> DesktopColorScheme::unwrapNumber(const QVariant& value) {
    const QVariant current = DesktopPortalSettings::unwrap(value);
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
