/*
 * Turns logind's sleep signal into calls of the handlers added through observeWake(); the
 * constructor subscribes, and the slot does the rest.
 */
#include "app/sync/views/DBusSystemWakeSource.hpp"

#include "platform/foundation/Logger.hpp"

#include <QDBusConnection>

#include <vector>

namespace velmora {

namespace {

const Logger& wakeLogger() {
    static const Logger instance("DBusSystemWakeSource");
    return instance;
}

} // namespace

DBusSystemWakeSource::DBusSystemWakeSource(QObject* parent) : QObject(parent) {
    QDBusConnection system = QDBusConnection::systemBus();
    // Reached also when the bus is there but the subscription is refused. The object stays usable,
    // but its handlers are not called.
    if (!system.isConnected() ||
        !system.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                        "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)))) {
        wakeLogger().notice("The system bus is not reachable; waking from sleep starts no sync pass");
    }
}

DBusSystemWakeSource::~DBusSystemWakeSource() = default;

ObservationToken DBusSystemWakeSource::observeWake(Handler handler) { return handlers_.add(std::move(handler)).token; }

void DBusSystemWakeSource::onPrepareForSleep(bool start) {
    // The signal comes with true before sleep and with false after waking; only the second counts.
    if (start) return;
    handlers_.callAll();
}

} // namespace velmora
