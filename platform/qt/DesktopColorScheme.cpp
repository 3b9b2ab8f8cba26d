/*
 * Keeps two optional numbers, the colour scheme and the contrast, in step with the portal. A value
 * arrives either as the answer to an ask made by reload() or as an announced change; both are
 * unwrapped by unwrapNumber() and stored by set(), which emits changed() only when the number
 * differs. The two keys have separate sequence counters, so an announced contrast does not discard
 * a colour scheme answer still on its way.
 */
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
    read("color-scheme", colorScheme_, colorSchemeSequence_);
    read("contrast", contrast_, contrastSequence_);
}

void DesktopColorScheme::read(const char* key, std::optional<std::uint32_t>& value, unsigned& sequence) {
    // The lambda keeps this number by value and the counter by reference: with two asks in a row,
    // numbered 1 and 2, the first answer finds the counter at 2 and is dropped.
    const unsigned asked = ++sequence;
    DesktopPortalSettings::read(bus_, serviceName_, appearanceNamespace, key, timeoutMs_, this,
                                [this, &value, &sequence, asked](const QVariant& answer) {
                                    if (sequence != asked) return;
                                    set(value, answer.isValid() ? unwrapNumber(answer) : std::nullopt);
                                });
}

void DesktopColorScheme::set(std::optional<std::uint32_t>& value, std::optional<std::uint32_t> number) {
    if (number == value) return;
    value = number;
    emit changed();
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
        // Only what fits 32 unsigned bits is kept: 4294967295 passes, while -1 and 4294967296
        // count as absent rather than wrapping round.
        if (!ok || number < 0 || number > 0xFFFFFFFFLL) return std::nullopt;
        return static_cast<std::uint32_t>(number);
    }
    default: return std::nullopt;
    }
}

void DesktopColorScheme::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace != QLatin1String(appearanceNamespace)) return;
    // An announced value that holds no whole number in range is absent here, and storing it clears
    // the older number.
    const auto number = unwrapNumber(QVariant::fromValue(value));
    // What the portal announces is newer than any answer still on its way.
    if (key == QLatin1String("color-scheme")) {
        ++colorSchemeSequence_;
        set(colorScheme_, number);
    } else if (key == QLatin1String("contrast")) {
        ++contrastSequence_;
        set(contrast_, number);
    }
}

} // namespace velmora
