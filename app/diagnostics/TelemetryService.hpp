#pragma once

#include "app/diagnostics/TelemetryRecords.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Executor;
struct TelemetryMeasurement;
class UserDefaults;
namespace otlp {
class LogRecordExporter;
}

// The keys the telemetry service keeps its bookkeeping under (the consent keys are in
// TelemetryConsentKeys; the service only reads them).
namespace TelemetryServiceKeys {
inline constexpr std::string_view sentDays = "velmora.telemetry.sentDays.v1";
inline constexpr std::string_view dailyCounts = "velmora.telemetry.dailyCounts.v1";
inline constexpr std::string_view faultOnsetCounts = "velmora.telemetry.faultOnsetCounts.v1";
inline constexpr std::string_view lastLaunchedBuild = "velmora.telemetry.lastLaunchedBuild.v1";
inline constexpr std::string_view retiredInstallID = "velmora.telemetry.installID.v1";
inline constexpr std::string_view retiredInstallIDIssuedAt = "velmora.telemetry.installIDIssuedAt.v1";
} // namespace TelemetryServiceKeys

// What the service reports about the build: the version shown to people ("0.1.0") and the build
// number whose increase marks an update (a plain decimal integer, or no update is ever detected).
struct TelemetryBuildInfo {
    std::string version;
    std::string build;
};

// The usage-telemetry service. Subsystems call `record`; the service checks usage consent, reports
// each record at most once per UTC day (onboarding steps once ever), keeps per-day counters of the
// counted uses and the fault onsets, queues at most 500 records in memory, and hands the queue to the
// exporter every 900 seconds and at quit. Withdrawing consent empties the queue and forgets the day's
// bookkeeping. Bound to the main thread: every member is called on `main`.
class TelemetryService {
public:
    using Now = std::function<Date()>;
    // Builds the exporter on first use; it may give none (no collector), and then batches are
    // dropped and that is logged.
    using MakeExporter = std::function<std::unique_ptr<otlp::LogRecordExporter>()>;

    static constexpr std::size_t maximumQueued = 500;
    static constexpr double sendInterval = 900.0;
    static constexpr double exportTimeout = 10.0;
    static constexpr double quitFlushTimeout = 2.0;

    // Reads and writes nothing. `defaults` and `main` must outlive the service.
    TelemetryService(UserDefaults& defaults, Now now, TelemetryBuildInfo build, MakeExporter makeExporter,
                     Executor& main);
    ~TelemetryService();
    TelemetryService(const TelemetryService&) = delete;
    TelemetryService& operator=(const TelemetryService&) = delete;

    // Removes the retired installation keys, watches usage consent, arms the 900-second timer, then
    // runs the consent check, notes the launch and records the active day. A second call does nothing.
    void start();
    void record(TelemetryEvent event);
    void record(const TelemetryMeasurement& measurement);
    // Sends what is queued and waits at most 2 seconds for it to leave.
    void flushForTermination();

    // The UTC day of `date`, "%04d-%02d-%02d".
    static std::string utcDay(Date date);
    // The record key: the wire name, and for a measurement "=" and the bucket's wire value.
    static std::string recordKey(TelemetryEvent event, std::optional<TelemetryEvent::Bucket> bucket);

    const std::vector<TelemetryPendingEvent>& pending() const { return pending_; }
    std::optional<Date> lastSendAt() const { return lastSendAt_; }

private:
    bool usageConsentOn() const;
    bool measurementsAllowed() const;
    void consentMayHaveChanged();
    void noteLaunch();
    void tick();
    void armTimer();
    void send(Date at);
    void reportDailyCounts(const std::string& today);
    void countUse(TelemetryEvent event, const std::string& day);
    std::int64_t countOnset(TelemetryEvent event, const std::string& day);
    void enqueue(TelemetryEvent event, std::optional<TelemetryEvent::Bucket> bucket, Date at, const std::string& day);
    otlp::LogRecordExporter* exporter();

    UserDefaults& defaults_;
    Now now_;
    TelemetryBuildInfo build_;
    MakeExporter makeExporter_;
    Executor& main_;
    std::unique_ptr<otlp::LogRecordExporter> exporter_;
    bool exporterBuilt_ = false;
    std::vector<TelemetryPendingEvent> pending_;
    std::optional<Date> lastSendAt_;
    bool started_ = false;
    TimerHandle timer_;
    ObservationToken defaultsObserver_;
    std::shared_ptr<TelemetryService*> self_;
};

} // namespace velmora
