#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryService.hpp"
#include "app/diagnostics/TelemetryServiceExporter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/telemetry/LogRecordExporter.hpp"
#include "tests/support/LoopbackLogsCollector.hpp"

#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(TelemetryCollectorEndpointTest, OnlyAnHTTPSLogsURLIsACollector) {
    struct Case {
        std::optional<DefaultsValue> stored;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {DefaultsValue(std::string("https://collector.example/v1/logs")), "https://collector.example/v1/logs"},
        {DefaultsValue(std::string("https://collector.example:4318/v1/logs")), "https://collector.example:4318/v1/logs"},
        {DefaultsValue(std::string("http://collector.example/v1/logs")), std::nullopt},
        {DefaultsValue(std::string("https://collector.example/v1/traces")), std::nullopt},
        {DefaultsValue(std::string("https:///v1/logs")), std::nullopt},
        {DefaultsValue(std::string("https://user:token@collector.example/v1/logs")), std::nullopt},
        {DefaultsValue(std::string("https://collector.example/v1/logs?key=1")), std::nullopt},
        {DefaultsValue(std::string("")), std::nullopt},
        {DefaultsValue(std::int64_t{7}), std::nullopt},
    };
    for (const Case& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (c.stored) defaults->set(std::string(TelemetryServiceKeys::collectorEndpoint), *c.stored);
        EXPECT_EQ(telemetryCollectorEndpoint(*defaults), c.expected) << c.expected.value_or("(refused)");
    }
}

// This build sets no collector: the factory then builds nothing, and the service sends nothing.
TEST(TelemetryCollectorEndpointTest, TheFactoryBuildsAnExporterOnlyForAConfiguredCollector) {
    auto defaults = UserDefaults::makeInMemory();
    NetworkEgress egress(1);
    auto factory = productionTelemetryExporterFactory(*defaults, egress);
    EXPECT_EQ(factory(), nullptr);
    defaults->set(std::string(TelemetryServiceKeys::collectorEndpoint), std::string("https://collector.example/v1/logs"));
    EXPECT_NE(factory(), nullptr);
}

struct EndToEnd {
    EndToEnd() {
        defaults->set(std::string(TelemetryConsentKeys::usageConsentScope), std::int64_t{2});
        defaults->set(std::string(TelemetryConsentKeys::usageConsent), true);
    }
    TelemetryService::MakeExporter makeExporter() {
        return [this] {
            auto execute = telemetryEgressExecute(egress, [this](const std::string& host) {
                std::lock_guard lock(mutex);
                resolved.push_back(host);
                return addresses;
            });
            return makeProductionTelemetryExporter("https://collector.example/v1/logs", *defaults, std::move(execute));
        };
    }

    testing::LoopbackLogsCollector collector;
    NetworkEgress egress{2, NetworkEgress::TestLoopbackRoute{collector.port()}};
    ManualExecutor executor;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::mutex mutex;
    std::vector<std::string> resolved;
    std::vector<std::string> addresses{"127.0.0.1"};
};

// The service through the production exporter and the real egress: the quit flush delivers one
// export that the collector decodes; the host was resolved for pinning; the resource rides only on
// "active_day".
TEST(TelemetryServiceEndToEndTest, TheQuitFlushDeliversOneDecodableExport) {
    EndToEnd e;
    TelemetryService service(*e.defaults, {}, {"0.1.0", "7"}, e.makeExporter(), e.executor);
    service.start();
    service.record(TelemetryEvent::popupOpened);
    service.record(TelemetryMeasurement::popupSearch(300ms));
    service.flushForTermination();

    const auto bodies = e.collector.bodies();
    ASSERT_EQ(bodies.size(), 1u) << "the flush waited for the send";
    EXPECT_EQ(e.resolved, std::vector<std::string>{"collector.example"});
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest request;
    ASSERT_TRUE(request.ParseFromString(bodies[0]));
    std::vector<std::string> seen;
    int attributedResources = 0;
    for (const auto& resourceLogs : request.resource_logs()) {
        if (resourceLogs.resource().attributes_size() > 0) ++attributedResources;
        for (const auto& scopeLogs : resourceLogs.scope_logs()) {
            EXPECT_EQ(scopeLogs.scope().name(), "velmora");
            for (const auto& record : scopeLogs.log_records()) {
                std::string text = record.body().string_value();
                for (const auto& attribute : record.attributes()) text += "=" + attribute.value().string_value();
                seen.push_back(text);
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"active_day", "popup_opened", "popup_search_time=250_500ms"}));
    EXPECT_EQ(attributedResources, 1);
    EXPECT_EQ(request.resource_logs(0).resource().attributes(0).value().string_value(), "0.1.0");
}

// Consent withdrawn after the batch was handed over: the request is never made. A host that does
// not resolve sends nothing either.
TEST(TelemetryServiceEndToEndTest, NothingLeavesWithoutConsentOrAnAddress) {
    {
        EndToEnd e;
        auto exporter = e.makeExporter()();
        otlp::LogRecord record;
        record.body = "popup_opened";
        const std::vector<otlp::LogRecord> records{record};
        e.defaults->set(std::string(TelemetryConsentKeys::usageConsent), false);
        (void)exporter->exportRecords(records, 10.0);
        EXPECT_EQ(exporter->forceFlush(5.0), otlp::ExportResult::success);
        EXPECT_TRUE(e.collector.bodies().empty());
        EXPECT_TRUE(e.resolved.empty()) << "consent is checked before the host is looked up";
    }
    {
        EndToEnd e;
        e.addresses.clear();
        TelemetryService service(*e.defaults, {}, {"0.1.0", "7"}, e.makeExporter(), e.executor);
        service.record(TelemetryEvent::popupOpened);
        service.flushForTermination();
        EXPECT_EQ(e.resolved.size(), 1u);
        EXPECT_TRUE(e.collector.bodies().empty());
    }
}

} // namespace
} // namespace velmora
