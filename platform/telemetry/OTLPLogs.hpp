#pragma once

#include <cstdint>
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
// keep their order on the wire. None when the encoder refuses the message (one over 2 GB).
std::optional<std::string> encodeExportLogsServiceRequest(const InstrumentationScope& scope, std::span<const LogRecord> records);

// The OTLP/HTTP logs export of `body` to `endpoint` (an https URL ending in "/v1/logs"): one POST
// with the Content-Type "application/x-protobuf", no Content-Encoding and no other header of ours, a
// time-out of 10 seconds; the collector's answer is judged by its status alone, so its body is not
// read. The sender resolves and pins the endpoint's addresses: a request without them is refused.
HTTPRequest logsExportRequest(const std::string& endpoint, std::string body);

} // namespace velmora::otlp
