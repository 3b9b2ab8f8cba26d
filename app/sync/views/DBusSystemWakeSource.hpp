#pragma once

#include "app/sync/SystemWakeSource.hpp"
#include "platform/foundation/HandlerRegistry.hpp"

#include <QObject>

namespace velmora {

// Wakes from sleep, from logind's Manager.PrepareForSleep(false) on the system
// bus. Without a system bus it says so once in the log and never reports.
// Handlers are called on the thread that runs this object's event loop (the
// main thread).
class DBusSystemWakeSource final : public QObject, public SystemWakeSource {
    Q_OBJECT

public:
    explicit DBusSystemWakeSource(QObject* parent = nullptr);
    ~DBusSystemWakeSource() override;

    ObservationToken observeWake(Handler handler) override;

public slots:
    void onPrepareForSleep(bool start);

private:
    HandlerRegistry<> handlers_;
};

} // namespace velmora
