#pragma once

#include "app/diagnostics/TelemetryEvent.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/telemetry/OTLPLogs.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One queued usage record: the event, when it was recorded, and the bucket of a measurement.
struct TelemetryPendingEvent {
    TelemetryEvent event;
    Date at;
    std::optional<TelemetryEvent::Bucket> bucket;

    bool operator==(const TelemetryPendingEvent&) const = default;
};

// What the log records say about the sender, and only on the records of `attributedEvents`, so the
// version and the architecture are reported at most once per day.
namespace TelemetryResource {
// Holds only "active_day".
bool isAttributed(TelemetryEvent event);
// `value` when it is a non-empty text, else "unknown".
std::string infoString(std::string_view value);
// "arm64" for a 64-bit ARM machine name ("aarch64", "arm64"), else "amd64".
std::string_view hostArch(std::string_view machine);
// The host architecture of this computer (uname's machine name through `hostArch`).
std::string_view currentHostArch();
} // namespace TelemetryResource

// The instrumentation scope of every record: "velmora".
inline constexpr std::string_view telemetryScopeName = "velmora";

// One log record per queued event, in the batch's order: severity info, the event's wire name as the
// body, "bucket" = the bucket's wire value for a measurement and nothing else; the resource holds
// "app.version" = `infoString(appVersion)` and "host.arch" = `hostArch` for an attributed event and is
// empty for every other. Nothing else is attached.
std::vector<otlp::LogRecord> telemetryLogRecords(std::span<const TelemetryPendingEvent> batch,
                                                 std::string_view appVersion, std::string_view hostArch);

// The OTLP/HTTP logs export request of `records` under the scope "velmora"; none when it cannot be encoded.
std::optional<std::string> encodeTelemetryExport(std::span<const otlp::LogRecord> records);

} // namespace velmora
