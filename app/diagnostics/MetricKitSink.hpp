#pragma once

#include "app/diagnostics/CrashArchive.hpp"
#include "app/diagnostics/MetricKitTally.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"
#include "platform/diagnostics/DiagnosticPayload.hpp"
#include "platform/foundation/Logger.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class Executor;
class UserDefaults;

// The one receiver of the program's diagnostic payloads (crashes from the previous run's
// crash record, hangs from the hang watchdog). For each batch it adds the counts to the
// tally and stores it, turns every crash into a retained report in the crash archive,
// hands the batch's hangs to the hang reporter and writes one summary line. It owns the
// process's CrashArchive; every other reader reaches the archive through it.
//
// Lives on the main executor: didReceive may be called on any thread and hops there.
class MetricKitSink {
public:
    using Now = std::function<Date()>;
    using HangReporter = std::function<void(std::int64_t hangs)>;

    MetricKitSink(UserDefaults& defaults, Now now, CrashArchive crashArchive, HangReporter reportHangs, Executor& main);
    ~MetricKitSink();
    MetricKitSink(const MetricKitSink&) = delete;
    MetricKitSink& operator=(const MetricKitSink&) = delete;

    // The default hang reporter. This build has no telemetry service to record the hang
    // measurement with, so it says so in the log each time instead of dropping it silently.
    static HangReporter unrecordedHangReporter();

    // Logs that the sink now takes payloads. Called once by the shell when launching completes.
    void start();

    // The crash records earlier runs left (CrashRecordIntake), as one payload; a refused
    // record only leaves its log line.
    void receivePendingCrash(const std::filesystem::path& dataFolder);
    // A handler for the hang watchdog: each hang it counts arrives as a payload of one hang.
    std::function<void(std::chrono::milliseconds)> hangWatchdogHandler();

    // Any thread: counts and drafts here, then records the batch on the main executor
    // unless the sink is gone by then.
    void didReceive(const std::vector<DiagnosticPayload>& payloads);

    static MetricKitTally::PayloadCounts counts(const DiagnosticPayload& payload);
    static std::vector<RetainedCrashReport::Draft> crashDrafts(const DiagnosticPayload& payload);
    static RetainedCrashReport::Draft draft(const CrashDiagnostic& diagnostic);

    // Main thread.
    void record(const std::vector<MetricKitTally::PayloadCounts>& counts,
                std::vector<RetainedCrashReport::Draft> crashDrafts);

    static MetricKitTally loadTally(const UserDefaults& defaults);
    void persist();

    const MetricKitTally& tally() const { return tally_; }
    const CrashArchive& crashArchive() const { return crashArchive_; }

private:
    Logger logger_{"Diagnostics"};
    UserDefaults& defaults_;
    Now now_;
    CrashArchive crashArchive_;
    MetricKitTally tally_;
    HangReporter reportHangs_;
    Executor& main_;
    // Posted batches hold this weakly; the sink is made and destroyed on the main executor.
    std::shared_ptr<MetricKitSink*> self_;
};

} // namespace velmora
