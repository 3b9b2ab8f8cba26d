#pragma once

#include "app/model/OperationType.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace velmora {

// A running tally of timed operations, kept in memory by the clip manager.
struct OperationMetrics {
    std::int64_t totalOperations = 0;
    // Seconds.
    double averageResponseTime = 0.0;
    std::optional<Date> lastOperationTime;
    // Only kinds that were recorded have an entry.
    std::map<OperationType, std::int64_t> operationCounts;

    // Adds one operation of `duration` seconds, recorded at `now`. Durations are not
    // checked: zero or negative ones are averaged like any other.
    void recordOperation(OperationType type, double duration, Date now);
};

} // namespace velmora
