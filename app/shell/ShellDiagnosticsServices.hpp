#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velmora {

struct BootReport;
class CrashReportOneOffSender;
struct RetainedCrashReport;
struct TelemetryMeasurement;

// What the application delegate asks of the diagnostics while the application starts, runs and
// quits: the metrics, the usage telemetry and the crash reporting started, the crashes this launch
// took in, the crash archive's reports and where an approved one is sent, the usage events and
// measurements it records, and the launch's boot report. The real implementation is the
// container's DiagnosticsParts.
class ShellDiagnosticsServices {
public:
    virtual ~ShellDiagnosticsServices() = default;

    // Starts the metrics sink, which then takes in the crash record the previous run left, then
    // the usage-telemetry service, then the crash-reporting controller.
    virtual void startDiagnostics() = 0;
    // The crashes this launch took in, sent by the automatic crash reporter when it runs
    // (crash-report consent on); the count handed to it.
    virtual std::size_t sendCrashesReceivedThisLaunch(const std::vector<RetainedCrashReport>& reports) = 0;
    // At quit, before anything else: the telemetry queue goes out (waiting at most 2 s).
    virtual void flushTelemetry() = 0;
    // The crash archive's reports as kept (at most the newest 3), read afresh; none when the
    // file is missing or cannot be read.
    virtual std::vector<RetainedCrashReport> retainedCrashReports() = 0;
    // Where a crash report the user approved is sent.
    virtual CrashReportOneOffSender& crashReportSender() = 0;
    // Records a usage event by its wire name (kept only with the user's consent); a name the
    // telemetry vocabulary does not have is logged as a fault and dropped.
    virtual void recordTelemetry(std::string_view event) = 0;
    // Records a measured value (a timing, a count or a fault onset), likewise.
    virtual void recordMeasurement(const TelemetryMeasurement& measurement) = 0;
    // The launch's boot report, kept for what the tray icon and the diagnostics show; whether the
    // one kept has faults.
    virtual void recordBootReport(const BootReport& report) = 0;
    virtual bool bootReportHasFaults() const = 0;
};

} // namespace velmora
