#pragma once

#include "platform/foundation/ListenerRoad.hpp"

namespace velmora {

// What changes in the sync's standing: the chosen backend changed (the settings' choice, the
// account pane's rows, the launch migrations), or the sync server refused this client as too old.
// Called on the main executor, at once, after the change is stored.
class SyncStatusListener {
public:
    virtual ~SyncStatusListener() = default;
    virtual void syncBackendDidChange() = 0;
    virtual void syncClientUpgradeRequired() = 0;
};

// The road the sync's standing travels: the assembly builds it first and hands it, as the senders'
// SyncStatusListener, to each part that changes the backend or learns of a refused client; the
// shell's delegate and the popup's notices connect to it. Thread-safe.
class SyncStatusRoad final : public SyncStatusListener, public ListenerRoad<SyncStatusListener> {
public:
    void syncBackendDidChange() override {
        deliver([](SyncStatusListener& listener) { listener.syncBackendDidChange(); });
    }
    void syncClientUpgradeRequired() override {
        deliver([](SyncStatusListener& listener) { listener.syncClientUpgradeRequired(); });
    }
};

} // namespace velmora
