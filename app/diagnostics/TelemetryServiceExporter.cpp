/*
 * Builds the exporter that carries telemetry records to a configured collector. The factory reads
 * the collector setting when it is called; an unset or refused setting ends there with null,
 * otherwise the endpoint, the consent store and a pinned egress function go into an exporter that
 * owns its send queue. Export calls pass through the quit-safe wrapper to the HTTP log exporter,
 * and both work over one shared client that sends on that queue.
 */
#include "app/diagnostics/TelemetryServiceExporter.hpp"

#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/diagnostics/TelemetryRecords.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/PinnedEgress.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/telemetry/LogRecordExporter.hpp"
#include "platform/telemetry/OTLPLogs.hpp"
#include "platform/telemetry/TelemetryEgressHTTPClient.hpp"

namespace velmora {

namespace {

// The quit-safe exporter together with the queue its sends run on. The queue is drained and stopped
// before the client and the exporters go, so no send outlives what it uses.
class OwnedQueueTelemetryExporter final : public otlp::LogRecordExporter {
public:
    OwnedQueueTelemetryExporter(std::string endpoint, const UserDefaults& defaults,
                                NetworkEgress::ExecuteFunction execute)
        : queue_(std::make_unique<SerialQueue>("telemetry send")) {
        // The callback holds the store, not the consent value, so consent turned off later is seen
        // by the next check without building a new exporter.
        const UserDefaults* store = &defaults;
        client_ = std::make_shared<TelemetryEgressHTTPClient>(
            [store] { return store->boolForKey(std::string(TelemetryConsentKeys::usageConsent)); }, std::move(execute),
            *queue_);
        exporter_ = std::make_unique<TelemetryQuitSafeExporter>(
            std::make_unique<otlp::HTTPLogExporter>(std::move(endpoint),
                                                    otlp::InstrumentationScope{std::string(telemetryScopeName)}, client_),
            client_);
    }
    ~OwnedQueueTelemetryExporter() override {
        // The order is spelled out because plain member destruction would run the other way,
        // exporter first and queue last, while queued sends could still need the client.
        queue_->shutdown();
        exporter_.reset();
        client_.reset();
    }

    otlp::ExportResult exportRecords(std::span<const otlp::LogRecord> records, std::optional<double> timeout) override {
        return exporter_->exportRecords(records, timeout);
    }
    void shutdown(std::optional<double> timeout) override { exporter_->shutdown(timeout); }
    otlp::ExportResult forceFlush(std::optional<double> timeout) override { return exporter_->forceFlush(timeout); }

private:
    std::unique_ptr<SerialQueue> queue_;
    std::shared_ptr<TelemetryEgressHTTPClient> client_;
    std::unique_ptr<TelemetryQuitSafeExporter> exporter_;
};

} // namespace

std::optional<std::string> telemetryCollectorEndpoint(const UserDefaults& defaults) {
    const std::string key(TelemetryServiceKeys::collectorEndpoint);
    // Presence is tested before the text is read, so an unset collector returns quietly, while a
    // set value that yields no string falls through to the logged refusal.
    if (!defaults.objectForKey(key)) return std::nullopt;
    const std::optional<std::string> text = defaults.stringForKey(key);
    const auto url = text ? UrlComponents::parse(*text) : std::nullopt;
    // The path must match exactly: "/v1/logs" passes, while "/v1/logs/" or "/collector/v1/logs" is
    // refused, as is a plain http scheme or a URL carrying a query, fragment, user or password.
    const bool usable = url && url->scheme && *url->scheme == "https" && url->host && !url->host->empty() &&
                        url->path == otlp::logsPath && !url->query && !url->fragment && !url->user && !url->password;
    if (!usable) {
        Logger("Telemetry").error("The usage-data collector setting is not an https URL ending in /v1/logs; no usage data is sent.");
        return std::nullopt;
    }
    return *text;
}

NetworkEgress::ExecuteFunction telemetryEgressExecute(NetworkEgress& egress, TelemetryHostResolver resolver) {
    // The counted sends run on the exporter's own queue, so resolving where they run blocks only that queue.
    return pinnedEgressExecute(egress, NetworkEgress::Surface::usageTelemetry, nullptr, std::move(resolver));
}

std::unique_ptr<otlp::LogRecordExporter> makeProductionTelemetryExporter(std::string endpoint,
                                                                         const UserDefaults& defaults,
                                                                         NetworkEgress::ExecuteFunction execute) {
    return std::make_unique<OwnedQueueTelemetryExporter>(std::move(endpoint), defaults, std::move(execute));
}

std::function<std::unique_ptr<otlp::LogRecordExporter>()> productionTelemetryExporterFactory(const UserDefaults& defaults,
                                                                                            NetworkEgress& egress) {
    // The setting is read when the factory runs, not when it is made, so a collector stored in
    // between still counts.
    return [&defaults, &egress]() -> std::unique_ptr<otlp::LogRecordExporter> {
        auto endpoint = telemetryCollectorEndpoint(defaults);
        if (!endpoint) return nullptr;
        return makeProductionTelemetryExporter(std::move(*endpoint), defaults, telemetryEgressExecute(egress));
    };
}

} // namespace velmora
