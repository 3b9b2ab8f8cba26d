/*
 * Maps a change of sync status to the measurement to report for it, if any, and gives each
 * measurement its name.
 */
#include "app/sync/TelemetryMeasurement.hpp"

namespace velmora {

std::optional<TelemetryMeasurement> TelemetryMeasurement::enteringSync(const SyncStatusStore::State& entering,
                                                                       const SyncStatusStore::State& from) {
    using Case = SyncStatusStore::State::Case;
    const Case newCase = entering.stateCase();
    // Only the cases are compared, so going from one failure to another yields nothing, even when
    // their details differ.
    if (newCase == from.stateCase()) return std::nullopt;
    switch (newCase) {
    case Case::syncedWithSkipped:
        return TelemetryMeasurement{Kind::syncSkippedItems};
    case Case::failed:
        return TelemetryMeasurement{Kind::syncFailed};
    case Case::halted:
        return TelemetryMeasurement{Kind::syncHalted};
    default:
        return std::nullopt;
    }
}

std::string_view TelemetryMeasurement::name() const {
    switch (kind) {
    case Kind::syncSkippedItems:
        return "sync_skipped_items";
    case Kind::syncFailed:
        return "sync_failed";
    case Kind::syncHalted:
        return "sync_halted";
    }
    // Reached only when `kind` holds a value outside the enumeration.
    return "sync_failed";
}

} // namespace velmora
