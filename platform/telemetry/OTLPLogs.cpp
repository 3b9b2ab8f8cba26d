/*
 * Turns a batch of log records into the HTTP request that uploads them, in two separate steps. The
 * records go through a function found in a separately loaded library and come back as a byte
 * string, or as a logged failure; that string then becomes the body of a POST, unchanged. The
 * steps share no state, and the caller must check the first one's result before taking the second.
 */
#include "platform/telemetry/OTLPLogs.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProgramLibrary.hpp"
#include "platform/net/NetworkEgress.hpp"

namespace velmora::otlp {

LogsEncoderLibrary::LogsEncoderLibrary(std::filesystem::path library, std::string function)
    : encode_(std::move(library), std::move(function), "the usage report encoder") {}

LogsEncoderLibrary& LogsEncoderLibrary::beside() {
    // Built by the first call and shared by later ones; the language makes this safe when several
    // threads arrive together.
    static LogsEncoderLibrary library(ProgramLibrary::programFolder() / "libvelmora_otlp_proto.so",
                                      "velmora_encode_otlp_logs");
    return library;
}

std::optional<std::string> LogsEncoderLibrary::encode(const InstrumentationScope& scope,
                                                      std::span<const LogRecord> records, std::string& failure) {
    const auto encoder = reinterpret_cast<Encode>(encode_.address(failure));
    if (encoder == nullptr) return std::nullopt;
    // Kept local, so whatever the encoder wrote before refusing never reaches the caller.
    std::string body;
    // C++ objects cross the library boundary by address here, so program and library must be built
    // with the same layout of LogRecord, InstrumentationScope and std::string.
    if (!encoder(&scope, records.data(), records.size(), &body)) {
        failure = "the encoder refused the message";
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> encodeExportLogsServiceRequest(const InstrumentationScope& scope, std::span<const LogRecord> records) {
    std::string failure;
    std::optional<std::string> body = LogsEncoderLibrary::beside().encode(scope, records, failure);
    if (!body) Logger("Telemetry").error("A usage report cannot be encoded: {}", {pub(failure)});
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
