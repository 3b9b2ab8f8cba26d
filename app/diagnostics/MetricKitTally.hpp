#pragma once

#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>

namespace velmora {

// What the diagnostics intake has delivered since this copy was installed: payloads and
// the crash, hang, CPU-exception and disk-write-exception diagnostics they carried.
// Stored by the metrics sink under "observability.metrickit.tally.v1".
struct MetricKitTally {
    static constexpr const char* defaultsKey = "observability.metrickit.tally.v1";

    struct PayloadCounts {
        std::int64_t crashes = 0;
        std::int64_t hangs = 0;
        std::int64_t cpuExceptions = 0;
        std::int64_t diskWriteExceptions = 0;
        bool operator==(const PayloadCounts&) const = default;
    };

    std::int64_t payloadsReceived = 0;
    std::int64_t crashes = 0;
    std::int64_t hangs = 0;
    std::int64_t cpuExceptions = 0;
    std::int64_t diskWriteExceptions = 0;
    std::optional<Date> lastPayloadAt;

    bool operator==(const MetricKitTally&) const = default;

    static MetricKitTally empty() { return {}; }

    // Counts each payload once and dates the tally with the batch time.
    void add(const PayloadCounts& counts, Date batchTime);
};

} // namespace velmora
