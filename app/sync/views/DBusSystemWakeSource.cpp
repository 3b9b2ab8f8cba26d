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
    if (!system.isConnected() ||
        !system.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                        "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)))) {
        wakeLogger().notice("The system bus is not reachable; waking from sleep starts no sync pass");
    }
}

DBusSystemWakeSource::~DBusSystemWakeSource() = default;

ObservationToken DBusSystemWakeSource::observeWake(Handler handler) {
    int id = 0;
    {
        MutexLock lock(handlers_->mutex);
        id = handlers_->nextId++;
        handlers_->byId.emplace(id, std::move(handler));
    }
    std::weak_ptr<Handlers> weakHandlers = handlers_;
    return ObservationToken([weakHandlers, id] {
        if (const auto handlers = weakHandlers.lock()) {
            MutexLock lock(handlers->mutex);
            handlers->byId.erase(id);
        }
    });
}

void DBusSystemWakeSource::onPrepareForSleep(bool start) {
    if (start) return;
    std::vector<Handler> current;
    {
        MutexLock lock(handlers_->mutex);
        for (const auto& [id, handler] : handlers_->byId) current.push_back(handler);
    }
    for (const auto& handler : current) handler();
}

} // namespace velmora
