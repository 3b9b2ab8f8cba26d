/*
 * Reports to its watchers whether the network is usable. The first watch() loads Qt's backend and
 * connects to it; each watch() then queues one report of the current state, and later changes go
 * through report() to the registered handlers. The handler table is shared with queued reports and
 * tokens through weak pointers, and its mutex is not held during a call.
 */
#include "app/sync/views/QtNetworkReachability.hpp"

#include "platform/foundation/Logger.hpp"

#include <QMetaObject>
#include <QNetworkInformation>

#include <vector>

namespace velmora {

namespace {

const Logger& reachabilityLogger() {
    static const Logger instance("QtNetworkReachability");
    return instance;
}

bool isUsable(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

QtNetworkReachability::QtNetworkReachability(QObject* parent) : QObject(parent) {}

void QtNetworkReachability::startWatching() {
    if (started_) return;
    // Set before the outcome is known, so a failed load is tried and logged once; watching_ tells
    // whether it worked.
    started_ = true;
    if (!QNetworkInformation::instance()) {
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability)) {
        reachabilityLogger().notice("No network information backend could be loaded; network changes are not watched");
        return;
    }
    watching_ = true;
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { report(isUsable(reachability)); });
}

QtNetworkReachability::~QtNetworkReachability() = default;

bool QtNetworkReachability::currentlySatisfied() const {
    const QNetworkInformation* information = QNetworkInformation::instance();
    // Without a working backend the answer is yes, so syncing is not held back.
    return !watching_ || !information || isUsable(information->reachability());
}

ObservationToken QtNetworkReachability::watch(Handler handler) {
    startWatching();
    int id = 0;
    {
        MutexLock lock(handlers_->mutex);
        id = handlers_->nextId++;
        handlers_->byId.emplace(id, handler);
    }
    // The current state, reported from the event loop as every later change is.
    const bool satisfied = currentlySatisfied();
    std::weak_ptr<Handlers> weakHandlers = handlers_;
    QMetaObject::invokeMethod(
        this,
        [weakHandlers, id, satisfied] {
            const auto handlers = weakHandlers.lock();
            if (!handlers) return;
            Handler current;
            {
                MutexLock lock(handlers->mutex);
                const auto found = handlers->byId.find(id);
                // The token may have been dropped before the event loop got here; the handler is
                // then not called.
                if (found == handlers->byId.end()) return;
                current = found->second;
            }
            // Called on a copy outside the lock, so the handler may itself call watch() or drop
            // its token.
            current(satisfied);
        },
        Qt::QueuedConnection);
    return ObservationToken([weakHandlers, id] {
        if (const auto handlers = weakHandlers.lock()) {
            MutexLock lock(handlers->mutex);
            handlers->byId.erase(id);
        }
    });
}

void QtNetworkReachability::report(bool satisfied) {
    std::vector<Handler> current;
    {
        MutexLock lock(handlers_->mutex);
        // Copied for the same reason: erasing an entry during the calls cannot disturb the loop. A
        // handler removed in mid-round still gets this report.
        for (const auto& [id, handler] : handlers_->byId) current.push_back(handler);
    }
    for (const auto& handler : current) handler(satisfied);
}

} // namespace velmora
