#include "app/model/OperationMetrics.hpp"

namespace velmora {

void OperationMetrics::recordOperation(OperationType type, double duration, Date now) {
    auto previous = static_cast<double>(totalOperations);
    totalOperations += 1;
    operationCounts[type] += 1;
    averageResponseTime = (averageResponseTime * previous + duration) / (previous + 1.0);
    lastOperationTime = now;
}

} // namespace velmora
