/*
 * Sends log records through the real egress and a background queue to a collector on the loopback
 * interface. The exporter encodes and queues, the queue runs the send, and the flush blocks the
 * test until the client's count of sends has dropped. The consent flag is then turned off and the
 * same export repeated, to show that the request is held back at send time.
 */
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/telemetry/LogRecordExporter.hpp"
#include "platform/telemetry/TelemetryEgressHTTPClient.hpp"
#include "tests/support/LoopbackLogsCollector.hpp"

#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// Through the real egress: the collector decodes one export of the records with the same messages,
// and the quit flush waits until it has arrived; with consent off nothing arrives.
TEST(LoopbackCollectorTest, TheCollectorDecodesOneExportAndNothingLeavesWithoutConsent) {
    testing::LoopbackLogsCollector collector;
    // The route needs the collector's port, so the collector is created first. Requests still name
    // the https address, and the route leads them to the local port.
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{collector.port()});
    SerialQueue background("telemetry-send-test");
    // Shared and atomic because the client's callback keeps its own hold on the flag and may read
    // it from the queue while the test changes it.
    auto consent = std::make_shared<std::atomic<bool>>(true);
    auto client = std::make_shared<TelemetryEgressHTTPClient>([consent] { return consent->load(); },
                                                              egress.execute(NetworkEgress::Surface::usageTelemetry),
                                                              background);
    // The wrapper and the inner exporter must share one client: the flush waits on that client's
    // count, and a second client would report no sends while the first was still busy.
    TelemetryQuitSafeExporter exporter(
        std::make_unique<otlp::HTTPLogExporter>("https://telemetry.example/v1/logs", otlp::InstrumentationScope{"velmora"},
                                                client),
        client);

    otlp::LogRecord record;
    record.body = "popup_search_time";
    record.timeUnixNano = record.observedTimeUnixNano = 1'766'000'000'000'000'000ull;
    record.attributes = {{"bucket", "250_500ms"}};
    const std::vector<otlp::LogRecord> records = {record};
    ASSERT_EQ(exporter.exportRecords(records, 10.0), otlp::ExportResult::success);
    EXPECT_EQ(exporter.forceFlush(10.0), otlp::ExportResult::success);

    // No polling is needed, because the successful flush means the send has ended.
    auto received = collector.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].contentType, "application/x-protobuf");
    EXPECT_FALSE(received[0].hasContentEncoding);
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest decoded;
    ASSERT_TRUE(decoded.ParseFromString(received[0].body));
    ASSERT_EQ(decoded.resource_logs_size(), 1);
    const auto& logRecord = decoded.resource_logs(0).scope_logs(0).log_records(0);
    EXPECT_EQ(logRecord.body().string_value(), "popup_search_time");
    // The record sets no severity, so INFO is what the encoder writes by default.
    EXPECT_EQ(logRecord.severity_number(), opentelemetry::proto::logs::v1::SEVERITY_NUMBER_INFO);
    ASSERT_EQ(logRecord.attributes_size(), 1);
    EXPECT_EQ(logRecord.attributes(0).value().string_value(), "250_500ms");

    consent->store(false);
    // Export still reports success without consent, since it reports the handover and not the
    // delivery.
    ASSERT_EQ(exporter.exportRecords(records, 10.0), otlp::ExportResult::success);
    EXPECT_EQ(exporter.forceFlush(10.0), otlp::ExportResult::success);
    EXPECT_EQ(collector.received().size(), 1u) << "nothing leaves once consent is off";
    // Stops the queue while the client, the egress and the collector it uses are still alive.
    background.shutdown();
}

} // namespace
} // namespace velmora
