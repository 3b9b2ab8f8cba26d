#pragma once

#include "core/sync/SyncRunning.hpp"

namespace velmora {

// The engine of a backend that has nowhere to sync to: every pass finishes at
// once with nothing pulled, pushed or deleted and no issues.
class InertSyncEngine final : public SyncRunning {
public:
    Task<SyncOutcome> sync() override;
};

} // namespace velmora
