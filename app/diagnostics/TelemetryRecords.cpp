#include "app/diagnostics/TelemetryRecords.hpp"

#include <sys/utsname.h>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Nanoseconds since 1970; a date before 1970 or beyond what 64 bits hold is clamped to the nearest end.
// Whole seconds and the fraction are converted apart: a double holds today's nanosecond count only to
// a few hundred nanoseconds, but a date's seconds and its fraction each exactly enough.
std::uint64_t telemetryUnixNanoseconds(Date at) {
    const double sinceReference = at.timeIntervalSinceReferenceDate();
    if (!std::isfinite(sinceReference)) return sinceReference > 0 ? std::numeric_limits<std::uint64_t>::max() : 0;
    const double whole = std::floor(sinceReference);
    const double unixSeconds = whole + Date::timeIntervalBetween1970AndReferenceDate;
    if (unixSeconds < 0) return 0;
    // 2^64 ns is a little over 584 years after 1970.
    if (unixSeconds >= 18446744073.0) return std::numeric_limits<std::uint64_t>::max();
    const auto fraction = static_cast<std::uint64_t>(std::llround((sinceReference - whole) * 1e9));
    return static_cast<std::uint64_t>(unixSeconds) * 1'000'000'000ull + fraction;
}

} // namespace

bool TelemetryResource::isAttributed(TelemetryEvent event) { return event == TelemetryEvent::activeDay; }

std::string TelemetryResource::infoString(std::string_view value) {
    return value.empty() ? std::string("unknown") : std::string(value);
}

std::string_view TelemetryResource::hostArch(std::string_view machine) {
    return machine == "aarch64" || machine == "arm64" ? "arm64" : "amd64";
}

std::string_view TelemetryResource::currentHostArch() {
    struct utsname name {};
    if (::uname(&name) != 0) return "amd64";
    return hostArch(name.machine);
}

std::vector<otlp::LogRecord> telemetryLogRecords(std::span<const TelemetryPendingEvent> batch,
                                                 std::string_view appVersion, std::string_view hostArch) {
    std::vector<otlp::LogRecord> records;
    records.reserve(batch.size());
    for (const auto& pending : batch) {
        otlp::LogRecord& record = records.emplace_back();
        if (TelemetryResource::isAttributed(pending.event)) {
            record.resourceAttributes = {{"app.version", TelemetryResource::infoString(appVersion)},
                                         {"host.arch", std::string(hostArch)}};
        }
        record.timeUnixNano = telemetryUnixNanoseconds(pending.at);
        record.observedTimeUnixNano = record.timeUnixNano;
        record.severity = otlp::SeverityNumber::info;
        record.body = std::string(pending.event.rawValue());
        if (pending.bucket) record.attributes = {{"bucket", std::string(TelemetryEvent::wireValue(*pending.bucket))}};
    }
    return records;
}

std::optional<std::string> encodeTelemetryExport(std::span<const otlp::LogRecord> records) {
    return otlp::encodeExportLogsServiceRequest({std::string(telemetryScopeName)}, records);
}

} // namespace velmora
