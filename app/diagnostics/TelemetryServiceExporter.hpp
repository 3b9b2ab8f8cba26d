#pragma once

#include "platform/net/NetworkEgress.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class UserDefaults;
namespace otlp {
class LogRecordExporter;
}

namespace TelemetryServiceKeys {
// The usage-data collector's OTLP/HTTP logs URL ("https://<host>/v1/logs"). Unset in this build, which
// therefore has no collector and sends no usage data.
inline constexpr std::string_view collectorEndpoint = "velmora.telemetry.collectorEndpoint.v1";
} // namespace TelemetryServiceKeys

// The configured collector: the text under `collectorEndpoint` when it is an https URL with a host and
// the path "/v1/logs"; none when unset. A value that is set but refused is logged and gives none.
std::optional<std::string> telemetryCollectorEndpoint(const UserDefaults& defaults);

// The addresses a collector's host is pinned to; empty when it cannot be resolved.
using TelemetryHostResolver = std::function<std::vector<std::string>(const std::string& host)>;

// Sends one request under the usage-telemetry surface: the URL's host is resolved with `resolver`
// (the system resolver when none) on the calling thread and the request pinned to those addresses.
// A URL without a host is refused; a host that does not resolve fails to connect.
NetworkEgress::ExecuteFunction telemetryEgressExecute(NetworkEgress& egress, TelemetryHostResolver resolver = {});

// The production exporter for `endpoint`: the OTLP/HTTP logs exporter under the scope "velmora", over a
// TelemetryEgressHTTPClient whose every request first checks the usage consent in `defaults` (absent is
// off), sent on its own background queue, behind the quit-safe flush. `execute` is where requests
// leave: `telemetryEgressExecute` in production. `defaults` must outlive the exporter.
std::unique_ptr<otlp::LogRecordExporter> makeProductionTelemetryExporter(std::string endpoint,
                                                                         const UserDefaults& defaults,
                                                                         NetworkEgress::ExecuteFunction execute);

// The telemetry service's exporter factory for this build: on first use it reads the collector
// setting and builds the production exporter over `egress`, or gives none when no collector is set
// (the service then logs that and sends nothing). `defaults` and `egress` must outlive it.
std::function<std::unique_ptr<otlp::LogRecordExporter>()> productionTelemetryExporterFactory(const UserDefaults& defaults,
                                                                                            NetworkEgress& egress);

} // namespace velmora
