#pragma once

#include "app/sync/NetworkReachability.hpp"
#include "platform/runtime/Mutex.hpp"

#include <QObject>

#include <map>
#include <memory>
#include <mutex>

namespace velmora {

// The network watch over Qt's network information backend (NetworkManager or
// GLib on Linux). Any state but "disconnected" counts as a usable path: the
// local network is enough for syncing with nearby computers, and an unknown
// state must not hold passes back. Without a backend the path is reported
// usable once and changes are not watched. Handlers are called on the thread
// that runs this object's event loop (the main thread). The backend (a plugin,
// and NetworkManager or GLib's monitor behind it) is loaded with the first
// watch, made on that thread, not with this object: nothing watches before the
// sync coordinator starts, after the launch has shown the history.
class QtNetworkReachability final : public QObject, public NetworkReachability {
    Q_OBJECT

public:
    explicit QtNetworkReachability(QObject* parent = nullptr);
    ~QtNetworkReachability() override;

    ObservationToken watch(Handler handler) override;

private:
    void startWatching();
    void report(bool satisfied);
    bool currentlySatisfied() const;

    // Shared with the tokens, which may outlive the watcher.
    struct Handlers {
        Mutex mutex;
        int nextId GUARDED_BY(mutex) = 0;
        std::map<int, Handler> byId GUARDED_BY(mutex);
    };
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    bool started_ = false;
    bool watching_ = false;
};

} // namespace velmora
