#pragma once

#include "platform/foundation/ProgramLibrary.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {
struct HTTPRequest;
}

namespace velmora::otlp {

// Our stand-in for a telemetry SDK's log records: what one OTLP/HTTP logs export carries.
// Every value is text; the encoding is OTLP's ExportLogsServiceRequest in binary Protocol Buffers.

struct KeyValue {
    std::string key;
    std::string value;

    bool operator==(const KeyValue&) const = default;
};

// OTLP's severity numbers that our records use.
enum class SeverityNumber : std::int32_t { unspecified = 0, info = 9 };

struct LogRecord {
    // The attributes of the record's resource; records with equal resources share one.
    std::vector<KeyValue> resourceAttributes;
    // Nanoseconds since 1970-01-01 UTC.
    std::uint64_t timeUnixNano = 0;
    std::uint64_t observedTimeUnixNano = 0;
    SeverityNumber severity = SeverityNumber::info;
    std::string body;
    std::vector<KeyValue> attributes;

    bool operator==(const LogRecord&) const = default;
};

// The instrumentation scope: a name only (no version, schema or attributes).
struct InstrumentationScope {
    std::string name;
};

// The content type of the request body, and the path of the logs export.
inline constexpr const char* contentType = "application/x-protobuf";
inline constexpr const char* logsPath = "/v1/logs";

// One export request in the order of `records`: each run of consecutive records with equal resource
// attributes becomes one resource entry holding one scope entry with those records, so the records
// keep their order on the wire. None when the encoder refuses the message (one over 2 GB) or cannot
// be loaded; why is logged.
std::optional<std::string> encodeExportLogsServiceRequest(const InstrumentationScope& scope, std::span<const LogRecord> records);

// The encoder is a library of its own (libvelmora_otlp_proto.so beside the program, with the
// generated messages and libprotobuf), loaded with the first request encoded rather than when the
// program starts.
class LogsEncoderLibrary {
public:
    // The library's encoding function: true with `body` set, false when it refuses the message.
    using Encode = bool (*)(const InstrumentationScope* scope, const LogRecord* records, std::size_t count,
                            std::string* body);

    LogsEncoderLibrary(std::filesystem::path library, std::string function);

    // The library beside the running program.
    static LogsEncoderLibrary& beside();

    // The request's body; none with `failure` saying why when the library cannot be loaded (it is
    // tried once) or refuses the message.
    std::optional<std::string> encode(const InstrumentationScope& scope, std::span<const LogRecord> records,
                                      std::string& failure);

private:
    ProgramLibrary::LoadedFunction encode_;
};

// The OTLP/HTTP logs export of `body` to `endpoint` (an https URL ending in "/v1/logs"): one POST
// with the Content-Type "application/x-protobuf", no Content-Encoding and no other header of ours, a
// time-out of 10 seconds; the collector's answer is judged by its status alone, so its body is not
// read. The sender resolves and pins the endpoint's addresses: a request without them is refused.
HTTPRequest logsExportRequest(const std::string& endpoint, std::string body);

} // namespace velmora::otlp
