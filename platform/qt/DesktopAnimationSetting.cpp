/*
 * Turns two portal reads and a change signal into one optional on/off value. reload() asks for
 * both keys without waiting; the answers land in gnome_ and kde_, settle() picks between them, and
 * set() stores the pick and emits changed() when it differs. An announced change goes straight to
 * set(). sequence_ ties the two paths together: an answer counts only if no ask or announcement
 * came after its own ask.
 */
#include "platform/qt/DesktopAnimationSetting.hpp"

#include "platform/qt/DesktopPortalSettings.hpp"

namespace velmora {

DesktopAnimationSetting::DesktopAnimationSetting(QDBusConnection bus, int timeoutMs, QObject* parent,
                                                 const QString& serviceName)
    : QObject(parent), bus_(std::move(bus)), timeoutMs_(timeoutMs), serviceName_(serviceName) {
    if (!bus_.isConnected()) return;
    // Following starts before the first ask, so a change made between the two is not missed.
    DesktopPortalSettings::followChanges(bus_, serviceName_, this, SLOT(settingChanged(QString, QString, QDBusVariant)),
                                         "DesktopAnimationSetting");
    reload();
}

void DesktopAnimationSetting::reload() {
    ++sequence_;
    read(gnomeNamespace, gnomeKey, gnome_);
    read(kdeNamespace, kdeKey, kde_);
}

void DesktopAnimationSetting::read(const char* nameSpace, const char* key, Answer& answer) {
    // Forgets what an earlier ask brought, so that settle() judges this one alone;
    // animationsEnabled_ keeps its value meanwhile.
    answer = Answer{true, std::nullopt};
    DesktopPortalSettings::read(bus_, serviceName_, nameSpace, key, timeoutMs_, this,
                                [this, &answer, asked = sequence_](const QVariant& value) {
                                    if (sequence_ != asked) return;
                                    answer.pending = false;
                                    if (value.isValid()) answer.enabled = animationsEnabledFrom(value);
                                    settle();
                                });
}

void DesktopAnimationSetting::settle() {
    // Tests whether GNOME gave a value, not which: an answer of false is taken as false and does
    // not fall through to KDE. KDE's answer has to wait until GNOME's is known to be absent.
    if (gnome_.enabled) {
        set(gnome_.enabled);
    } else if (!gnome_.pending && !kde_.pending) {
        set(kde_.enabled);
    }
}

void DesktopAnimationSetting::set(std::optional<bool> enabled) {
    if (enabled == animationsEnabled_) return;
    animationsEnabled_ = enabled;
    emit changed();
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
        // The second test catches NaN, which would otherwise pass as "not 0". A factor of 0.5
        // gives true, 0 gives false.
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
    // What the portal announces is newer than any answer still on its way.
    ++sequence_;
    set(animationsEnabledFrom(QVariant::fromValue(value)));
}

} // namespace velmora
