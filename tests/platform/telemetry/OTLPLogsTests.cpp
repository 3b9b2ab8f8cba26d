/*
 * Checks the encoding of log records into an OTLP export request, the loading of the encoder
 * library and the HTTP request that carries the bytes. One test takes the output apart with a
 * small wire-format reader, so a wrong field number cannot hide behind generated classes that
 * share the mistake. The other tests parse with the generated classes, where grouping and content
 * matter more than numbering. The reader works one level at a time: the bytes of a nested message
 * are fed back into it to reach the next level.
 */
#include "platform/telemetry/OTLPLogs.hpp"

#include "platform/foundation/ProgramLibrary.hpp"
#include "platform/net/NetworkEgress.hpp"

#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

#include "tests/support/LibraryLoadFailures.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::otlp {
namespace {

// A reader of the Protocol Buffers wire format that knows nothing of our .proto files: it checks
// that the field numbers and wire types on the wire are OTLP's own.
struct WireField {
    // Tells which of the two members below holds the value: types 0, 1 and 5 fill the number, type
    // 2 fills the bytes.
    int wireType = 0;
    std::uint64_t number = 0; // varint and fixed values
    std::string bytes;        // length-delimited values
};

// Puts together seven bits per byte, lowest group first, while the high bit says that another byte
// follows. The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 44 + 256 = 300. The position moves past the
// bytes read, also on failure.
std::optional<std::uint64_t> readVarint(std::string_view data, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64 && at < data.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(data[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
    }
    // Reached when the data ends in the middle of a number or when ten bytes in a row ask for
    // another one.
    return std::nullopt;
}

// Splits one message into its fields, keyed by field number. A multimap keeps repeated fields
// apart, so duplicates stay visible to the caller. Malformed input records a test failure and
// returns the fields read up to that point.
std::multimap<std::uint64_t, WireField> wireFields(std::string_view data) {
    std::multimap<std::uint64_t, WireField> fields;
    std::size_t at = 0;
    while (at < data.size()) {
        const auto key = readVarint(data, at);
        if (!key) {
            ADD_FAILURE() << "truncated key";
            break;
        }
        WireField field;
        // The low three bits of the key are the wire type and the rest is the field number: 0x0A
        // is 10, so type 2 and field 1.
        field.wireType = static_cast<int>(*key & 7);
        if (field.wireType == 0) {
            field.number = readVarint(data, at).value_or(0);
        } else if (field.wireType == 1 || field.wireType == 5) {
            const std::size_t width = field.wireType == 1 ? 8 : 4;
            if (at + width > data.size()) {
                ADD_FAILURE() << "truncated fixed field";
                break;
            }
            // The number starts at zero, so a four-byte value fills the low half and leaves the
            // upper half clear.
            std::memcpy(&field.number, data.data() + at, width); // little-endian host
            at += width;
        } else if (field.wireType == 2) {
            const auto length = readVarint(data, at).value_or(0);
            if (at + length > data.size()) {
                ADD_FAILURE() << "truncated length-delimited field";
                break;
            }
            // Copied out of the view, so the field stays valid after the message it came from is
            // gone.
            field.bytes = std::string(data.substr(at, length));
            at += length;
        } else {
            // Without a known type the length of the value is unknown too, so the next key cannot
            // be found and reading stops.
            ADD_FAILURE() << "unexpected wire type " << field.wireType;
            break;
        }
        fields.emplace(*key >> 3, field);
    }
    return fields;
}

// Looks up a field that must occur exactly once with the given wire type. The checks are
// non-fatal, so a mismatch is reported and the walk goes on. The returned reference points into
// the map passed in, which must therefore outlive its use.
const WireField& only(const std::multimap<std::uint64_t, WireField>& fields, std::uint64_t number, int wireType) {
    // Static, so that the reference returned for an absent field stays valid; its empty bytes then
    // parse as a message without fields.
    static const WireField missing;
    EXPECT_EQ(fields.count(number), 1u) << "field " << number;
    const auto it = fields.find(number);
    if (it == fields.end()) return missing;
    EXPECT_EQ(it->second.wireType, wireType) << "field " << number;
    return it->second;
}

// Field 1 of an AnyValue is its string form. The temporary map lives until the bytes have been
// copied into the returned string.
std::string textOfAnyValue(const std::string& anyValue) { return only(wireFields(anyValue), 1, 2).bytes; }

TEST(OTLPLogsTest, TheWireCarriesOTLPsFieldNumbers) {
    LogRecord record;
    record.resourceAttributes = {{"host.arch", "amd64"}};
    // The two times differ so that a swap of fields 1 and 11 would be noticed.
    record.timeUnixNano = 1'766'000'000'123'456'789ull;
    record.observedTimeUnixNano = 1'766'000'000'987'654'321ull;
    record.body = "popup_search_time";
    record.attributes = {{"bucket", "250_500ms"}};
    // A span over a single object makes a batch of one without building a vector.
    const auto body = encodeExportLogsServiceRequest({"velmora"}, std::span<const LogRecord>(&record, 1));
    ASSERT_TRUE(body.has_value());

    // ExportLogsServiceRequest.resource_logs = 1
    const auto request = wireFields(*body);
    const auto resourceLogs = wireFields(only(request, 1, 2).bytes);
    // ResourceLogs.resource = 1, Resource.attributes = 1, KeyValue.key = 1, KeyValue.value = 2
    const auto resource = wireFields(only(resourceLogs, 1, 2).bytes);
    const auto resourceAttribute = wireFields(only(resource, 1, 2).bytes);
    EXPECT_EQ(only(resourceAttribute, 1, 2).bytes, "host.arch");
    EXPECT_EQ(textOfAnyValue(only(resourceAttribute, 2, 2).bytes), "amd64");
    // ResourceLogs.scope_logs = 2, ScopeLogs.scope = 1, InstrumentationScope.name = 1
    const auto scopeLogs = wireFields(only(resourceLogs, 2, 2).bytes);
    const auto scope = wireFields(only(scopeLogs, 1, 2).bytes);
    EXPECT_EQ(only(scope, 1, 2).bytes, "velmora");
    EXPECT_EQ(scope.size(), 1u) << "a name only";
    // ScopeLogs.log_records = 2
    const auto logRecord = wireFields(only(scopeLogs, 2, 2).bytes);
    EXPECT_EQ(only(logRecord, 1, 1).number, record.timeUnixNano);                // time_unix_nano, fixed64
    EXPECT_EQ(only(logRecord, 11, 1).number, record.observedTimeUnixNano);       // observed_time_unix_nano, fixed64
    EXPECT_EQ(only(logRecord, 2, 0).number, 9u);                                 // severity_number INFO
    EXPECT_EQ(textOfAnyValue(only(logRecord, 5, 2).bytes), "popup_search_time"); // body
    const auto attribute = wireFields(only(logRecord, 6, 2).bytes);              // attributes
    EXPECT_EQ(only(attribute, 1, 2).bytes, "bucket");
    EXPECT_EQ(textOfAnyValue(only(attribute, 2, 2).bytes), "250_500ms");
    // The five entries are fields 1, 2, 5, 6 and 11, which were looked up above; one more would
    // mean that something unasked for is sent.
    EXPECT_EQ(logRecord.size(), 5u) << "no trace, span, flags or event name";
}

// Grouping joins neighbours and nothing else. Record e has the same empty resource as a and b, but
// joining it to them would move it ahead of c and d.
TEST(OTLPLogsTest, RunsOfEqualResourcesShareOneEntryAndTheOrderHolds) {
    auto recordOf = [](std::string body, std::vector<KeyValue> resource) {
        LogRecord record;
        record.body = std::move(body);
        record.resourceAttributes = std::move(resource);
        return record;
    };
    const std::vector<KeyValue> attributed = {{"app.version", "1.0"}};
    const std::vector<LogRecord> records = {recordOf("a", {}), recordOf("b", {}), recordOf("c", attributed),
                                            recordOf("d", attributed), recordOf("e", {})};
    const auto body = encodeExportLogsServiceRequest({"velmora"}, records);
    ASSERT_TRUE(body.has_value());
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest request;
    ASSERT_TRUE(request.ParseFromString(*body));
    std::vector<std::string> layout;
    for (const auto& resourceLogs : request.resource_logs()) {
        // An entry is the number of resource attributes, a colon and the bodies in order, so c and
        // d under one attribute read "1:cd".
        std::string entry = std::to_string(resourceLogs.resource().attributes_size()) + ":";
        ASSERT_EQ(resourceLogs.scope_logs_size(), 1);
        for (const auto& record : resourceLogs.scope_logs(0).log_records()) entry += record.body().string_value();
        layout.push_back(entry);
    }
    EXPECT_EQ(layout, (std::vector<std::string>{"0:ab", "1:cd", "0:e"}));
}

TEST(OTLPLogsTest, AnEmptyBatchEncodesAsAnEmptyRequest) {
    const auto body = encodeExportLogsServiceRequest({"velmora"}, {});
    ASSERT_TRUE(body.has_value());
    // A protobuf message with no fields set is zero bytes long, so an empty string is a valid
    // result here and has_value is what tells it from a failure.
    EXPECT_TRUE(body->empty());
    EXPECT_STREQ(contentType, "application/x-protobuf");
    EXPECT_STREQ(logsPath, "/v1/logs");
}

// The program loads the encoder with its first report; this test program links it.
TEST(OTLPLogsTest, AnEncoderLibraryThatCannotBeLoadedFailsEveryRequestAndSaysWhich) {
    const auto cases =
        velmora::testing::libraryLoadFailures("libvelmora_otlp_proto.so", "libvelmora_no_such_encoder.so",
                                              "velmora_no_such_encoder", "the usage report encoder is not available");
    LogRecord record;
    record.body = "popup_opened";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        LogsEncoderLibrary encoder(test.library, test.function);
        // The second attempt shows that a failed load keeps failing with its reason, and does not
        // pass or fall silent once it has been tried.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string failure;
            EXPECT_FALSE(encoder.encode({"velmora"}, std::span<const LogRecord>(&record, 1), failure).has_value());
            EXPECT_NE(failure.find(test.said), std::string::npos) << failure;
        }
    }
    // The library's own function, under its name, encodes as the program's requests do.
    LogsEncoderLibrary encoder(ProgramLibrary::programFolder() / "libvelmora_otlp_proto.so",
                               "velmora_encode_otlp_logs");
    std::string failure;
    const auto body = encoder.encode({"velmora"}, std::span<const LogRecord>(&record, 1), failure);
    ASSERT_TRUE(body.has_value()) << failure;
    // Loaded by path and name, the function must give the same bytes as the program's usual entry
    // point for the same record.
    EXPECT_EQ(body, encodeExportLogsServiceRequest({"velmora"}, std::span<const LogRecord>(&record, 1)));
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest request;
    ASSERT_TRUE(request.ParseFromString(*body));
    EXPECT_EQ(request.resource_logs(0).scope_logs(0).log_records(0).body().string_value(), "popup_opened");
}

TEST(OTLPLogsTest, TheExportIsOnePlainProtobufPost) {
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // before it.
    const std::string body("\x0a\x00", 2);
    const HTTPRequest request = logsExportRequest("https://collector.example/v1/logs", body);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://collector.example/v1/logs");
    EXPECT_EQ(request.headers, (std::vector<HTTPHeaderField>{{"Content-Type", "application/x-protobuf"}}));
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.timeout, std::chrono::seconds(10));
    // An idle limit above the total timeout could not take effect before the request had already
    // run out of time.
    EXPECT_LE(request.idleTimeout, request.timeout);
    EXPECT_TRUE(request.pinnedAddresses.empty()) << "the sender pins the addresses it resolved";
    // Fatal if unset, because the next line calls it.
    ASSERT_TRUE(request.acceptsBody);
    // Even a 200 answer has its body refused: the status alone decides how the export went.
    EXPECT_FALSE(request.acceptsBody(HTTPResponse{200, {}}));
}

} // namespace
} // namespace velmora::otlp
