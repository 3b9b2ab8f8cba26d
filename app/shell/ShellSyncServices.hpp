#pragma once

#include "app/shell/statusitem/StatusItemPolicy.hpp"

#include <memory>

namespace velmora {

class LocalPeerPairingController;

// What the application delegate asks of sync while the application starts, runs and quits: the
// coordinator's restarts and the launch's and the backend's news for it, a forced pass, what the
// tray icon shows of sync's health, and the pairing window's controller. The real implementation
// is the container's SyncParts.
class ShellSyncServices {
public:
    virtual ~ShellSyncServices() = default;

    virtual void restartSyncCoordinator() = 0;
    // The launch's account work is done: the coordinator may run its first pass.
    virtual void noteSyncLaunchReady() = 0;
    // After a restart for a new backend: the new coordinator starts over.
    virtual void noteSyncBackendChanged() = 0;
    // A forced pass, when a coordinator runs.
    virtual void syncNow() = 0;
    virtual SyncStatusSummary syncStatus() = 0;
    // The settings window's one nearby pairing controller, made the first time it is asked for
    // and kept for the process; null when this build has none.
    virtual std::shared_ptr<LocalPeerPairingController> localPairingController() = 0;
};

} // namespace velmora
