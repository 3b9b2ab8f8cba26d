#pragma once

#include "app/sync/SyncStatusRoad.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>
#include <utility>

namespace velmora::testing {

// Counts what reaches it over a sync status road, and runs `onBackendChange` as each change arrives.
class SyncStatusRecorder final : public SyncStatusListener {
public:
    explicit SyncStatusRecorder(SyncStatusRoad& road, std::function<void()> onBackendChange = {})
        : onBackendChange_(std::move(onBackendChange)), connection_(road.connect(*this)) {}

    void syncBackendDidChange() override {
        ++backendChanges;
        if (onBackendChange_) onBackendChange_();
    }
    void syncClientUpgradeRequired() override { ++upgradesRequired; }

    int backendChanges = 0;
    int upgradesRequired = 0;

private:
    std::function<void()> onBackendChange_;
    ObservationToken connection_;
};

} // namespace velmora::testing
