/*
 * Decides which traces belong to the fixed sample, which span data may stay, and what a failed
 * request's log record holds. The functions depend only on their arguments and on constant tables,
 * so the same input gives the same answer wherever a rule is applied.
 */
#include "platform/crashreport/CrashReporterTraceRules.hpp"

#include "platform/crashreport/CrashReportFieldShapes.hpp"
#include "platform/foundation/Hex.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::uint64_t traceSampleFloor = 0xF3333333333333ULL; // 0.95 × 2^56, rounded down

} // namespace

// All 32 characters must be hex digits, though only those from index 18 on are counted. Those 14
// digits make 56 bits, so the shifts cannot overflow. The comparison is strict: a tail of
// f3333333333333 is outside, f3333333333334 inside.
bool TraceSample::traceIDInSample(std::string_view traceID) {
    if (traceID.size() != 32) return false;
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < traceID.size(); ++i) {
        const int digit = hexDigitValue(traceID[i]);
        if (digit < 0) return false;
        if (i >= 32 - 14) tail = (tail << 4) | static_cast<std::uint64_t>(digit);
    }
    return tail > traceSampleFloor;
}

const std::set<std::string, std::less<>>& RequestSpanData::allowedData() {
    static const std::set<std::string, std::less<>> keys{std::string(methodKey), std::string(hostKey),
                                                         std::string(statusKey)};
    return keys;
}

// The status is tested first because it is the one entry that is not text; "200" as a string or
// 200.0 fails.
bool RequestSpanData::valueHasShape(std::string_view key, const CrashReporterValue& value) {
    if (key == statusKey) return value.is<std::int64_t>();
    const std::string* text = value.getIf<std::string>();
    if (!text) return false;
    if (key == methodKey) return CrashReportFieldShapes::isHTTPMethod(*text);
    if (key == hostKey) return CrashReportFieldShapes::isHostName(*text);
    return false;
}

// Works through valueHasShape, not allowedData, so a new key must be added to both.
void RequestSpanData::keepOnlyListed(CrashReporterObject& data, std::map<std::string, std::string>& tags) {
    std::erase_if(data, [](const auto& entry) { return !valueHasShape(entry.first, entry.second); });
    tags.clear();
}

// Lists the same names that requestFailed sets; keep the two in step.
const std::set<std::string, std::less<>>& TelemetryLog::allowedAttributes() {
    static const std::set<std::string, std::less<>> names{"velmora.log", "surface", "http.response.status_code",
                                                          "request.trace_id"};
    return names;
}

TelemetryLog::Record TelemetryLog::requestFailed(NetworkEgress::Surface surface, std::optional<std::int64_t> status,
                                                 std::string_view traceID) {
    Record record;
    record.attributes.emplace("velmora.log", true);
    record.attributes.emplace("surface", std::string(NetworkEgress::rawValue(surface)));
    record.attributes.emplace("request.trace_id", std::string(traceID));
    if (!status) {
        record.body = std::string(failedBeforeAnswerBody);
        return record;
    }
    // Any present status, even 0, takes this path.
    record.attributes.emplace("http.response.status_code", *status);
    record.body = std::string(answeredWithErrorBody);
    return record;
}

} // namespace velmora
