#pragma once

#include "app/sync/SyncStatusStore.hpp"

#include <optional>
#include <string_view>

namespace velmora {

// A usage measurement for the telemetry service. This build has no telemetry
// service: it carries only the sync fault onsets the status store reports.
struct TelemetryMeasurement {
    enum class Kind { syncSkippedItems, syncFailed, syncHalted };

    Kind kind{Kind::syncFailed};

    // Present exactly when `entering` is "synced with skipped", "failed" or
    // "halted" and `from` is a different case; its kind follows the new case.
    static std::optional<TelemetryMeasurement> enteringSync(const SyncStatusStore::State& entering,
                                                            const SyncStatusStore::State& from);

    // "sync_skipped_items", "sync_failed", "sync_halted".
    std::string_view name() const;

    bool operator==(const TelemetryMeasurement&) const = default;
};

} // namespace velmora
