#pragma once

#include "app/diagnostics/BootReport.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"
#include "app/shell/ShellDiagnosticsServices.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

class CrashReportingController;
class Executor;
class MetricKitSink;
class NetworkEgress;
class RetainedCrashReportReader;
class TelemetryService;
struct TelemetryMeasurement;
class UserDefaults;

// Diagnostics, as the container holds them: the one metrics sink of the process (over the
// settings, the crash archive in the data folder and the main executor; every reader of the
// archive goes through it), the archive's reader, the usage telemetry and the crash reporting
// controller (where approved crash reports go), each made on first use, when this launch took
// in the crash records the previous run left, and the launch's boot report. Lives on the main
// executor.
class DiagnosticsParts final : public ShellDiagnosticsServices {
public:
    // Everything here outlives the parts.
    struct Inputs {
        UserDefaults* settings = nullptr;
        Executor* main = nullptr;
        Executor* background = nullptr;
        NetworkEgress* egress = nullptr;
        std::filesystem::path dataFolder;
    };
    static std::unique_ptr<DiagnosticsParts> build(Inputs inputs);
    ~DiagnosticsParts() override;
    DiagnosticsParts(const DiagnosticsParts&) = delete;
    DiagnosticsParts& operator=(const DiagnosticsParts&) = delete;

    MetricKitSink& metricKitSink();
    // The crash archive as the diagnostics document reads it (through the sink's archive).
    std::shared_ptr<RetainedCrashReportReader> retainedCrashReportReader();
    std::vector<RetainedCrashReport> retainedCrashReports() override;
    // Usage telemetry and crash reporting, made the first time they are asked for.
    TelemetryService& telemetryService();
    CrashReportingController& crashReportingController();
    CrashReportOneOffSender& crashReportSender() override;

    // Starts the sink, takes in the previous run's crash record, then starts the telemetry and
    // the crash reporting.
    void startDiagnostics() override;
    // Sends the reports taken in since start(); none before it or without a controller.
    std::size_t sendCrashesReceivedThisLaunch(const std::vector<RetainedCrashReport>& reports) override;
    // Sends what the telemetry still holds, when there is a telemetry service.
    void flushTelemetry() override;
    // A usage event by its name; an unknown name is dropped, and said as a fault.
    void recordTelemetry(std::string_view event) override;
    void recordMeasurement(const TelemetryMeasurement& measurement) override;

    // The launch's boot report: absent until recorded, never replaced (a second one is logged
    // and dropped).
    void recordBootReport(const BootReport& report) override;
    const std::optional<BootReport>& bootReport() const { return bootReport_; }
    bool bootReportHasFaults() const override;

private:
    explicit DiagnosticsParts(Inputs inputs);

    Inputs inputs_;
    const Logger logger_{"AppDependencies"};
    std::unique_ptr<MetricKitSink> metricKitSink_;
    std::shared_ptr<RetainedCrashReportReader> crashReportReader_;
    std::unique_ptr<TelemetryService> telemetry_;
    std::unique_ptr<CrashReportingController> crashReporting_;
    std::optional<Date> crashIntakeAt_;
    std::optional<BootReport> bootReport_;
};

} // namespace velmora
