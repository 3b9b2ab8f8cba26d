// The support-contact function: no credentials, the limits the feedback window checks checked
// again, and a reference for every message kept.
#include "tests/support/account_service/ServiceContext.hpp"

#include "platform/foundation/Base64.hpp"

namespace velmora::testing::account_service {

namespace support_endpoints {

// The message and diagnostics limits count UTF-16 code units, while the attachment limit counts
// decoded bytes: 2097152 is 2 MiB, which arrives as roughly 2.8 million Base64 characters.
constexpr std::size_t messageMax = 10000;
constexpr std::size_t diagnosticsMax = 131072;
constexpr std::size_t attachmentMaxBytes = 2097152;
constexpr std::size_t maxAttachments = 3;

// UTF-16 code units of UTF-8 text: one per sequence, two for a four-byte one.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so a sequence is counted at its lead byte. A
        // two-byte, a three-byte and a four-byte character, nine bytes in all, give 1 + 1 + 2 = 4
        // units.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Answers the error word of the first check that fails, or nothing when the message is acceptable.
// The order of the checks therefore decides which word a body with several faults gets.
std::optional<std::string> fault(const Json& body) {
    const std::string topic = stringMember(body, "topic").value_or("");
    if (topic != "app" && topic != "account" && topic != "purchase" && topic != "feedback" && topic != "other") {
        return "invalid_topic";
    }
    // The trimmed text serves these checks alone; the endpoint stores the request body as it
    // arrived.
    const std::string message = trimmedSpaces(stringMember(body, "message").value_or(""));
    if (message.empty()) return "empty_message";
    if (utf16Length(message) > messageMax) return "too_long";
    if (body.contains("email")) {
        const std::string email = stringMember(body, "email").value_or("");
        const std::size_t at = email.find('@');
        // Needs at least one byte on both sides of the first '@': "a@b" passes (1 + 1 < 3), "a@"
        // does not (1 + 1 = 2, its size).
        if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return "invalid_email";
    }
    if (body.contains("diagnostics")) {
        if (!body["diagnostics"].is_string()) return "invalid_diagnostics";
        if (utf16Length(body["diagnostics"].get<std::string>()) > diagnosticsMax) return "diagnostics_too_large";
    }
    if (body.contains("attachments")) {
        const Json& attachments = body["attachments"];
        if (!attachments.is_array() || attachments.size() > maxAttachments) return "invalid_attachment";
        for (const Json& attachment : attachments) {
            const std::string type = stringMember(attachment, "contentType").value_or("");
            const std::optional<Bytes> data = Base64::decode(stringMember(attachment, "data").value_or(""));
            // One bad attachment refuses the whole message, and the reply does not say which one
            // it was.
            if (trimmedSpaces(stringMember(attachment, "fileName").value_or("")).empty() ||
                (type != "image/png" && type != "image/jpeg") || !data || data->empty() ||
                data->size() > attachmentMaxBytes) {
                return "invalid_attachment";
            }
        }
    }
    return std::nullopt;
}

} // namespace support_endpoints

void installSupportEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    server.Post("/functions/v1/support-contact", [&ctx](const httplib::Request& request,
                                                        httplib::Response& response) {
        const std::optional<Json> body = jsonObjectBody(request);
        if (!body) return replyJSON(response, 400, {{"ok", false}, {"error", "invalid_request"}});
        // Validation and the reference need no database, so both happen before the mutex is taken;
        // a refused message leaves no row.
        if (const std::optional<std::string> refused = support_endpoints::fault(*body)) {
            return replyJSON(response, 400, {{"ok", false}, {"error", *refused}});
        }
        const std::string reference = "VLM-" + randomCode();
        MutexLock lock(ctx.mutex);
        Statement write = ctx.database.prepare(
            "INSERT INTO support_messages (reference_id, body, received_at) VALUES (?, ?, ?)");
        // Keeps the raw request text, so members that fault() does not look at are stored as well.
        write.bind(1, std::string_view(reference)).bind(2, std::string_view(request.body)).bind(3, ctx.now());
        write.step();
        replyJSON(response, 200, {{"ok", true}, {"referenceId", reference}});
    });
}

} // namespace velmora::testing::account_service
