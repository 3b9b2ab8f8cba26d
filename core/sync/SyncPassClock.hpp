#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <map>
#include <optional>
#include <string>

namespace velmora {

// Where the engine remembers its last completed pass and the copies it holds
// back after a long absence. None of the operations fails.
class SyncPassClock {
public:
    using Holds = std::map<std::string, Date>;

    virtual ~SyncPassClock() = default;

    // The start time last recorded, or nothing when none was.
    virtual Task<std::optional<Date>> lastCompletedPassAt() = 0;
    virtual Task<void> recordCompletedPass(Date startedAt) = 0;
    // The holds recorded last (empty when none were), or nothing when the
    // stored record cannot be read.
    virtual Task<std::optional<Holds>> heldBackCopies() = 0;
    // Replaces the recorded holds.
    virtual Task<void> recordHeldBackCopies(Holds holds) = 0;
};

} // namespace velmora
