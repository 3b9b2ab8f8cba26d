/*
 * Exercises the log exporters against an in-memory collector, with background work run when the
 * test says so. An export encodes the records and hands a POST to the client, which counts it as
 * in flight. Running the executor then carries the request to the collector, which stores it for
 * the assertions. The wrapper tests put a call-logging exporter inside the quit-safe one to show
 * the order of calls and how a pending send changes the flush result. Because nothing moves until
 * the executor is run, the state between handover and delivery can be checked without a race.
 */
#include "platform/telemetry/LogRecordExporter.hpp"

#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/telemetry/TelemetryEgressHTTPClient.hpp"

#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using otlp::ExportResult;

// Held by shared pointer, so the client's callback and the test see the same list of requests.
struct RecordingCollector {
    std::vector<HTTPRequest> requests;
};

// Both parameters are taken by value because this is a coroutine: its frame then owns them,
// however late the task is run.
Task<HTTPExchange> recordingAnswer(std::shared_ptr<RecordingCollector> collector, HTTPRequest request) {
    collector->requests.push_back(std::move(request));
    HTTPExchange exchange;
    exchange.response.statusCode = 200;
    co_return exchange;
}

std::shared_ptr<TelemetryEgressHTTPClient> clientFor(std::shared_ptr<RecordingCollector> collector, Executor& background) {
    return std::make_shared<TelemetryEgressHTTPClient>(
        [] { return true; },
        [collector](HTTPRequest request) { return recordingAnswer(collector, std::move(request)); }, background);
}

// The resources differ on purpose, one attribute against none, so the encoder has to open a
// separate resource entry for the second record.
std::vector<otlp::LogRecord> twoRecords() {
    otlp::LogRecord first;
    first.body = "active_day";
    first.resourceAttributes = {{"host.arch", "amd64"}};
    otlp::LogRecord second;
    second.body = "popup_opened";
    return {first, second};
}

TEST(HTTPLogExporterTest, AnExportIsOneCountedPostOfTheEncodedRecordsAndNothingAfterShutdown) {
    ManualExecutor background;
    auto collector = std::make_shared<RecordingCollector>();
    auto client = clientFor(collector, background);
    otlp::HTTPLogExporter exporter("https://collector.example/v1/logs", {"velmora"}, client);

    const auto records = twoRecords();
    // Success here means that the records were encoded and handed over; the collector has seen
    // nothing until the executor runs.
    EXPECT_EQ(exporter.exportRecords(records, 10.0), ExportResult::success);
    EXPECT_EQ(client->sendsInFlight(), 1u) << "export does not wait for the network";
    background.runUntilIdle();
    ASSERT_EQ(collector->requests.size(), 1u);
    const HTTPRequest& request = collector->requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://collector.example/v1/logs");
    EXPECT_EQ(request.timeout, std::chrono::seconds(10));
    EXPECT_EQ(request.headers, (std::vector<HTTPHeaderField>{{"Content-Type", "application/x-protobuf"}}));
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest decoded;
    ASSERT_TRUE(decoded.ParseFromString(request.body));
    // Two records with unequal resources give two entries, in the order of the input.
    ASSERT_EQ(decoded.resource_logs_size(), 2);
    EXPECT_EQ(decoded.resource_logs(0).scope_logs(0).scope().name(), "velmora");
    EXPECT_EQ(decoded.resource_logs(0).scope_logs(0).log_records(0).body().string_value(), "active_day");
    EXPECT_EQ(decoded.resource_logs(1).scope_logs(0).log_records(0).body().string_value(), "popup_opened");

    exporter.shutdown(std::nullopt);
    EXPECT_EQ(exporter.exportRecords(records, 10.0), ExportResult::failure);
    // A send queued by the refused export would run now, so an unchanged count of one shows that
    // nothing was handed over.
    background.runUntilIdle();
    EXPECT_EQ(collector->requests.size(), 1u);
}

// Writes each call as text into a vector owned by the test. The vector is held by reference, so it
// must be declared before the exporter that writes to it.
class FakeInnerExporter final : public otlp::LogRecordExporter {
public:
    explicit FakeInnerExporter(std::vector<std::string>& calls, ExportResult flushResult)
        : calls_(calls), flushResult_(flushResult) {}
    ExportResult exportRecords(std::span<const otlp::LogRecord> records, std::optional<double> timeout) override {
        // std::to_string prints six decimals, so two records with a timeout of 10.0 give "export 2
        // 10.000000"; a missing timeout would show as -1.000000.
        calls_.push_back("export " + std::to_string(records.size()) + " " + std::to_string(timeout.value_or(-1)));
        return ExportResult::success;
    }
    void shutdown(std::optional<double>) override { calls_.push_back("shutdown"); }
    ExportResult forceFlush(std::optional<double> timeout) override {
        // Plain "flush" is logged when a timeout of at most 2.0 seconds arrives. No timeout, or
        // one of 2.5, gives the other text, so a wrapper that passes on an unbounded wait fails
        // the comparison.
        calls_.push_back(timeout && *timeout <= 2.0 ? "flush" : "flush without a deadline");
        return flushResult_;
    }

private:
    std::vector<std::string>& calls_;
    ExportResult flushResult_;
};

// A row expects success when the inner flush succeeds and no send is pending. The inner result
// alone is not enough, since an accepted record may still be waiting to go out.
TEST(TelemetryQuitSafeExporterTest, AFlushReportsFailureWhileASendIsStillInFlight) {
    struct Case {
        bool sendPending;
        ExportResult innerFlush;
        std::optional<double> timeout;
        ExportResult expected;
    };
    // The row with 0.01 seconds really waits, but nobody runs the executor meanwhile, so the send
    // is still pending at the deadline. The last row passes no timeout and still expects "flush",
    // so the wrapper has to supply a bound itself.
    const Case cases[] = {
        {false, ExportResult::success, 0.0, ExportResult::success},
        {false, ExportResult::failure, 0.0, ExportResult::failure},
        {true, ExportResult::success, 0.0, ExportResult::failure},
        {true, ExportResult::success, 0.01, ExportResult::failure},
        {false, ExportResult::success, std::nullopt, ExportResult::success},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ManualExecutor background;
        auto collector = std::make_shared<RecordingCollector>();
        auto client = clientFor(collector, background);
        std::vector<std::string> calls;
        TelemetryQuitSafeExporter exporter(std::make_unique<FakeInnerExporter>(calls, c.innerFlush), client);
        // The form of send that takes a completion is the counted one; a null completion is
        // allowed and the send still counts.
        if (c.sendPending) client->send(otlp::logsExportRequest("https://collector.example/v1/logs", "b"), nullptr);
        EXPECT_EQ(exporter.forceFlush(c.timeout), c.expected) << "case " << i;
        // The inner exporter is flushed exactly once, also when a pending send makes the overall
        // result a failure.
        EXPECT_EQ(calls, (std::vector<std::string>{"flush"})) << "case " << i;
        background.runUntilIdle();
        // Once the send has finished the flush gives the inner exporter's result.
        EXPECT_EQ(exporter.forceFlush(0.0), c.innerFlush) << "case " << i;
    }
}

TEST(TelemetryQuitSafeExporterTest, ExportPassesThroughAndShutdownFlushesFirst) {
    ManualExecutor background;
    auto collector = std::make_shared<RecordingCollector>();
    std::vector<std::string> calls;
    TelemetryQuitSafeExporter exporter(std::make_unique<FakeInnerExporter>(calls, ExportResult::success),
                                       clientFor(collector, background));
    const auto records = twoRecords();
    EXPECT_EQ(exporter.exportRecords(records, 10.0), ExportResult::success);
    exporter.shutdown(1.0);
    // Shutdown with 1.0 second flushes the inner exporter before closing it; the reverse order
    // would ask a closed exporter to flush.
    EXPECT_EQ(calls, (std::vector<std::string>{"export 2 10.000000", "flush", "shutdown"}));
}

} // namespace
} // namespace velmora
