#pragma once

#include "app/sync/SyncStatusStore.hpp"

#include <optional>
#include <string_view>

namespace velmora {

// The onset of a sync fault, as the status store reports it for usage telemetry
// (`TelemetryMeasurement::enteringSync` in app/diagnostics turns it into a measurement).
struct SyncFaultOnset {
    enum class Kind { syncSkippedItems, syncFailed, syncHalted };

    Kind kind{Kind::syncFailed};

    // Present exactly when `entering` is "synced with skipped", "failed" or
    // "halted" and `from` is a different case; its kind follows the new case.
    static std::optional<SyncFaultOnset> enteringSync(const SyncStatusStore::State& entering,
                                                            const SyncStatusStore::State& from);

    // "sync_skipped_items", "sync_failed", "sync_halted".
    std::string_view name() const;

    bool operator==(const SyncFaultOnset&) const = default;
};

} // namespace velmora
