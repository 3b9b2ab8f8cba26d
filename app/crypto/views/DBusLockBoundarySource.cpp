/*
 * Subscribes to D-Bus signals about sleep, the login session and the screen saver, and translates
 * them into LockBoundaryEvent values for the registered handlers. The constructor makes all the
 * subscriptions; after that a signal arrives in a slot, which picks the event and hands it to the
 * registry through emitEvent. The system bus and the session bus are set up independently, so the
 * absence of one leaves the other's events working.
 */
#include "app/crypto/views/DBusLockBoundarySource.hpp"

#include "platform/foundation/Logger.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <vector>

namespace velmora {

namespace {

const char* const login1Service = "org.freedesktop.login1";
const char* const login1Path = "/org/freedesktop/login1";
const char* const login1Manager = "org.freedesktop.login1.Manager";
const char* const login1Session = "org.freedesktop.login1.Session";
const char* const screenSaverService = "org.freedesktop.ScreenSaver";
const char* const screenSaverInterface = "org.freedesktop.ScreenSaver";

const Logger& logger() {
    static const Logger instance("DBusLockBoundarySource");
    return instance;
}

// The object path of the login session this process belongs to, or empty.
QString ownSessionPath(QDBusConnection& bus) {
    QDBusInterface manager(login1Service, login1Path, login1Manager, bus);
    if (!manager.isValid()) return {};
    // The call waits for logind's answer. The cast matters because D-Bus matches argument types:
    // the method takes an unsigned 32-bit number, while Qt's process id is a 64-bit one.
    const QDBusReply<QDBusObjectPath> reply =
        manager.call("GetSessionByPID", static_cast<quint32>(QCoreApplication::applicationPid()));
    // An error reply, for instance for a process outside any login session, gives the same empty
    // path as a missing service.
    return reply.isValid() ? reply.value().path() : QString();
}

} // namespace

DBusLockBoundarySource::DBusLockBoundarySource(QObject* parent) : QObject(parent) {
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        // SLOT names its target as text, so a renamed slot or a changed parameter type must be
        // repeated in these calls; the compiler does not notice a mismatch.
        system.connect(login1Service, login1Path, login1Manager, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
        const QString session = ownSessionPath(system);
        if (!session.isEmpty()) {
            // Subscribing on this session's own object path keeps out the locks and unlocks of
            // other sessions on the machine.
            system.connect(login1Service, session, login1Session, "Lock", this, SLOT(onSessionLock()));
            system.connect(login1Service, session, login1Session, "Unlock", this, SLOT(onSessionUnlock()));
            system.connect(login1Service, session, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                           SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
        } else {
            logger().notice("No login session found for this process; session lock events are not observed");
        }
    } else {
        logger().notice("The system bus is not reachable; sleep and session events are not observed");
    }

    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Screen saver services differ between desktops in which of these two object paths they
        // use, so both are subscribed.
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            session.connect(screenSaverService, path, screenSaverInterface, "ActiveChanged", this,
                            SLOT(onScreenSaverActiveChanged(bool)));
        }
    }
}

DBusLockBoundarySource::~DBusLockBoundarySource() = default;

ObservationToken DBusLockBoundarySource::observe(Handler handler) { return handlers_.add(std::move(handler)).token; }

void DBusLockBoundarySource::emitEvent(LockBoundaryEvent event) { handlers_.callAll(event); }

void DBusLockBoundarySource::onPrepareForSleep(bool start) {
    emitEvent(start ? LockBoundaryEvent::willSleep : LockBoundaryEvent::didWake);
}

void DBusLockBoundarySource::onSessionLock() { emitEvent(LockBoundaryEvent::screenLocked); }

void DBusLockBoundarySource::onSessionUnlock() { emitEvent(LockBoundaryEvent::screenUnlocked); }

void DBusLockBoundarySource::onSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                        const QStringList&) {
    // PropertiesChanged is shared by all interfaces of the session object, so the interface name
    // has to be checked first.
    if (interfaceName != login1Session) return;
    const auto active = changed.find("Active");
    // Changes of other session properties carry no Active entry and yield no event. The same holds
    // when Active is only listed as invalidated, without a value.
    if (active == changed.end()) return;
    emitEvent(active->toBool() ? LockBoundaryEvent::sessionDidBecomeActive
                               : LockBoundaryEvent::sessionDidResignActive);
}

void DBusLockBoundarySource::onScreenSaverActiveChanged(bool active) {
    emitEvent(active ? LockBoundaryEvent::screensaverDidStart : LockBoundaryEvent::screensaverDidStop);
}

} // namespace velmora
