#pragma once

#include <string_view>

namespace velmora {

// The onset of a sync fault, as the status store reports it for usage telemetry
// (`SyncStatusStore::faultOnsetEntering` tells which changes of state are one;
// `TelemetryMeasurement::enteringSync` in app/diagnostics turns it into a measurement).
struct SyncFaultOnset {
    enum class Kind { syncSkippedItems, syncFailed, syncHalted };

    Kind kind{Kind::syncFailed};

    // "sync_skipped_items", "sync_failed", "sync_halted".
    std::string_view name() const;

    bool operator==(const SyncFaultOnset&) const = default;
};

} // namespace velmora
