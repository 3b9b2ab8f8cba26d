#pragma once

#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/sync/SyncStatusStore.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace velmora {

class Date;
struct SyncFaultOnset;

// A value another subsystem measured, handed to the telemetry service. Each becomes one event
// with at most one bucket; the raw duration or count itself is never reported.
struct TelemetryMeasurement {
    enum class Kind {
        popupOpen,
        popupSearch,
        launch,
        signIn,
        hangs,
        captureStall,
        syncFailure,
        syncHalt,
        syncSkip,
        keyLoadFailure,
    };
    using Duration = TelemetryEvent::Duration;

    Kind kind = Kind::captureStall;
    // The payload of the four timings; zero for the other kinds.
    Duration took{};
    // The payload of `hangs`; zero for the other kinds.
    std::int64_t count = 0;

    static TelemetryMeasurement popupOpen(Duration took) { return {Kind::popupOpen, took, 0}; }
    static TelemetryMeasurement popupSearch(Duration took) { return {Kind::popupSearch, took, 0}; }
    static TelemetryMeasurement launch(Duration took) { return {Kind::launch, took, 0}; }
    static TelemetryMeasurement signIn(Duration took) { return {Kind::signIn, took, 0}; }
    static TelemetryMeasurement hangs(std::int64_t count) { return {Kind::hangs, Duration::zero(), count}; }
    // The onsets carry nothing: the service counts them per day.
    static TelemetryMeasurement captureStall() { return {Kind::captureStall, Duration::zero(), 0}; }
    static TelemetryMeasurement syncFailure() { return {Kind::syncFailure, Duration::zero(), 0}; }
    static TelemetryMeasurement syncHalt() { return {Kind::syncHalt, Duration::zero(), 0}; }
    static TelemetryMeasurement syncSkip() { return {Kind::syncSkip, Duration::zero(), 0}; }
    static TelemetryMeasurement keyLoadFailure() { return {Kind::keyLoadFailure, Duration::zero(), 0}; }

    // "popup_open_time", "popup_search_time", "launch_time", "sign_in_time", "hangs_reported",
    // "capture_stalled", "sync_failed", "sync_halted", "sync_skipped", "key_unavailable".
    TelemetryEvent event() const;
    // The timing or count bucket; none for the five onsets, a negative duration or a count below 1.
    std::optional<TelemetryEvent::Bucket> bucket() const;

    // The time from the start of this process to `now`, in whole milliseconds (halves away from
    // zero); none when the kernel does not say when the process started.
    static std::optional<std::chrono::milliseconds> timeSinceProcessStart(Date now);

    // The onset of a sync fault when the status enters "synced with skipped", "halted" or
    // "failed" from another case; none otherwise (a new message within one case is no onset).
    static std::optional<TelemetryMeasurement> enteringSync(const SyncStatusStore::State& entering,
                                                            const SyncStatusStore::State& from);

    // The measurement of a fault onset the sync status store reported.
    static TelemetryMeasurement syncOnset(const SyncFaultOnset& onset);

    bool operator==(const TelemetryMeasurement&) const = default;
};

} // namespace velmora
