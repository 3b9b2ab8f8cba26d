/*
 * Adds one payload's counts to the running totals; a zero payload still raises payloadsReceived
 * and moves the date.
 */
#include "app/diagnostics/MetricKitTally.hpp"

namespace velmora {

void MetricKitTally::add(const PayloadCounts& counts, Date batchTime) {
    payloadsReceived += 1;
    crashes += counts.crashes;
    hangs += counts.hangs;
    cpuExceptions += counts.cpuExceptions;
    diskWriteExceptions += counts.diskWriteExceptions;
    lastPayloadAt = batchTime;
}

} // namespace velmora
