/*
 * Turns a measured value into what can be reported: the kind alone picks the event, and the
 * duration or count is reduced to a coarse bucket. A change of sync status takes another way in,
 * where the status store decides whether it is a fault onset and the onset's kind then picks a
 * measurement without payload.
 */
#include "app/diagnostics/TelemetryMeasurement.hpp"

#include "app/sync/SyncFaultOnset.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/telemetry/ProcessStartTime.hpp"

namespace velmora {

TelemetryEvent TelemetryMeasurement::event() const {
    switch (kind) {
    case Kind::popupOpen: return TelemetryEvent::popupOpenTime;
    case Kind::popupSearch: return TelemetryEvent::popupSearchTime;
    case Kind::launch: return TelemetryEvent::launchTime;
    case Kind::signIn: return TelemetryEvent::signInTime;
    case Kind::hangs: return TelemetryEvent::hangsReported;
    case Kind::captureStall: return TelemetryEvent::captureStalled;
    case Kind::syncFailure: return TelemetryEvent::syncFailed;
    case Kind::syncHalt: return TelemetryEvent::syncHalted;
    case Kind::syncSkip: return TelemetryEvent::syncSkipped;
    case Kind::keyLoadFailure: return TelemetryEvent::keyUnavailable;
    }
    // Reached only when kind holds a value outside the enumerators, since the switch names each of
    // them.
    return TelemetryEvent::captureStalled;
}

// The kind picks the scale: 120 ms is from100to250ms for a popup opening but under1s for a launch.
std::optional<TelemetryEvent::Bucket> TelemetryMeasurement::bucket() const {
    switch (kind) {
    case Kind::popupOpen:
    case Kind::popupSearch:
        return TelemetryEvent::interactionTiming(took);
    case Kind::launch:
    case Kind::signIn:
        return TelemetryEvent::launchTiming(took);
    case Kind::hangs:
        return TelemetryEvent::count(count);
    case Kind::captureStall:
    case Kind::syncFailure:
    case Kind::syncHalt:
    case Kind::syncSkip:
    case Kind::keyLoadFailure:
        // An onset has no bucket of its own; TelemetryService::record takes it from the day's
        // running count instead.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> TelemetryMeasurement::timeSinceProcessStart(Date now) {
    const auto start = ProcessStartTime::current();
    if (!start) return std::nullopt;
    return ProcessStartTime::elapsedMilliseconds(*start, now.timeIntervalSince1970());
}

std::optional<TelemetryMeasurement> TelemetryMeasurement::enteringSync(const SyncStatusStore::State& entering,
                                                                       const SyncStatusStore::State& from) {
    const auto onset = SyncStatusStore::faultOnsetEntering(entering, from);
    if (!onset) return std::nullopt;
    return syncOnset(*onset);
}

TelemetryMeasurement TelemetryMeasurement::syncOnset(const SyncFaultOnset& onset) {
    switch (onset.kind) {
    case SyncFaultOnset::Kind::syncSkippedItems: return syncSkip();
    case SyncFaultOnset::Kind::syncFailed: return syncFailure();
    case SyncFaultOnset::Kind::syncHalted: return syncHalt();
    }
    return syncFailure();
}

} // namespace velmora
