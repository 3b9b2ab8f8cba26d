/*
 * Carries the D-Bus traffic for the desktop preference readers. read() sends one call and returns;
 * when the reply arrives through the event loop, its first argument goes through unwrap() and on
 * to the callback. followChanges() subscribes a slot to the signal, whose argument the receiver
 * has to unwrap itself. Nothing is kept here between calls: the pending call lives in a watcher
 * owned by the caller's object.
 */
#include "platform/qt/DesktopPortalSettings.hpp"

#include "platform/foundation/Logger.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace velmora::DesktopPortalSettings {

void read(const QDBusConnection& bus, const QString& serviceName, const char* nameSpace, const char* key,
          int timeoutMs, QObject* context, std::function<void(const QVariant&)> answered) {
    if (!bus.isConnected() || context == nullptr) return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("Read"));
    call << QString::fromLatin1(nameSpace) << QString::fromLatin1(key);
    // The watcher belongs to `context`: a reader that goes first takes its pending answers along.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         // Deleted later, not here: the watcher is still emitting the signal this
                         // runs in.
                         finished->deleteLater();
                         const QDBusMessage reply = finished->reply();
                         // An error reply, a timeout among them, comes as another message type;
                         // the caller is told with an invalid value and is not left waiting.
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                             answered({});
                             return;
                         }
                         answered(unwrap(reply.arguments().constFirst()));
                     });
}

QVariant unwrap(const QVariant& value) {
    QVariant current = value;
    // One layer comes off per round: Read's value takes two rounds, and the next one stops at the
    // plain value. A value wrapped more than four times is returned still wrapped.
    for (int depth = 0; depth < 4; ++depth) {
        if (current.metaType() == QMetaType::fromType<QDBusVariant>()) {
            current = current.value<QDBusVariant>().variant();
        } else if (current.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = current.value<QDBusArgument>();
            // A structure or an array, say, is not a variant and cannot be read as one, so it
            // gives an invalid value.
            if (argument.currentType() != QDBusArgument::VariantType) return {};
            QDBusVariant inner;
            argument >> inner;
            current = inner.variant();
        } else {
            break;
        }
    }
    return current;
}

bool followChanges(QDBusConnection& bus, const QString& serviceName, QObject* receiver, const char* slot,
                   const char* what) {
    if (!bus.isConnected()) return false;
    // The slot's argument type must be known by name before the connection is made.
    qRegisterMetaType<QDBusVariant>();
    if (bus.connect(serviceName, QString::fromLatin1(path), QString::fromLatin1(interface),
                    QStringLiteral("SettingChanged"), receiver, slot)) {
        return true;
    }
    Logger(what).notice("Cannot follow the desktop portal's setting changes");
    return false;
}

} // namespace velmora::DesktopPortalSettings
