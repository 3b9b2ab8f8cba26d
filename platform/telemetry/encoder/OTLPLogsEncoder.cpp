// The OTLP logs export request in binary Protocol Buffers, through the messages
// protoc generates from our .proto files. This file and those messages are the
// library libvelmora_otlp_proto.so, which the program loads with the first usage
// report it encodes (otlp::LogsEncoderLibrary): libprotobuf comes with it.

#include "platform/telemetry/OTLPLogs.hpp"

#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

#include <type_traits>

namespace {

namespace common = opentelemetry::proto::common::v1;
namespace logs = opentelemetry::proto::logs::v1;
using velmora::otlp::InstrumentationScope;
using velmora::otlp::KeyValue;
using velmora::otlp::LogRecord;
using velmora::otlp::SeverityNumber;

// Appends the attributes in their given order and keeps duplicate keys. An empty value is still
// set as a string, which in the message differs from having no value.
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
    // Reached only by a number that names no enumerator, such as one cast from an integer.
    return logs::SEVERITY_NUMBER_UNSPECIFIED;
}

} // namespace

// C linkage keeps the symbol equal to the plain name that LogsEncoderLibrary::beside looks up, and
// default visibility exports it even if the library is built with hidden symbols. Renaming it here
// means renaming it there.
extern "C" __attribute__((visibility("default"))) bool velmora_encode_otlp_logs(const InstrumentationScope* scope,
                                                                               const LogRecord* records,
                                                                               std::size_t count, std::string* body) {
    // The type the program calls it through.
    static_assert(std::is_same_v<decltype(&velmora_encode_otlp_logs), velmora::otlp::LogsEncoderLibrary::Encode>);
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest request;
    logs::ScopeLogs* scopeLogs = nullptr;
    // Points into the caller's records, which must stay unchanged during the call. Null until the
    // first record, so scopeLogs is set before its first use.
    const std::vector<KeyValue>* currentResource = nullptr;
    for (const LogRecord& record : std::span<const LogRecord>(records, count)) {
        // Compared with the current run only, not with earlier ones: resources A, A, B, A give
        // three entries with 2, 1 and 1 records. The comparison covers the order of the attributes
        // too, so the same pairs in another order start a new entry.
        if (!currentResource || *currentResource != record.resourceAttributes) {
            auto* resourceLogs = request.add_resource_logs();
            setOTLPAttributes(*resourceLogs->mutable_resource()->mutable_attributes(), record.resourceAttributes);
            scopeLogs = resourceLogs->add_scope_logs();
            scopeLogs->mutable_scope()->set_name(scope->name);
            currentResource = &record.resourceAttributes;
        }
        // Goes into the entry opened last, which is how the order of the records survives the
        // grouping.
        auto* logRecord = scopeLogs->add_log_records();
        logRecord->set_time_unix_nano(record.timeUnixNano);
        logRecord->set_observed_time_unix_nano(record.observedTimeUnixNano);
        logRecord->set_severity_number(otlpSeverity(record.severity));
        logRecord->mutable_body()->set_string_value(record.body);
        setOTLPAttributes(*logRecord->mutable_attributes(), record.attributes);
    }
    // Replaces what the string held. With no records the request is empty and serializes to zero
    // bytes, which still counts as success.
    return request.SerializeToString(body);
}
