#pragma once

#include "core/sync/SyncOutcome.hpp"
#include "platform/runtime/Task.hpp"

namespace velmora {

// One sync pass, whoever runs it: the engine, or the engine that does nothing.
class SyncRunning {
public:
    virtual ~SyncRunning() = default;
    virtual Task<SyncOutcome> sync() = 0;
};

} // namespace velmora
