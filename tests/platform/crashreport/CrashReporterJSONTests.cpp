#include "platform/crashreport/CrashReporterEvent.hpp"
#include "platform/crashreport/CrashReporterJSON.hpp"
#include "platform/crashreport/CrashReporterLogRecord.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace velmora {
namespace {

using nlohmann::json;

TEST(CrashReporterJSON, AnEventIsWrittenUnderTheWireNamesWithAbsentFieldsLeftOut) {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    event.timestamp = Date::fromTimeIntervalSince1970(1700000000.5);
    event.tags = std::map<std::string, std::string>{{"crash.signal", "11"}};
    event.contexts = std::map<std::string, CrashReporterObject>{{"os", {{"name", "Linux"}}}};
    CrashReporterFrame frame;
    frame.package = "libc.so.6";
    frame.instructionAddress = 0x7f00aa;
    frame.imageAddress = 0x7f0000;
    CrashReporterException exception;
    exception.type = "MetricKitCrash";
    exception.mechanism = CrashReporterMechanism{"metrickit", std::nullopt, std::nullopt};
    exception.stacktrace = CrashReporterStackTrace{{frame}, std::map<std::string, std::uint64_t>{}};
    exception.threadID = 1;
    event.exceptions = std::vector{exception};
    event.threads = std::vector<CrashReporterThread>{{1, true, std::nullopt}};
    event.debugImages = std::vector<CrashReporterDebugImage>{{"elf", "ab12", "libc.so.6", 0x7f0000}};
    event.extra = CrashReporterObject{{"n", 2}, {"list", CrashReporterValue::Array{true, nullptr, 1.5}}};

    const json expected = json::parse(R"({
        "level": "fatal", "timestamp": 1700000000.5, "tags": {"crash.signal": "11"},
        "contexts": {"os": {"name": "Linux"}},
        "exception": {"values": [{"type": "MetricKitCrash", "mechanism": {"type": "metrickit"}, "thread_id": 1,
            "stacktrace": {"frames": [{"package": "libc.so.6", "instruction_addr": "0x00000000007f00aa",
                                       "image_addr": "0x00000000007f0000"}], "registers": {}}}]},
        "threads": {"values": [{"id": 1, "crashed": true}]},
        "debug_meta": {"images": [{"type": "elf", "debug_id": "ab12", "code_file": "libc.so.6",
                                   "image_addr": "0x00000000007f0000"}]},
        "extra": {"n": 2, "list": [true, null, 1.5]}
    })");
    EXPECT_EQ(json::parse(CrashReporterJSON::encode(event)), expected);
    EXPECT_EQ(CrashReporterJSON::encode(CrashReporterEvent{}), "{}");
}

TEST(CrashReporterJSON, SpansAndLogRecordsCarryTheirIdentifiersAndTypedAttributes) {
    CrashReporterSpan span;
    span.traceID = std::string(32, 'a');
    span.spanID = std::string(16, 'b');
    span.op = "http.client";
    span.status = "ok";
    span.data = {{"http.response.status_code", 200}};
    span.startTimestamp = Date::fromTimeIntervalSince1970(10);
    EXPECT_EQ(json::parse(CrashReporterJSON::encode(span)),
              json::parse(R"({"trace_id": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "span_id": "bbbbbbbbbbbbbbbb",
                              "op": "http.client", "status": "ok", "start_timestamp": 10.0,
                              "data": {"http.response.status_code": 200}})"));

    CrashReporterLogRecord record;
    record.body = "Request answered with an error";
    record.level = CrashReporterLogLevel::error;
    record.attributes = {{"velmora.log", true}, {"surface", std::string("clipboardSync")},
                         {"http.response.status_code", std::int64_t{404}}};
    record.traceID = std::string(32, 'c');
    record.timestamp = Date::fromTimeIntervalSince1970(20);
    EXPECT_EQ(json::parse(CrashReporterJSON::encode(record)),
              json::parse(R"({"timestamp": 20.0, "trace_id": "cccccccccccccccccccccccccccccccc", "level": "error",
                              "body": "Request answered with an error",
                              "attributes": {"velmora.log": {"type": "boolean", "value": true},
                                             "surface": {"type": "string", "value": "clipboardSync"},
                                             "http.response.status_code": {"type": "integer", "value": 404}}})"));
}

TEST(CrashReporterJSON, TextThatIsNotUTF8IsRefused) {
    CrashReporterEvent event;
    event.message = std::string("\xff\xfe", 2);
    EXPECT_THROW(CrashReporterJSON::encode(event), std::invalid_argument);
}

} // namespace
} // namespace velmora
