#pragma once

#include "platform/crashreport/CrashReporterLogRecord.hpp"
#include "platform/crashreport/CrashReporterValue.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// The rules the request tracer applies before a trace leaves and the crash reporter's
// filters apply again as it leaves: one copy, for both.

// The fixed sample of trace identifiers whose fast, successful requests are still reported:
// 32 hexadecimal digits (either case) whose last 14, read as a number, exceed
// 0xF3333333333333 (about 5 %). Anything else is outside it.
struct TraceSample {
    static bool traceIDInSample(std::string_view traceID);
};

// The data a traced request's span may carry: its method, host and status, each of the
// shape the tracer writes (an upper-case method, a lower-case host, an integer status).
struct RequestSpanData {
    static constexpr std::string_view methodKey = "http.request.method";
    static constexpr std::string_view hostKey = "server.address";
    static constexpr std::string_view statusKey = "http.response.status_code";

    // "http.request.method", "server.address", "http.response.status_code".
    static const std::set<std::string, std::less<>>& allowedData();
    // Whether `value` has the shape of the listed entry `key`; false for any other key.
    static bool valueHasShape(std::string_view key, const CrashReporterValue& value);
    // Removes every data entry that is not listed or not of its shape, and every tag. The
    // description is left to the caller.
    static void keepOnlyListed(CrashReporterObject& data, std::map<std::string, std::string>& tags);
};

// The one log record the program sends through the crash reporter: a failed HTTP request.
struct TelemetryLog {
    static constexpr std::string_view failedBeforeAnswerBody = "Request failed before an answer";
    static constexpr std::string_view answeredWithErrorBody = "Request answered with an error";

    // "velmora.log", "surface", "http.response.status_code", "request.trace_id".
    static const std::set<std::string, std::less<>>& allowedAttributes();

    struct Record {
        std::string body;
        CrashReporterLogAttributes attributes;
        bool operator==(const Record&) const = default;
    };
    // "Request failed before an answer" without a status, "Request answered with an error"
    // with one; attributes "velmora.log" = true, "surface", "request.trace_id" and, with a
    // status, "http.response.status_code".
    static Record requestFailed(NetworkEgress::Surface surface, std::optional<std::int64_t> status,
                                std::string_view traceID);
};

} // namespace velmora
