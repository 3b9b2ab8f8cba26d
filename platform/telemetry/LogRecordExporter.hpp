#pragma once

#include "platform/telemetry/OTLPLogs.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmora {

class TelemetryEgressHTTPClient;

namespace otlp {

enum class ExportResult { success, failure };

// A telemetry SDK's log-record exporter: what the telemetry service hands its batches to. Time-outs
// are optional numbers of seconds.
class LogRecordExporter {
public:
    virtual ~LogRecordExporter() = default;
    virtual ExportResult exportRecords(std::span<const LogRecord> records, std::optional<double> timeout) = 0;
    virtual void shutdown(std::optional<double> timeout) = 0;
    virtual ExportResult forceFlush(std::optional<double> timeout) = 0;
};

// The OTLP/HTTP logs exporter: each export is encoded as one request under `scope` and handed to the
// client's counted send, without waiting for the network; a failed send is not queued again. It holds
// no work of its own, so its flush has nothing to finish. After shutdown every export fails.
class HTTPLogExporter final : public LogRecordExporter {
public:
    HTTPLogExporter(std::string endpoint, InstrumentationScope scope, std::shared_ptr<TelemetryEgressHTTPClient> client);

    ExportResult exportRecords(std::span<const LogRecord> records, std::optional<double> timeout) override;
    void shutdown(std::optional<double> timeout) override;
    ExportResult forceFlush(std::optional<double> timeout) override;

private:
    std::string endpoint_;
    InstrumentationScope scope_;
    std::shared_ptr<TelemetryEgressHTTPClient> client_;
    bool shutDown_ = false;
};

} // namespace otlp

// The exporter the telemetry service holds: exports go to `inner`; a flush also waits for the client's
// sends in flight, so that quitting does not cut a send short.
class TelemetryQuitSafeExporter final : public otlp::LogRecordExporter {
public:
    TelemetryQuitSafeExporter(std::unique_ptr<otlp::LogRecordExporter> inner,
                              std::shared_ptr<TelemetryEgressHTTPClient> client);

    otlp::ExportResult exportRecords(std::span<const otlp::LogRecord> records, std::optional<double> timeout) override;
    // The flush, then the inner exporter's shutdown with the same time-out.
    void shutdown(std::optional<double> timeout) override;
    // The flush: the inner exporter's flush, then a wait for the sends in flight, both within one
    // deadline (the time-out, 2 seconds when none is given); failure when the wait ran out.
    otlp::ExportResult forceFlush(std::optional<double> timeout) override;

private:
    otlp::ExportResult flushNow(std::optional<double> timeout);

    std::unique_ptr<otlp::LogRecordExporter> inner_;
    std::shared_ptr<TelemetryEgressHTTPClient> client_;
};

} // namespace velmora
