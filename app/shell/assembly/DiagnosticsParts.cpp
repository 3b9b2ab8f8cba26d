/*
 * Creates the crash, telemetry and boot-report services on first request, from one stored set of
 * inputs, and returns the same instances afterwards. A pending crash passes from the data folder
 * through the sink, whose archive supplies the retained reports, while hang counts pass from the
 * sink to telemetry. startDiagnostics starts the services and notes when crash intake began;
 * sending this launch's crashes depends on that mark. Creation takes no lock, so calls must not
 * run concurrently.
 */
#include "app/shell/assembly/DiagnosticsParts.hpp"

#include "app/diagnostics/CrashArchive.hpp"
#include "app/diagnostics/CrashReportController.hpp"
#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/DiagnosticsSnapshot.hpp"
#include "app/diagnostics/MetricKitSink.hpp"
#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryService.hpp"
#include "app/diagnostics/TelemetryServiceExporter.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <cmath>

namespace velmora {

std::unique_ptr<DiagnosticsParts> DiagnosticsParts::build(Inputs inputs) {
    return std::unique_ptr<DiagnosticsParts>(new DiagnosticsParts(std::move(inputs)));
}

DiagnosticsParts::DiagnosticsParts(Inputs inputs) : inputs_(std::move(inputs)) {}

DiagnosticsParts::~DiagnosticsParts() = default;

MetricKitSink& DiagnosticsParts::metricKitSink() {
    if (!metricKitSink_) {
        // The hang callback looks telemetry up when it runs, so building the sink does not build
        // telemetry. It captures this object, which must outlive any call to it.
        metricKitSink_ = std::make_unique<MetricKitSink>(
            *inputs_.settings, nullptr, CrashArchive::inDataFolder(inputs_.dataFolder),
            [this](std::int64_t hangs) { telemetryService().record(TelemetryMeasurement::hangs(hangs)); },
            *inputs_.main);
    }
    return *metricKitSink_;
}

std::shared_ptr<RetainedCrashReportReader> DiagnosticsParts::retainedCrashReportReader() {
    if (!crashReportReader_) {
        // Taking the archive from the sink keeps both on the same configured location, and means
        // that asking for a reader also creates the sink.
        crashReportReader_ = std::make_shared<CrashArchiveReportReader>(metricKitSink().crashArchive());
    }
    return crashReportReader_;
}

std::vector<RetainedCrashReport> DiagnosticsParts::retainedCrashReports() {
    return metricKitSink().crashArchive().load();
}

TelemetryService& DiagnosticsParts::telemetryService() {
    if (!telemetry_) {
        // Without a collector in the settings the service keeps its rules but sends nothing,
        // and says so once.
        telemetry_ = std::make_unique<TelemetryService>(
            *inputs_.settings, nullptr,
            TelemetryBuildInfo{BuildIdentity::version(), BuildIdentity::buildNumber().value_or(std::string())},
            productionTelemetryExporterFactory(*inputs_.settings, *inputs_.egress), *inputs_.main);
    }
    return *telemetry_;
}

CrashReportingController& DiagnosticsParts::crashReportingController() {
    if (!crashReporting_) {
        std::optional<std::string> accountBackend;
        // With no account service configured, the optional stays empty and is passed on that way.
        if (const auto service = AccountServiceConfig::configured(*inputs_.settings)) accountBackend = service->url;
        crashReporting_ = std::make_unique<CrashReportingController>(
            *inputs_.settings, *inputs_.main,
            CrashReportingControllerSettings::standard(inputs_.dataFolder, *inputs_.egress, *inputs_.background,
                                                       CrashReportingOptions::relayHost(), std::move(accountBackend)));
    }
    return *crashReporting_;
}

CrashReportOneOffSender& DiagnosticsParts::crashReportSender() { return crashReportingController(); }

void DiagnosticsParts::startDiagnostics() {
    auto& sink = metricKitSink();
    sink.start();
    // The archive keeps whole seconds: a crash taken in now is dated at the start of this second.
    crashIntakeAt_ = Date(std::floor(Date::now().timeIntervalSinceReferenceDate()));
    sink.receivePendingCrash(inputs_.dataFolder);
    telemetryService().start();
    crashReportingController().start();
}

std::size_t DiagnosticsParts::sendCrashesReceivedThisLaunch(const std::vector<RetainedCrashReport>& reports) {
    // Reads the member directly, so asking to send never creates the controller; before
    // startDiagnostics the result is 0.
    if (!crashIntakeAt_ || !crashReporting_) return 0;
    return crashReporting_->sendReceivedSince(reports, *crashIntakeAt_);
}

void DiagnosticsParts::flushTelemetry() {
    // Skips telemetry that was never used, rather than building it at termination just to flush
    // it.
    if (telemetry_) telemetry_->flushForTermination();
}

void DiagnosticsParts::recordTelemetry(std::string_view event) {
    // An unknown name is logged and dropped before the telemetry service is requested.
    const auto known = TelemetryEvent::fromRawValue(event);
    if (!known) {
        logger_.fault("A usage event with an unknown name was dropped: {}", {pub(std::string(event))});
        return;
    }
    telemetryService().record(*known);
}

void DiagnosticsParts::recordMeasurement(const TelemetryMeasurement& measurement) {
    telemetryService().record(measurement);
}

void DiagnosticsParts::recordBootReport(const BootReport& report) {
    // The first report wins; later ones are logged and discarded.
    if (bootReport_) {
        logger_.error("Boot report already recorded — ignoring a second evaluation.");
        return;
    }
    bootReport_ = report;
}

// False also while no report has been recorded, so false alone does not prove a fault-free boot.
bool DiagnosticsParts::bootReportHasFaults() const { return bootReport_ && !bootReport_->faults().empty(); }

} // namespace velmora
