// Clip text, a secret, a search query, an e-mail address and a home-folder path planted in
// every field an event, a transaction, a span, a breadcrumb or a log record can carry: none
// of them leaves through the reporter's before-send hooks.
#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/CrashReportScrubber.hpp"
#include "app/diagnostics/CrashReportTraceSink.hpp"
#include "platform/crashreport/CrashReporterJSON.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct PlantedValue {
    std::string kind;
    std::string value;
    // What must not appear in anything sent (for a path, its folder too).
    std::vector<std::string> mustNotLeave;
};

const std::vector<PlantedValue>& plantedValues() {
    static const std::vector<PlantedValue> values{
        {"clip text", "Door code 4471, meet at the harbour at nine", {"Door code 4471", "harbour"}},
        {"secret", "sk_live_4eC39HqLyjWDarjtT1zdp7dc", {"sk_live_4eC39HqLyjWDarjtT1zdp7dc", "4eC39HqLyjWDarjtT1zdp7dc"}},
        {"search query", "cancel my subscription", {"cancel my subscription"}},
        {"e-mail address", "alice.martin@example.com", {"alice.martin@example.com", "alice.martin"}},
        {"home-folder path", "/home/alice/Documents/tax-return-2025.pdf", {"/home/alice", "tax-return-2025"}},
    };
    return values;
}

CrashReporterConfiguration automaticConfiguration() {
    return CrashReportingOptions::make("https://k@relay.example/1", CrashReportingOptions::Mode::automatic,
                                       "/tmp/unused", [] { return true; });
}

CrashReporterStackTrace plainStack() {
    CrashReporterStackTrace trace;
    CrashReporterFrame frame;
    frame.package = "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6";
    frame.filename = "/build/velmora/app/history/ClipboardManager.cpp";
    frame.lineNumber = 120;
    frame.instructionAddress = 0x7f0012345678;
    frame.imageAddress = 0x7f0012300000;
    trace.frames.push_back(frame);
    trace.registers = std::map<std::string, std::uint64_t>{{"rip", 0x7f0012345678}};
    return trace;
}

// A fatal crash event as the one-off report makes it, with one thread and a matching count,
// so that every stack field is kept and reaches the wire.
CrashReporterEvent baseCrashEvent() {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    event.timestamp = Date(800000000);
    event.release = "velmora@0.1.0";
    event.environment = "production";
    event.extra = CrashReporterObject{{"velmora.metrickit.threads", 1}};
    event.contexts = std::map<std::string, CrashReporterObject>{
        {"app", {{"app_version", "0.1.0"}, {"app_build", "4f2a9c0d1e3b"}}},
        {"device", {{"arch", "x86_64"}}},
        {"os", {{"name", "Linux"}, {"version", "12"}, {"build", "6.1.0-13-amd64"}}},
        {"trace", {{"trace_id", std::string(32, 'a')}, {"span_id", std::string(16, 'b')}}},
    };
    event.tags = std::map<std::string, std::string>{{"crash.app_version", "0.1.0"}, {"crash.exception_type", "none"},
                                                    {"crash.exception_code", "none"}, {"crash.signal", "11"},
                                                    {"crash.call_stack_truncated", "no"}};
    CrashReporterException exception;
    exception.type = "MetricKitCrash";
    exception.mechanism = CrashReporterMechanism{"metrickit", std::nullopt, std::nullopt};
    exception.stacktrace = plainStack();
    exception.threadID = 0;
    event.exceptions = std::vector<CrashReporterException>{exception};
    event.threads = std::vector<CrashReporterThread>{{0, true, plainStack()}};
    event.stacktrace = plainStack();
    event.debugImages = std::vector<CrashReporterDebugImage>{
        {"elf", "3f9a2c41d0e8b7a61234567890abcdef01234567", "/usr/lib/velmora/velmora", 0x55aa00000000}};
    return event;
}

CrashReporterBreadcrumb breadcrumbWith(const std::string& value) {
    return {value, value, value, CrashReporterLevel::info, Date(1), CrashReporterObject{{value, value}}};
}

using EventPlant = std::function<void(CrashReporterEvent&, const std::string&)>;

CrashReporterFrame& firstFrame(CrashReporterEvent& event) { return event.exceptions->front().stacktrace->frames.front(); }
CrashReporterFrame& threadFrame(CrashReporterEvent& event) { return event.threads->front().stacktrace->frames.front(); }

const std::vector<std::pair<std::string, EventPlant>>& crashEventFields() {
    static const std::vector<std::pair<std::string, EventPlant>> fields{
        {"type", [](auto& e, const auto& v) { e.type = v; }},
        {"message", [](auto& e, const auto& v) { e.message = v; }},
        {"user", [](auto& e, const auto& v) { e.user = CrashReporterObject{{"email", v}, {"username", v}, {v, v}}; }},
        {"request", [](auto& e, const auto& v) {
             e.request = CrashReporterObject{{"url", "https://x.example/?q=" + v}, {"query_string", v},
                                             {"headers", CrashReporterObject{{"Authorization", v}}}, {"data", v}};
         }},
        {"breadcrumbs", [](auto& e, const auto& v) { e.breadcrumbs = std::vector{breadcrumbWith(v)}; }},
        {"extra", [](auto& e, const auto& v) { (*e.extra)[v] = v; (*e.extra)["note"] = v; }},
        {"server_name", [](auto& e, const auto& v) { e.serverName = v; }},
        {"release", [](auto& e, const auto& v) { e.release = v; }},
        {"environment", [](auto& e, const auto& v) { e.environment = v; }},
        {"contexts.app.app_version", [](auto& e, const auto& v) { (*e.contexts)["app"]["app_version"] = v; }},
        {"contexts.app.app_build", [](auto& e, const auto& v) { (*e.contexts)["app"]["app_build"] = v; }},
        {"contexts.app.unlisted", [](auto& e, const auto& v) { (*e.contexts)["app"]["app_name"] = v; }},
        {"contexts.device.arch", [](auto& e, const auto& v) { (*e.contexts)["device"]["arch"] = v; }},
        {"contexts.os.name", [](auto& e, const auto& v) { (*e.contexts)["os"]["name"] = v; }},
        {"contexts.os.version", [](auto& e, const auto& v) { (*e.contexts)["os"]["version"] = v; }},
        {"contexts.os.build", [](auto& e, const auto& v) { (*e.contexts)["os"]["build"] = v; }},
        {"contexts.trace.trace_id", [](auto& e, const auto& v) { (*e.contexts)["trace"]["trace_id"] = v; }},
        {"contexts.trace.span_id", [](auto& e, const auto& v) { (*e.contexts)["trace"]["span_id"] = v; }},
        {"contexts.trace.op", [](auto& e, const auto& v) { (*e.contexts)["trace"]["op"] = v; }},
        {"contexts.unlisted", [](auto& e, const auto& v) { (*e.contexts)["culture"]["locale"] = v; (*e.contexts)[v]["k"] = v; }},
        {"tags.crash.app_version", [](auto& e, const auto& v) { (*e.tags)["crash.app_version"] = v; }},
        {"tags.crash.exception_type", [](auto& e, const auto& v) { (*e.tags)["crash.exception_type"] = v; }},
        {"tags.crash.exception_code", [](auto& e, const auto& v) { (*e.tags)["crash.exception_code"] = v; }},
        {"tags.crash.signal", [](auto& e, const auto& v) { (*e.tags)["crash.signal"] = v; }},
        {"tags.crash.call_stack_truncated", [](auto& e, const auto& v) { (*e.tags)["crash.call_stack_truncated"] = v; }},
        {"tags.unlisted", [](auto& e, const auto& v) { (*e.tags)["search"] = v; (*e.tags)[v] = "x"; }},
        {"exception.type", [](auto& e, const auto& v) { e.exceptions->front().type = v; }},
        {"exception.value", [](auto& e, const auto& v) { e.exceptions->front().value = v; }},
        {"exception.mechanism.type", [](auto& e, const auto& v) { e.exceptions->front().mechanism->type = v; }},
        {"exception.mechanism.description", [](auto& e, const auto& v) { e.exceptions->front().mechanism->description = v; }},
        {"exception.mechanism.data", [](auto& e, const auto& v) { e.exceptions->front().mechanism->data = CrashReporterObject{{v, v}}; }},
        {"exception frame.package", [](auto& e, const auto& v) { firstFrame(e).package = v; }},
        {"exception frame.filename", [](auto& e, const auto& v) { firstFrame(e).filename = v; }},
        {"exception frame.vars", [](auto& e, const auto& v) { firstFrame(e).vars = CrashReporterObject{{"text", v}}; }},
        {"exception frame.context_line", [](auto& e, const auto& v) { firstFrame(e).contextLine = v; }},
        {"exception frame.pre_context", [](auto& e, const auto& v) { firstFrame(e).preContext = std::vector{v}; }},
        {"exception frame.post_context", [](auto& e, const auto& v) { firstFrame(e).postContext = std::vector{v}; }},
        {"exception registers", [](auto& e, const auto& v) { (*e.exceptions->front().stacktrace->registers)[v] = 1; }},
        {"thread frame.package", [](auto& e, const auto& v) { threadFrame(e).package = v; }},
        {"thread frame.filename", [](auto& e, const auto& v) { threadFrame(e).filename = v; }},
        {"thread frame.vars", [](auto& e, const auto& v) { threadFrame(e).vars = CrashReporterObject{{v, v}}; }},
        {"thread frame.context_line", [](auto& e, const auto& v) { threadFrame(e).contextLine = v; }},
        {"event frame.filename", [](auto& e, const auto& v) { e.stacktrace->frames.front().filename = v; }},
        {"event frame.pre_context", [](auto& e, const auto& v) { e.stacktrace->frames.front().preContext = std::vector{v}; }},
        {"debug image.type", [](auto& e, const auto& v) { e.debugImages->front().type = v; }},
        {"debug image.debug_id", [](auto& e, const auto& v) { e.debugImages->front().debugID = v; }},
        {"debug image.code_file", [](auto& e, const auto& v) { e.debugImages->front().codeFile = v; }},
        {"transaction", [](auto& e, const auto& v) { e.transaction = v; }},
        {"spans", [](auto& e, const auto& v) {
             CrashReporterSpan span;
             span.traceID = std::string(32, 'a');
             span.spanID = std::string(16, 'b');
             span.op = "http.client";
             span.description = v;
             e.spans = std::vector{span};
         }},
    };
    return fields;
}

std::string sentText(const std::optional<CrashReporterEvent>& event) {
    return event ? CrashReporterJSON::encode(*event) : std::string();
}

void expectNothingPlantedIn(const std::string& sent, const PlantedValue& planted, const std::string& field) {
    for (const auto& fragment : planted.mustNotLeave) {
        EXPECT_EQ(sent.find(fragment), std::string::npos) << planted.kind << " in " << field << " left: " << sent;
    }
}

TEST(CrashReportPlantedData, NothingPlantedInACrashEventLeavesThroughEitherMode) {
    const auto automatic = automaticConfiguration();
    const auto oneOff = CrashReportingOptions::make("https://k@relay.example/1", CrashReportingOptions::Mode::oneOff,
                                                    "/tmp/unused", [] { return false; });
    // The fixture itself is sent, its stacks kept: the fields below are really looked at.
    const auto untouched = automatic.beforeSend(baseCrashEvent());
    ASSERT_TRUE(untouched);
    ASSERT_TRUE(untouched->threads);
    ASSERT_NE(sentText(untouched).find("libQt6Core.so.6"), std::string::npos);

    for (const auto& [field, plant] : crashEventFields()) {
        for (const auto& planted : plantedValues()) {
            CrashReporterEvent event = baseCrashEvent();
            plant(event, planted.value);
            ASSERT_NE(CrashReporterJSON::encode(event).find(planted.value), std::string::npos) << field;
            expectNothingPlantedIn(sentText(automatic.beforeSend(event)), planted, field);
            expectNothingPlantedIn(sentText(oneOff.beforeSend(event)), planted, field);
        }
    }
}

CrashReporterSpan requestSpan() {
    CrashReporterSpan span;
    span.traceID = std::string(32, 'c');
    span.spanID = std::string(16, 'd');
    span.parentSpanID = std::string(16, 'e');
    span.op = "http.client";
    span.description = "POST https://sync.velmora.example";
    span.status = "ok";
    span.data = {{"http.request.method", "POST"}, {"server.address", "sync.velmora.example"},
                 {"http.response.status_code", 200}};
    span.startTimestamp = Date(10);
    span.timestamp = Date(11);
    return span;
}

CrashReporterSpan stageSpan() {
    CrashReporterSpan span = requestSpan();
    span.op = "account.stage";
    span.description = "bootstrap";
    span.data = {{"account.stage", "bootstrap"}, {"account.outcome", "ok"}};
    return span;
}

using SpanPlant = std::function<void(CrashReporterSpan&, const std::string&)>;

const std::vector<std::pair<std::string, SpanPlant>>& spanFields() {
    static const std::vector<std::pair<std::string, SpanPlant>> fields{
        {"trace_id", [](auto& s, const auto& v) { s.traceID = v; }},
        {"span_id", [](auto& s, const auto& v) { s.spanID = v; }},
        {"parent_span_id", [](auto& s, const auto& v) { s.parentSpanID = v; }},
        {"op", [](auto& s, const auto& v) { s.op = v; }},
        {"description", [](auto& s, const auto& v) { s.description = v; }},
        {"status", [](auto& s, const auto& v) { s.status = v; }},
        {"data.http.request.method", [](auto& s, const auto& v) { s.data["http.request.method"] = v; }},
        {"data.server.address", [](auto& s, const auto& v) { s.data["server.address"] = v; }},
        {"data.http.response.status_code", [](auto& s, const auto& v) { s.data["http.response.status_code"] = v; }},
        {"data.account.stage", [](auto& s, const auto& v) { s.data["account.stage"] = v; }},
        {"data.account.outcome", [](auto& s, const auto& v) { s.data["account.outcome"] = v; }},
        {"data.unlisted", [](auto& s, const auto& v) { s.data["url.query"] = v; s.data[v] = v; }},
        {"tags", [](auto& s, const auto& v) { s.tags["query"] = v; s.tags[v] = v; }},
    };
    return fields;
}

TEST(CrashReportPlantedData, NothingPlantedInASpanLeaves) {
    const auto configuration = automaticConfiguration();
    for (const auto& base : {requestSpan(), stageSpan()}) {
        ASSERT_TRUE(configuration.beforeSendSpan(base)) << *base.op;
        for (const auto& [field, plant] : spanFields()) {
            for (const auto& planted : plantedValues()) {
                CrashReporterSpan span = base;
                plant(span, planted.value);
                const auto sent = configuration.beforeSendSpan(span);
                expectNothingPlantedIn(sent ? CrashReporterJSON::encode(*sent) : "", planted, *base.op + " " + field);
            }
        }
    }
}

CrashReporterEvent requestTransaction() {
    CrashReporterEvent event;
    event.type = "transaction";
    event.level = CrashReporterLevel::info;
    event.transaction = "clipboardSync";
    event.release = "velmora@0.1.0";
    event.environment = "production";
    event.startTimestamp = Date(10);
    event.timestamp = Date(11);
    event.contexts = std::map<std::string, CrashReporterObject>{
        {"trace", {{"trace_id", std::string(32, 'c')}, {"span_id", std::string(16, 'd')}, {"op", "http.client"},
                   {"status", "ok"},
                   {"data", CrashReporterObject{{"http.request.method", "GET"}, {"server.address", "sync.velmora.example"},
                                                {"http.response.status_code", 200}}}}},
        {"os", {{"name", "Linux"}}}};
    event.spans = std::vector{requestSpan(), stageSpan()};
    return event;
}

const std::vector<std::pair<std::string, EventPlant>>& transactionFields() {
    static const std::vector<std::pair<std::string, EventPlant>> fields{
        {"transaction", [](auto& e, const auto& v) { e.transaction = v; }},
        {"type", [](auto& e, const auto& v) { e.type = v; }},
        {"message", [](auto& e, const auto& v) { e.message = v; }},
        {"user", [](auto& e, const auto& v) { e.user = CrashReporterObject{{"email", v}}; }},
        {"request", [](auto& e, const auto& v) { e.request = CrashReporterObject{{"url", v}}; }},
        {"breadcrumbs", [](auto& e, const auto& v) { e.breadcrumbs = std::vector{breadcrumbWith(v)}; }},
        {"extra", [](auto& e, const auto& v) { e.extra = CrashReporterObject{{v, v}}; }},
        {"server_name", [](auto& e, const auto& v) { e.serverName = v; }},
        {"release", [](auto& e, const auto& v) { e.release = v; }},
        {"environment", [](auto& e, const auto& v) { e.environment = v; }},
        {"tags", [](auto& e, const auto& v) { e.tags = std::map<std::string, std::string>{{"q", v}}; }},
        {"exception", [](auto& e, const auto& v) {
             CrashReporterException exception;
             exception.type = v;
             exception.value = v;
             e.exceptions = std::vector{exception};
         }},
        {"threads", [](auto& e, const auto& v) {
             CrashReporterStackTrace trace = plainStack();
             trace.frames.front().filename = v;
             e.threads = std::vector<CrashReporterThread>{{0, true, trace}};
         }},
        {"stacktrace", [](auto& e, const auto& v) { e.stacktrace = plainStack(); e.stacktrace->frames.front().package = v; }},
        {"debug_meta", [](auto& e, const auto& v) { e.debugImages = std::vector<CrashReporterDebugImage>{{v, v, v, 1}}; }},
        {"contexts.trace.op", [](auto& e, const auto& v) { (*e.contexts)["trace"]["op"] = v; }},
        {"contexts.trace.status", [](auto& e, const auto& v) { (*e.contexts)["trace"]["status"] = v; }},
        {"contexts.trace.trace_id", [](auto& e, const auto& v) { (*e.contexts)["trace"]["trace_id"] = v; }},
        {"contexts.trace.data.method", [](auto& e, const auto& v) {
             (*(*e.contexts)["trace"]["data"].template getIf<CrashReporterObject>())["http.request.method"] = v;
         }},
        {"contexts.trace.data.server", [](auto& e, const auto& v) {
             (*(*e.contexts)["trace"]["data"].template getIf<CrashReporterObject>())["server.address"] = v;
         }},
        {"contexts.trace.data.unlisted", [](auto& e, const auto& v) {
             (*(*e.contexts)["trace"]["data"].template getIf<CrashReporterObject>())["url.full"] = v;
         }},
        {"contexts.trace.unlisted", [](auto& e, const auto& v) { (*e.contexts)["trace"]["description"] = v; }},
        {"contexts.os.name", [](auto& e, const auto& v) { (*e.contexts)["os"]["name"] = v; }},
        {"contexts.unlisted", [](auto& e, const auto& v) { (*e.contexts)["user"]["email"] = v; }},
        {"span description", [](auto& e, const auto& v) { e.spans->front().description = v; }},
        {"span data", [](auto& e, const auto& v) { e.spans->front().data["server.address"] = v; }},
        {"span tags", [](auto& e, const auto& v) { e.spans->back().tags["q"] = v; }},
        {"stage description", [](auto& e, const auto& v) { e.spans->back().description = v; }},
    };
    return fields;
}

// What the reporter does with a finished transaction: each span through the span hook,
// the transaction through the event hook.
std::optional<CrashReporterEvent> sendTransaction(const CrashReporterConfiguration& configuration,
                                                  CrashReporterEvent event) {
    return CrashReportTraceSink::filtered(configuration, std::move(event));
}

TEST(CrashReportPlantedData, NothingPlantedInATransactionLeaves) {
    const auto configuration = automaticConfiguration();
    const auto untouched = sendTransaction(configuration, requestTransaction());
    ASSERT_TRUE(untouched);
    ASSERT_EQ(untouched->spans->size(), 2u);
    for (const auto& [field, plant] : transactionFields()) {
        for (const auto& planted : plantedValues()) {
            CrashReporterEvent event = requestTransaction();
            plant(event, planted.value);
            expectNothingPlantedIn(sentText(sendTransaction(configuration, event)), planted, field);
        }
    }
}

TEST(CrashReportPlantedData, NoBreadcrumbLeavesInEitherMode) {
    for (const auto mode : {CrashReportingOptions::Mode::automatic, CrashReportingOptions::Mode::oneOff}) {
        const auto configuration = CrashReportingOptions::make("https://k@r/1", mode, "/tmp/unused", [] { return true; });
        for (const auto& planted : plantedValues()) {
            EXPECT_FALSE(configuration.beforeBreadcrumb(breadcrumbWith(planted.value)));
        }
    }
}

CrashReporterLogRecord failedRequestRecord() {
    const auto made = TelemetryLog::requestFailed(NetworkEgress::Surface::clipboardSync, 404, std::string(32, 'f'));
    CrashReporterLogRecord record;
    record.body = made.body;
    record.level = CrashReporterLogLevel::error;
    record.attributes = made.attributes;
    record.attributes.emplace(CrashReporterIdentity::sdkNameAttribute, std::string(CrashReporterIdentity::name));
    record.attributes.emplace(CrashReporterIdentity::sdkVersionAttribute, std::string(CrashReporterIdentity::version));
    record.attributes.emplace(CrashReporterIdentity::releaseAttribute, "velmora@0.1.0");
    record.attributes.emplace(CrashReporterIdentity::environmentAttribute, "production");
    record.attributes.emplace(CrashReporterIdentity::messageTemplateAttribute, made.body);
    record.traceID = std::string(32, '1');
    record.spanID = std::string(16, '2');
    record.timestamp = Date(5);
    return record;
}

using RecordPlant = std::function<void(CrashReporterLogRecord&, const std::string&)>;

TEST(CrashReportPlantedData, NothingPlantedInALogRecordLeaves) {
    const auto configuration = automaticConfiguration();
    const auto untouched = configuration.beforeSendLog(failedRequestRecord());
    ASSERT_TRUE(untouched);
    ASSERT_EQ(untouched->attributes.size(), 9u);
    const std::vector<std::pair<std::string, RecordPlant>> fields{
        {"body", [](auto& r, const auto& v) { r.body = v; }},
        {"trace_id", [](auto& r, const auto& v) { r.traceID = v; }},
        {"span_id", [](auto& r, const auto& v) { r.spanID = v; }},
        {"velmora.log", [](auto& r, const auto& v) { r.attributes["velmora.log"] = v; }},
        {"surface", [](auto& r, const auto& v) { r.attributes["surface"] = v; }},
        {"request.trace_id", [](auto& r, const auto& v) { r.attributes["request.trace_id"] = v; }},
        {"http.response.status_code", [](auto& r, const auto& v) { r.attributes["http.response.status_code"] = v; }},
        {"unlisted", [](auto& r, const auto& v) { r.attributes["url.query"] = v; r.attributes[v] = v; }},
        {"sdk name", [](auto& r, const auto& v) { r.attributes[std::string(CrashReporterIdentity::sdkNameAttribute)] = v; }},
        {"sdk version", [](auto& r, const auto& v) { r.attributes[std::string(CrashReporterIdentity::sdkVersionAttribute)] = v; }},
        {"release", [](auto& r, const auto& v) { r.attributes[std::string(CrashReporterIdentity::releaseAttribute)] = v; }},
        {"environment", [](auto& r, const auto& v) { r.attributes[std::string(CrashReporterIdentity::environmentAttribute)] = v; }},
        {"message template", [](auto& r, const auto& v) {
             r.attributes[std::string(CrashReporterIdentity::messageTemplateAttribute)] = v;
         }},
    };
    for (const auto& [field, plant] : fields) {
        for (const auto& planted : plantedValues()) {
            CrashReporterLogRecord record = failedRequestRecord();
            plant(record, planted.value);
            const auto sent = configuration.beforeSendLog(record);
            expectNothingPlantedIn(sent ? CrashReporterJSON::encode(*sent) : "", planted, field);
        }
    }
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// What the tracers hand the crash reporter, planted: nothing of it leaves the trace sink.
FinishedSpan finishedSpan(std::string name, std::string operation, CrashReporterObject data) {
    FinishedSpan span;
    span.name = std::move(name);
    span.traceID = std::string(32, 'c');
    span.spanID = std::string(16, 'd');
    span.fields.operation = std::move(operation);
    span.fields.data = std::move(data);
    span.status = "ok";
    span.start = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    span.end = span.start + std::chrono::milliseconds(250);
    return span;
}

FinishedTransaction finishedRequest() {
    return {finishedSpan("clipboardSync", "http.client",
                         {{"http.request.method", "POST"},
                          {"server.address", "sync.velmora.example"},
                          {"http.response.status_code", 200}}),
            {}};
}

FinishedTransaction finishedSignIn() {
    FinishedSpan stage = finishedSpan("", "account.stage", {{"account.stage", "bootstrap"}, {"account.outcome", "ok"}});
    stage.spanID = std::string(16, 'e');
    stage.parentSpanID = std::string(16, 'd');
    stage.fields.description = "bootstrap";
    return {finishedSpan("account.sign_in", "account.auth", {{"account.outcome", "ok"}}), {stage}};
}

using FinishedPlant = std::function<void(FinishedTransaction&, const std::string&)>;

const std::vector<std::pair<std::string, FinishedPlant>>& finishedTransactionFields() {
    static const std::vector<std::pair<std::string, FinishedPlant>> fields{
        {"name", [](auto& t, const auto& v) { t.transaction.name = v; }},
        {"trace id", [](auto& t, const auto& v) { t.transaction.traceID = v; }},
        {"span id", [](auto& t, const auto& v) { t.transaction.spanID = v; }},
        {"operation", [](auto& t, const auto& v) { t.transaction.fields.operation = v; }},
        {"description", [](auto& t, const auto& v) { t.transaction.fields.description = v; }},
        {"status", [](auto& t, const auto& v) { t.transaction.status = v; }},
        {"data, each listed key", [](auto& t, const auto& v) {
             for (const char* key : {"http.request.method", "server.address", "http.response.status_code",
                                     "account.outcome", "account.stage"}) {
                 t.transaction.fields.data[key] = v;
             }
         }},
        {"data, unlisted", [](auto& t, const auto& v) { t.transaction.fields.data["url.full"] = v; t.transaction.fields.data[v] = v; }},
        {"tags", [](auto& t, const auto& v) { t.transaction.fields.tags = {{"q", v}, {v, v}}; }},
        {"a child's every field", [](auto& t, const auto& v) {
             FinishedSpan child = t.spans.empty() ? finishedSpan("", "account.stage", {}) : t.spans.front();
             child.name = v;
             child.fields.description = v;
             child.fields.data = {{"account.stage", v}, {"account.outcome", v}, {"server.address", v}, {v, v}};
             child.fields.tags = {{"q", v}};
             child.status = v;
             child.parentSpanID = v;
             t.spans = {child};
         }},
        {"a child of another operation", [](auto& t, const auto& v) {
             FinishedSpan child = finishedSpan("", v, {{"server.address", "sync.velmora.example"}});
             child.fields.description = v;
             t.spans.push_back(child);
         }},
    };
    return fields;
}

TEST(CrashReportPlantedData, NothingPlantedInWhatTheTracersFinishLeavesTheTraceSink) {
    std::vector<std::string> sent;
    CrashReportTraceSink sink(
        automaticConfiguration(), [&sent](CrashReporterEvent event) { sent.push_back(CrashReporterJSON::encode(event)); },
        [&sent](CrashReporterLogRecord record) { sent.push_back(CrashReporterJSON::encode(record)); });

    for (const auto& base : {finishedRequest(), finishedSignIn()}) {
        // The fixture itself leaves, spans and data kept: the fields below are really looked at.
        sent.clear();
        sink.recordTransaction(base);
        ASSERT_EQ(sent.size(), 1u) << base.transaction.name;
        const std::string kept = base.spans.empty() ? "sync.velmora.example" : "\"bootstrap\"";
        ASSERT_NE(sent[0].find(kept), std::string::npos) << sent[0];

        for (const auto& [field, plant] : finishedTransactionFields()) {
            for (const auto& planted : plantedValues()) {
                FinishedTransaction transaction = base;
                plant(transaction, planted.value);
                sent.clear();
                sink.recordTransaction(transaction);
                for (const auto& text : sent) {
                    expectNothingPlantedIn(text, planted, base.transaction.name + " " + field);
                }
            }
        }
    }

    const std::string traceID(32, 'f');
    const auto record = TelemetryLog::requestFailed(NetworkEgress::Surface::clipboardSync, 404, traceID);
    sent.clear();
    sink.writeLog(record.body, record.attributes);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_NE(sent[0].find(traceID), std::string::npos) << sent[0];
    using LogPlant = std::function<void(std::string&, CrashReporterLogAttributes&, const std::string&)>;
    const std::vector<std::pair<std::string, LogPlant>> logFields{
        {"body", [](auto& body, auto&, const auto& v) { body = v; }},
        {"each attribute", [](auto&, auto& attributes, const auto& v) {
             for (auto& [name, value] : attributes) value = v;
         }},
        {"unlisted attribute", [](auto&, auto& attributes, const auto& v) { attributes["url.query"] = v; attributes[v] = v; }},
    };
    for (const auto& [field, plant] : logFields) {
        for (const auto& planted : plantedValues()) {
            std::string body = record.body;
            CrashReporterLogAttributes attributes = record.attributes;
            plant(body, attributes, planted.value);
            sent.clear();
            sink.writeLog(body, attributes);
            for (const auto& text : sent) expectNothingPlantedIn(text, planted, "log " + field);
        }
    }
}

} // namespace
} // namespace velmora
