/*
 * Sends log records over HTTP in two layers. HTTPLogExporter encodes a batch and hands it to the
 * client, so its success means handed over, not delivered. TelemetryQuitSafeExporter wraps an
 * exporter and, on flush and shutdown, also waits for the client's sends in flight. That wait
 * covers the inner exporter's requests only if both hold the same client.
 */
#include "platform/telemetry/LogRecordExporter.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/telemetry/TelemetryEgressHTTPClient.hpp"

#include <chrono>
#include <cmath>

namespace velmora {

namespace {

// Seconds to a duration, none and negatives as zero, at most a day (a time-out is seconds, not years).
std::chrono::nanoseconds telemetrySeconds(double seconds) {
    // Negated so that NaN gives zero too. The cap keeps the conversion in range: 86400 s is
    // 8.64e13 ns, well within int64.
    if (!(seconds > 0)) return std::chrono::nanoseconds::zero();
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(seconds, 86400.0) * 1e9));
}

} // namespace

namespace otlp {

HTTPLogExporter::HTTPLogExporter(std::string endpoint, InstrumentationScope scope,
                                 std::shared_ptr<TelemetryEgressHTTPClient> client)
    : endpoint_(std::move(endpoint)), scope_(std::move(scope)), client_(std::move(client)) {}

ExportResult HTTPLogExporter::exportRecords(std::span<const LogRecord> records, std::optional<double> timeout) {
    if (shutDown_ || !client_) return ExportResult::failure;
    auto body = encodeExportLogsServiceRequest(scope_, records);
    if (!body) return ExportResult::failure;
    HTTPRequest request = logsExportRequest(endpoint_, std::move(*body));
    if (timeout) {
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(telemetrySeconds(*timeout));
        // A limit under 1 ms, such as 0.0004 s, truncates to zero and leaves the request's
        // time-outs as they were.
        if (limit > std::chrono::milliseconds::zero()) request.timeout = request.idleTimeout = limit;
    }
    client_->send(std::move(request), [](TelemetryEgressHTTPClient::Result result) {
        // A response of any status ends here; only a send that ended in an exception is logged.
        if (std::holds_alternative<HTTPResponse>(result)) return;
        try {
            std::rethrow_exception(std::get<std::exception_ptr>(result));
        } catch (const std::exception& error) {
            Logger("Telemetry").info("A usage report was not sent: {}", {pub(std::string(error.what()))});
        } catch (...) {
            Logger("Telemetry").info("A usage report was not sent ({})", {pub(currentExceptionTypeName())});
        }
    });
    return ExportResult::success;
}

void HTTPLogExporter::shutdown(std::optional<double>) { shutDown_ = true; }

// No records are held back here, so there is nothing to flush; waiting for sends is left to the
// wrapper.
ExportResult HTTPLogExporter::forceFlush(std::optional<double>) { return ExportResult::success; }

} // namespace otlp

TelemetryQuitSafeExporter::TelemetryQuitSafeExporter(std::unique_ptr<otlp::LogRecordExporter> inner,
                                                     std::shared_ptr<TelemetryEgressHTTPClient> client)
    : inner_(std::move(inner)), client_(std::move(client)) {}

otlp::ExportResult TelemetryQuitSafeExporter::exportRecords(std::span<const otlp::LogRecord> records,
                                                            std::optional<double> timeout) {
    return inner_->exportRecords(records, timeout);
}

// Flushes first, because HTTPLogExporter refuses records once shut down.
void TelemetryQuitSafeExporter::shutdown(std::optional<double> timeout) {
    (void)flushNow(timeout);
    inner_->shutdown(timeout);
}

otlp::ExportResult TelemetryQuitSafeExporter::forceFlush(std::optional<double> timeout) { return flushNow(timeout); }

otlp::ExportResult TelemetryQuitSafeExporter::flushNow(std::optional<double> timeout) {
    using Clock = std::chrono::steady_clock;
    // One deadline spans both steps: with the default 2 s, an inner flush taking 0.5 s leaves
    // about 1.5 s for the sends.
    const auto deadline = Clock::now() + telemetrySeconds(timeout.value_or(2.0));
    auto left = [&deadline] { return std::max(Clock::duration::zero(), deadline - Clock::now()); };
    const auto flushed =
        inner_->forceFlush(std::chrono::duration<double>(left()).count());
    // Comes after the inner flush so that requests it starts are waited for too; running out of
    // time overrides the inner result with failure.
    const bool finished = client_->waitForSendsInFlight(std::chrono::duration_cast<std::chrono::nanoseconds>(left()));
    return finished ? flushed : otlp::ExportResult::failure;
}

} // namespace velmora
