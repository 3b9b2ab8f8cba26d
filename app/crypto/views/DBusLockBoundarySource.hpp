#pragma once

#include "app/crypto/LockBoundarySource.hpp"
#include "platform/runtime/Mutex.hpp"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>

namespace velmora {

// Lock boundaries from the desktop's D-Bus services:
// - logind's Manager.PrepareForSleep(true/false): going to sleep / woken up;
// - this login session's Lock and Unlock signals and changes of its Active property;
// - org.freedesktop.ScreenSaver's ActiveChanged(true/false) on the session bus.
// A bus or service that is missing simply yields no events. Handlers are
// called on the thread that runs this object's event loop (the main thread).
class DBusLockBoundarySource final : public QObject, public LockBoundarySource {
    Q_OBJECT

public:
    explicit DBusLockBoundarySource(QObject* parent = nullptr);
    ~DBusLockBoundarySource() override;

    ObservationToken observe(Handler handler) override;

public slots:
    void onPrepareForSleep(bool start);
    void onSessionLock();
    void onSessionUnlock();
    void onSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                    const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    void emitEvent(LockBoundaryEvent event);

    // Shared with the observation tokens, which may outlive the source.
    struct Handlers {
        Mutex mutex;
        int nextId GUARDED_BY(mutex) = 0;
        std::map<int, Handler> byId GUARDED_BY(mutex);
    };
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
};

} // namespace velmora
