#pragma once

#include "app/crypto/LockBoundarySource.hpp"
#include "platform/foundation/HandlerRegistry.hpp"

#include <QObject>
#include <QString>
#include <QVariantMap>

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

    HandlerRegistry<LockBoundaryEvent> handlers_;
};

} // namespace velmora
