#include "platform/telemetry/OTLPLogs.hpp"

#include "platform/net/NetworkEgress.hpp"

#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

namespace velmora::otlp {

namespace {

namespace common = opentelemetry::proto::common::v1;
namespace logs = opentelemetry::proto::logs::v1;

void setOTLPAttributes(google::protobuf::RepeatedPtrField<common::KeyValue>& out, const std::vector<KeyValue>& in) {
    out.Reserve(static_cast<int>(in.size()));
    for (const auto& attribute : in) {
        auto* keyValue = out.Add();
        keyValue->set_key(attribute.key);
        keyValue->mutable_value()->set_string_value(attribute.value);
    }
}

logs::SeverityNumber otlpSeverity(SeverityNumber severity) {
    switch (severity) {
    case SeverityNumber::info: return logs::SEVERITY_NUMBER_INFO;
    case SeverityNumber::unspecified: return logs::SEVERITY_NUMBER_UNSPECIFIED;
    }
    return logs::SEVERITY_NUMBER_UNSPECIFIED;
}

} // namespace

std::optional<std::string> encodeExportLogsServiceRequest(const InstrumentationScope& scope, std::span<const LogRecord> records) {
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest request;
    logs::ScopeLogs* scopeLogs = nullptr;
    const std::vector<KeyValue>* currentResource = nullptr;
    for (const auto& record : records) {
        if (!currentResource || *currentResource != record.resourceAttributes) {
            auto* resourceLogs = request.add_resource_logs();
            setOTLPAttributes(*resourceLogs->mutable_resource()->mutable_attributes(), record.resourceAttributes);
            scopeLogs = resourceLogs->add_scope_logs();
            scopeLogs->mutable_scope()->set_name(scope.name);
            currentResource = &record.resourceAttributes;
        }
        auto* logRecord = scopeLogs->add_log_records();
        logRecord->set_time_unix_nano(record.timeUnixNano);
        logRecord->set_observed_time_unix_nano(record.observedTimeUnixNano);
        logRecord->set_severity_number(otlpSeverity(record.severity));
        logRecord->mutable_body()->set_string_value(record.body);
        setOTLPAttributes(*logRecord->mutable_attributes(), record.attributes);
    }
    std::string body;
    if (!request.SerializeToString(&body)) return std::nullopt;
    return body;
}

HTTPRequest logsExportRequest(const std::string& endpoint, std::string body) {
    HTTPRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.headers = {{"Content-Type", contentType}};
    request.body = std::move(body);
    request.timeout = std::chrono::seconds(10);
    request.idleTimeout = std::chrono::seconds(10);
    request.acceptsBody = [](const HTTPResponse&) { return false; };
    return request;
}

} // namespace velmora::otlp
