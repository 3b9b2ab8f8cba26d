#pragma once

#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

enum class CrashReporterLogLevel { trace, debug, info, warn, error, fatal };

// A typed log attribute: a truth value, a text, an integer or a number.
using CrashReporterLogAttribute = std::variant<bool, std::string, std::int64_t, double>;
using CrashReporterLogAttributes = std::map<std::string, CrashReporterLogAttribute, std::less<>>;

// One structured log record of the crash reporter: body, level, typed attributes and the
// trace it belongs to.
struct CrashReporterLogRecord {
    std::string body;                                             // "body"
    CrashReporterLogLevel level = CrashReporterLogLevel::info;    // "level"
    CrashReporterLogAttributes attributes;                        // "attributes"
    std::string traceID;                                          // "trace_id": 32 lower-case hex digits
    std::optional<std::string> spanID;                            // "span_id"
    Date timestamp;                                               // "timestamp"
    bool operator==(const CrashReporterLogRecord&) const = default;
};

// The attributes the reporter itself sets on every record, and its own name and version.
struct CrashReporterIdentity {
    static constexpr std::string_view name = "velmora.crashreport";
    static constexpr std::string_view version = "1.0.0";
    static constexpr std::string_view environment = "production";

    static constexpr std::string_view sdkNameAttribute = "sentry.sdk.name";
    static constexpr std::string_view sdkVersionAttribute = "sentry.sdk.version";
    static constexpr std::string_view releaseAttribute = "sentry.release";
    static constexpr std::string_view environmentAttribute = "sentry.environment";
    static constexpr std::string_view messageTemplateAttribute = "sentry.message.template";
};

} // namespace velmora
