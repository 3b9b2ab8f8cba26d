#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/CrashReportTraceSink.hpp"
#include "core/account/identity/CrashReportAccountAuthTracer.hpp"
#include "platform/crashreport/CrashReporterTraceRules.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace velmora {
namespace {

struct DeliveredItems {
    std::vector<CrashReporterEvent> events;
    std::vector<CrashReporterLogRecord> logs;
};

std::shared_ptr<CrashReportTraceSink> sinkInto(DeliveredItems& items, std::function<bool()> mayDeliver,
                                               std::shared_ptr<const Clock> clock = nullptr) {
    const auto configuration = CrashReportingOptions::make("https://k@relay.example/1",
                                                           CrashReportingOptions::Mode::automatic, "/tmp/unused",
                                                           std::move(mayDeliver));
    return std::make_shared<CrashReportTraceSink>(
        configuration, [&items](CrashReporterEvent event) { items.events.push_back(std::move(event)); },
        [&items](CrashReporterLogRecord record) { items.logs.push_back(std::move(record)); }, std::move(clock));
}

TEST(CrashReportTraceSink, ASignInTracedIntoItArrivesAsOneTransactionEventWithItsStageSpans) {
    DeliveredItems items;
    auto tracer = CrashReportAccountAuthTracer::make([] { return true; }, sinkInto(items, [] { return true; }));
    auto flow = tracer->startFlow(AccountAuthFlow::signIn);
    ASSERT_TRUE(flow);
    flow->startStage(AccountAuthStage::authSRP)->finish(AccountAuthOutcome::ok);
    flow->startStage(AccountAuthStage::bootstrap)->finish(AccountAuthOutcome::failed);
    flow->finish(AccountAuthOutcome::failed);

    ASSERT_EQ(items.events.size(), 1u);
    const CrashReporterEvent& event = items.events[0];
    EXPECT_EQ(event.type, "transaction");
    EXPECT_EQ(event.transaction, "account.sign_in");
    ASSERT_TRUE(event.startTimestamp && event.timestamp);
    ASSERT_TRUE(event.contexts && event.contexts->contains("trace"));
    const CrashReporterObject& trace = event.contexts->at("trace");
    EXPECT_EQ(trace.at("op"), CrashReporterValue("account.auth"));
    EXPECT_EQ(trace.at("status"), CrashReporterValue("aborted"));
    EXPECT_EQ(trace.at("data"), CrashReporterValue(CrashReporterObject{{"account.outcome", "failed"}}));
    const std::string traceID = *trace.at("trace_id").getIf<std::string>();
    const std::string spanID = *trace.at("span_id").getIf<std::string>();

    ASSERT_TRUE(event.spans);
    ASSERT_EQ(event.spans->size(), 2u);
    const struct {
        const char* stage;
        const char* outcome;
        const char* status;
    } expected[] = {{"auth_srp", "ok", "ok"}, {"bootstrap", "failed", "aborted"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const CrashReporterSpan& span = (*event.spans)[i];
        EXPECT_EQ(span.traceID, traceID);
        EXPECT_EQ(span.parentSpanID, spanID);
        EXPECT_EQ(span.op, "account.stage");
        EXPECT_EQ(span.description, expected[i].stage);
        EXPECT_EQ(span.status, expected[i].status);
        EXPECT_EQ(span.data, (CrashReporterObject{{"account.stage", expected[i].stage},
                                                  {"account.outcome", expected[i].outcome}}));
        EXPECT_TRUE(span.timestamp);
    }
    EXPECT_TRUE(items.logs.empty());
}

TEST(CrashReportTraceSink, AFailedRequestRecordArrivesAtErrorLevelTiedToItsTrace) {
    DeliveredItems items;
    auto clock = std::make_shared<ManualClock>();
    auto sink = sinkInto(items, [] { return true; }, clock);
    const std::string traceID = "0123456789abcdef0123456789abcdef";
    const auto record = TelemetryLog::requestFailed(NetworkEgress::Surface::accountIdentity, 503, traceID);
    sink->writeLog(record.body, record.attributes);

    ASSERT_EQ(items.logs.size(), 1u);
    const CrashReporterLogRecord& sent = items.logs[0];
    EXPECT_EQ(sent.body, "Request answered with an error");
    EXPECT_EQ(sent.level, CrashReporterLogLevel::error);
    EXPECT_EQ(sent.attributes, record.attributes);
    EXPECT_EQ(sent.traceID, traceID);
    EXPECT_EQ(sent.spanID, std::nullopt);
    EXPECT_EQ(sent.timestamp, Date::fromTimePoint(clock->wallNow()));
}

TEST(CrashReportTraceSink, NothingIsDeliveredWhileTheHooksRefuseOrWithoutHooks) {
    DeliveredItems items;
    std::atomic<bool> consent = false;
    auto refusing = sinkInto(items, [&consent] { return consent.load(); });
    FinishedTransaction transaction;
    transaction.transaction.name = "clipboardSync";
    transaction.transaction.traceID = std::string(32, 'a');
    transaction.transaction.spanID = std::string(16, 'b');
    transaction.transaction.fields.operation = "http.client";
    transaction.transaction.status = "ok";
    const auto record = TelemetryLog::requestFailed(NetworkEgress::Surface::clipboardSync, std::nullopt,
                                                    std::string(32, 'a'));
    refusing->recordTransaction(transaction);
    refusing->writeLog(record.body, record.attributes);
    EXPECT_TRUE(items.events.empty());
    EXPECT_TRUE(items.logs.empty());

    consent = true;
    refusing->recordTransaction(transaction);
    refusing->writeLog(record.body, record.attributes);
    EXPECT_EQ(items.events.size(), 1u);
    EXPECT_EQ(items.logs.size(), 1u);

    // A configuration without hooks lets nothing through.
    CrashReportTraceSink hookless(
        CrashReporterConfiguration{}, [&items](CrashReporterEvent event) { items.events.push_back(std::move(event)); },
        [&items](CrashReporterLogRecord r) { items.logs.push_back(std::move(r)); });
    hookless.recordTransaction(transaction);
    hookless.writeLog(record.body, record.attributes);
    EXPECT_EQ(items.events.size(), 1u);
    EXPECT_EQ(items.logs.size(), 1u);
}

} // namespace
} // namespace velmora
