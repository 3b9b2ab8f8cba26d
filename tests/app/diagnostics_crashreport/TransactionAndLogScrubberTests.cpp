/*
 * Runs hand-built transactions, spans and log records through the crash report scrubbers and the
 * log filter, and compares what comes out with what may leave. Small builders make the inputs;
 * those for transactions and spans always set tags, so that a test can see them removed. An unset
 * result means the whole item was dropped, so each test settles that question before it reads any
 * field. The tests share no state and can run in any order.
 */
#include "app/diagnostics/CrashReportScrubber.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Tags are always set, but contexts stay unset when the trace is empty. A test that reads the
// trace context back must therefore pass a trace with at least one entry.
CrashReporterEvent transactionNamed(std::optional<std::string> name, CrashReporterObject trace = {}) {
    CrashReporterEvent event;
    event.type = "transaction";
    event.transaction = std::move(name);
    event.tags = std::map<std::string, std::string>{{"t", "v"}};
    if (!trace.empty()) event.contexts = CrashReportContexts{{"trace", std::move(trace)}};
    return event;
}

// Names must match exactly: "clipboardSync" passes, "ClipboardSync" does not, and an event with no
// name is dropped as well.
TEST(TransactionScrubber, OnlyTracedSurfacesAndAccountFlowsPassAndLoseTheirTags) {
    const struct {
        std::optional<std::string> name;
        bool passes;
    } cases[] = {
        {"clipboardSync", true},   {"accountIdentity", true}, {"usageTelemetry", true},
        {"account.sign_in", true}, {"account.unlock", true},  {"linkPreview", false},
        {"feedback", false},       {"ClipboardSync", false},  {"anything", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto scrubbed = TransactionScrubber::scrub(transactionNamed(c.name));
        EXPECT_EQ(scrubbed.has_value(), c.passes) << c.name.value_or("<none>");
        // A dropped event has nothing to look into. On a kept one the tags must be unset
        // altogether, since even an empty map would make this optional true.
        if (scrubbed) {
            EXPECT_FALSE(scrubbed->tags);
        }
    }
}

// The transaction name decides which trace entries survive. "clipboardSync" keeps three of its
// four request entries and loses url.full, while "account.sign_in" keeps account.outcome and loses
// account.stage. A data entry that is not a map, or has nothing acceptable left, goes as a whole
// instead of staying behind empty. The operation "account.auth" stays on an account flow and is
// removed from a request.
TEST(TransactionScrubber, TraceDataAndOperationFollowTheKind) {
    const std::string traceID(32, 'a');
    const struct {
        const char* name;
        const char* transaction;
        CrashReporterObject trace;
        // The complete trace context after scrubbing, compared as one object, so a leftover entry
        // fails the case just as a missing one does.
        CrashReporterObject expected;
    } cases[] = {
        {"request data", "clipboardSync",
         {{"trace_id", traceID},
          {"data", CrashReporterObject{{"http.request.method", "GET"}, {"server.address", "sync.velmora.example"},
                                       {"http.response.status_code", 200}, {"url.full", "https://x"}}}},
         {{"trace_id", traceID},
          {"data", CrashReporterObject{{"http.request.method", "GET"}, {"server.address", "sync.velmora.example"},
                                       {"http.response.status_code", 200}}}}},
        {"flow data", "account.sign_in",
         {{"trace_id", traceID}, {"data", CrashReporterObject{{"account.outcome", "ok"}, {"account.stage", "bootstrap"}}}},
         {{"trace_id", traceID}, {"data", CrashReporterObject{{"account.outcome", "ok"}}}}},
        {"flow outcome that names none", "account.unlock",
         {{"trace_id", traceID}, {"data", CrashReporterObject{{"account.outcome", "maybe"}}}},
         {{"trace_id", traceID}}},
        {"data that is not a map", "clipboardSync", {{"trace_id", traceID}, {"data", "x"}}, {{"trace_id", traceID}}},
        {"request with the flow operation", "clipboardSync", {{"trace_id", traceID}, {"op", "account.auth"}},
         {{"trace_id", traceID}}},
        {"flow with its operation", "account.unlock", {{"trace_id", traceID}, {"op", "account.auth"}, {"status", "ok"}},
         {{"trace_id", traceID}, {"op", "account.auth"}, {"status", "ok"}}},
        // Emptied by the data and operation steps, the trace context is still written back.
        {"only a wrong operation and data", "clipboardSync",
         {{"op", "account.auth"}, {"data", CrashReporterObject{{"x", 1}}}}, {}},
    };
    for (const auto& c : cases) {
        const auto scrubbed = TransactionScrubber::scrub(transactionNamed(c.transaction, c.trace));
        ASSERT_TRUE(scrubbed) << c.name;
        ASSERT_TRUE(scrubbed->contexts) << c.name;
        // This tells an empty trace context, which the last case expects, from an absent one, and
        // it keeps at() below from throwing.
        ASSERT_TRUE(scrubbed->contexts->contains("trace")) << c.name;
        EXPECT_EQ(scrubbed->contexts->at("trace"), c.expected) << c.name;
    }
}

// The identifiers have the usual lengths of 32 characters for a trace and 16 for a span. The tag
// is there to be removed.
CrashReporterSpan spanWith(std::string op, std::optional<std::string> description, CrashReporterObject data) {
    CrashReporterSpan span;
    span.traceID = std::string(32, 'a');
    span.spanID = std::string(16, 'b');
    span.op = std::move(op);
    span.description = std::move(description);
    span.data = std::move(data);
    span.tags = {{"k", "v"}};
    return span;
}

// A request span loses its description, which here holds a URL with a query. A stage span keeps
// its description only when that is an exact stage name, so "Bootstrap" drops the span. Its
// account.stage entry must also agree with the description: "kdf_unwrap" beside "bootstrap" is
// removed, yet the span and its outcome stay.
TEST(RequestSpanScrubber, SpansAreKeptByOperationAndStage) {
    const struct {
        const char* name;
        CrashReporterSpan span;
        std::optional<CrashReporterObject> data;  // nullopt: dropped
        std::optional<std::string> description;
    } cases[] = {
        {"request", spanWith("http.client", "GET https://h/p?q", {{"http.request.method", "GET"}, {"x", 1}}),
         CrashReporterObject{{"http.request.method", "GET"}}, std::nullopt},
        {"stage", spanWith("account.stage", "bootstrap", {{"account.stage", "bootstrap"}, {"account.outcome", "failed"}, {"x", 1}}),
         CrashReporterObject{{"account.stage", "bootstrap"}, {"account.outcome", "failed"}}, "bootstrap"},
        {"stage entry differs from the description", spanWith("account.stage", "bootstrap", {{"account.stage", "kdf_unwrap"}, {"account.outcome", "ok"}}),
         CrashReporterObject{{"account.outcome", "ok"}}, "bootstrap"},
        {"stage in another letter case", spanWith("account.stage", "Bootstrap", {}), std::nullopt, std::nullopt},
        {"stage without a description", spanWith("account.stage", std::nullopt, {}), std::nullopt, std::nullopt},
        {"other operation", spanWith("db.query", "SELECT", {}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto scrubbed = RequestSpanScrubber::scrub(c.span);
        // This has to stop the test on a mismatch, because the lines below read both optionals.
        // When both are unset the case is finished.
        ASSERT_EQ(scrubbed.has_value(), c.data.has_value()) << c.name;
        if (!scrubbed) continue;
        EXPECT_EQ(scrubbed->data, *c.data) << c.name;
        EXPECT_EQ(scrubbed->description, c.description) << c.name;
        // Span tags are a plain map, so removal shows as emptiness here and not as an unset
        // optional.
        EXPECT_TRUE(scrubbed->tags.empty()) << c.name;
    }
}

// The trace and span identifiers set here stand for the reporter's own. Their digits differ from
// the request trace used below, so a test can tell which of the two a record ended up with.
CrashReporterLogRecord recordWith(std::map<std::string, CrashReporterLogAttribute, std::less<>> attributes) {
    CrashReporterLogRecord record;
    record.body = std::string(TelemetryLog::answeredWithErrorBody);
    record.level = CrashReporterLogLevel::error;
    record.attributes = std::move(attributes);
    record.traceID = std::string(32, '1');
    record.spanID = std::string(16, '2');
    return record;
}

TEST(TelemetryLogFilter, OnlyTheProgramsRecordsPassTiedToTheirRequestsTrace) {
    EXPECT_FALSE(TelemetryLogFilter::filter(recordWith({})));
    // A known attribute such as the surface does not replace the marker; without velmora.log the
    // record is dropped.
    EXPECT_FALSE(TelemetryLogFilter::filter(recordWith({{"surface", std::string("clipboardSync")}})));
    // Only the presence of the marker counts.
    EXPECT_TRUE(TelemetryLogFilter::filter(recordWith({{"velmora.log", false}})));

    const std::string traceID(32, 'c');
    // Six attributes go in and five come out, user.id being the one left out.
    const auto filtered = TelemetryLogFilter::filter(
        recordWith({{"velmora.log", true}, {"request.trace_id", traceID}, {"http.response.status_code", std::int64_t{404}},
                    {"surface", std::string("clipboardSync")}, {"user.id", std::string("42")},
                    {std::string(CrashReporterIdentity::sdkNameAttribute), std::string(CrashReporterIdentity::name)}}));
    ASSERT_TRUE(filtered);
    EXPECT_EQ(filtered->attributes.size(), 5u);
    EXPECT_FALSE(filtered->attributes.contains("user.id"));
    EXPECT_EQ(filtered->traceID, traceID);
    // A span identifier has meaning only inside its own trace, so once the record takes over the
    // request's trace the reporter's span must go.
    EXPECT_FALSE(filtered->spanID);

    // A 31-character trace identifier stays as an attribute; the record keeps the reporter's ids.
    const auto shortTrace = TelemetryLogFilter::filter(recordWith({{"velmora.log", true}, {"request.trace_id", std::string(31, 'c')}}));
    ASSERT_TRUE(shortTrace);
    EXPECT_TRUE(shortTrace->attributes.contains("request.trace_id"));
    EXPECT_EQ(shortTrace->traceID, std::string(32, '1'));
    EXPECT_EQ(shortTrace->spanID, std::string(16, '2'));
}

} // namespace
} // namespace velmora
