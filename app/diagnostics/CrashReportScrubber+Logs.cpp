/*
 * Reduces a structured log record to the program's own fixed messages and a short list of checked
 * attributes. A record must carry the marker attribute and one of two known bodies, otherwise it
 * is dropped. Attributes then have to pass by name and by value, and a complete request trace ID
 * replaces the record's own trace before the identifiers are checked.
 */
#include "app/diagnostics/CrashReportScrubber.hpp"

#include "platform/crashreport/CrashReportFieldShapes.hpp"

#include <algorithm>

namespace velmora {

namespace {

bool logBodyIsOurs(std::string_view body) {
    return body == TelemetryLog::failedBeforeAnswerBody || body == TelemetryLog::answeredWithErrorBody;
}

// Accepts 1 to length lowercase hex digits, unlike CrashEventScrubber::isHex, which wants the
// exact length. "4bf9" passes for 32; "4BF9" and empty text do not.
bool logHexUpTo(std::string_view value, std::size_t length) {
    return !value.empty() && value.size() <= length &&
           std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether an attribute may stay, by name and by the shape of its value.
bool logAttributeMayStay(std::string_view name, const CrashReporterLogAttribute& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (name == "velmora.log") return std::holds_alternative<bool>(value);
    if (name == "http.response.status_code") return std::holds_alternative<std::int64_t>(value);
    // The two names above take a bool and an integer; from here on a value that is not text is
    // refused.
    if (!text) return false;
    if (name == "surface") return NetworkEgress::surfaceFromRawValue(*text).has_value();
    if (name == "request.trace_id") return logHexUpTo(*text, 32);
    if (name == CrashReporterIdentity::sdkNameAttribute) return *text == CrashReporterIdentity::name;
    if (name == CrashReporterIdentity::sdkVersionAttribute) return CrashReportFieldShapes::isVersion(*text);
    if (name == CrashReporterIdentity::releaseAttribute) return CrashReportFieldShapes::isRelease(*text);
    if (name == CrashReporterIdentity::environmentAttribute) return CrashReportFieldShapes::isEnvironment(*text);
    if (name == CrashReporterIdentity::messageTemplateAttribute) return logBodyIsOurs(*text);
    return false;
}

} // namespace

std::optional<CrashReporterLogRecord> TelemetryLogFilter::filter(CrashReporterLogRecord record) {
    if (record.attributes.empty() || !record.attributes.contains("velmora.log")) return std::nullopt;
    // Only the program's own records, and their bodies are fixed texts.
    if (!logBodyIsOurs(record.body)) return std::nullopt;

    const std::set<std::string_view> reporterAttributes{
        CrashReporterIdentity::sdkNameAttribute, CrashReporterIdentity::sdkVersionAttribute,
        CrashReporterIdentity::releaseAttribute, CrashReporterIdentity::environmentAttribute,
        CrashReporterIdentity::messageTemplateAttribute};
    // Both tests must pass. A name on either list still loses its attribute when the value has the
    // wrong type or shape, and a name on neither list goes whatever its value.
    std::erase_if(record.attributes, [&reporterAttributes](const auto& attribute) {
        const bool named = TelemetryLog::allowedAttributes().contains(attribute.first) ||
                           reporterAttributes.contains(attribute.first);
        return !named || !logAttributeMayStay(attribute.first, attribute.second);
    });

    if (const auto found = record.attributes.find("request.trace_id"); found != record.attributes.end()) {
        // The pass above has left only text under this name, so std::get cannot throw.
        const auto& traceID = std::get<std::string>(found->second);
        // A full 32-digit ID moves the record into the request's trace. The span ID belonged to
        // the trace being replaced, so it is cleared with it. A shorter ID, say of 16 digits,
        // stays as an attribute and changes nothing else.
        if (traceID.size() == 32) {
            record.traceID = traceID;
            record.spanID.reset();
        }
    }
    // The reporter's own identifiers are hex; anything else is not sent.
    if (!CrashEventScrubber::isHex(record.traceID, 32)) return std::nullopt;
    // A malformed span ID costs only itself, whereas a malformed trace ID above drops the record.
    if (record.spanID && !CrashEventScrubber::isHex(*record.spanID, 16)) record.spanID.reset();
    return record;
}

} // namespace velmora
