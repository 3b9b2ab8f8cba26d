/*
 * Sends a user's message to the support service and reduces every answer to a Result, with a
 * reference when the service gave one. sendWithReference is the main path: it checks the limits
 * locally, has makeRequest build the JSON POST, runs it through the injected execute function and
 * lets interpret read the reply. send and sendWithNewClient are thin coroutines over it. Local
 * refusals and transport errors come back as results, while cancellation is thrown on to the
 * caller.
 */
#include "core/account/service/FeedbackClient.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/net/HostAddresses.hpp"
#include "platform/net/PinnedEgress.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const Logger& feedbackClientLog() {
    static const Logger logger("FeedbackClient");
    return logger;
}

// Only spaces and tabs are cut, and only at the ends: for "  ab " the first kept index is 2 and
// the last is 3, which gives length 2 and "ab".
std::string identifierValueTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string valueOrUnknown(const std::optional<std::string>& value) {
    if (!value) return "unknown";
    std::string trimmed = identifierValueTrimmed(*value);
    return trimmed.empty() ? std::string("unknown") : trimmed;
}

// Each code point outside 32...126 becomes one "?"; bytes that are not UTF-8
// count as one code point each.
std::string printableASCII(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back(byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '?');
            ++i;
            continue;
        }
        std::size_t length = 1;
        // The lead byte tells how many bytes the code point should have; a stray continuation byte
        // matches none of the patterns and keeps length 1.
        if ((byte & 0xE0) == 0xC0) length = 2;
        else if ((byte & 0xF0) == 0xE0) length = 3;
        else if ((byte & 0xF8) == 0xF0) length = 4;
        std::size_t taken = 1;
        // Stops at the first byte that is not a continuation byte, so a cut-off sequence does not
        // swallow the text after it. The two bytes C3 A9 become one "?", while E2 followed by "A"
        // becomes "?A".
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            ++taken;
        }
        out.push_back('?');
        i += taken;
    }
    return out;
}

bool attachmentIsAcceptable(const FeedbackClient::Attachment& attachment) {
    if (Text::trimmingSpacesAndNewlines(attachment.fileName).empty()) return false;
    // The comparison is exact, so "image/PNG" or a type with parameters is refused.
    if (attachment.contentType != "image/png" && attachment.contentType != "image/jpeg") return false;
    // The limit counts the raw bytes; the Base64 text in the request is about a third longer.
    return !attachment.data.empty() && attachment.data.size() <= FeedbackClient::attachmentMaxBytes;
}

// A clock set back while the form was open gives a negative span, which is reported as 0, as is a
// span that is not finite. Otherwise the value is rounded, not cut: 1.2346 seconds becomes 1235.
std::int64_t elapsedMilliseconds(double elapsedSeconds) {
    if (!std::isfinite(elapsedSeconds) || elapsedSeconds < 0) return 0;
    return static_cast<std::int64_t>(std::round(elapsedSeconds * 1000.0));
}

} // namespace

// topicFromRawValue searches this list, so a new topic has to be added here as well or its raw
// value will not be recognised.
const std::vector<FeedbackClient::Topic>& FeedbackClient::allTopics() {
    static const std::vector<Topic> topics{Topic::app, Topic::account, Topic::purchase, Topic::feedback, Topic::other};
    return topics;
}

// These words go into the request's "topic" member, so changing one changes what the service
// receives.
std::string_view FeedbackClient::rawValue(Topic topic) {
    switch (topic) {
    case Topic::app: return "app";
    case Topic::account: return "account";
    case Topic::purchase: return "purchase";
    case Topic::feedback: return "feedback";
    case Topic::other: return "other";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new topic lacks a case.
    return "other";
}

std::optional<FeedbackClient::Topic> FeedbackClient::topicFromRawValue(std::string_view raw) {
    for (const Topic topic : allTopics()) {
        if (rawValue(topic) == raw) return topic;
    }
    return std::nullopt;
}

std::string_view FeedbackClient::label(Topic topic) {
    switch (topic) {
    case Topic::app: return "Problem with the app";
    case Topic::account: return "Account or sign-in";
    case Topic::purchase: return "Purchase or refund";
    case Topic::feedback: return "Suggestion or idea";
    case Topic::other: return "Something else";
    }
    return "Something else";
}

// Advice for the caller: the sending path does not consult it, and a blank address just leaves the
// "email" member out.
bool FeedbackClient::requiresReplyAddress(Topic topic) {
    return topic == Topic::account || topic == Topic::purchase;
}

std::string_view FeedbackClient::resultName(Result result) {
    switch (result) {
    case Result::sent: return "sent";
    case Result::invalidEmail: return "invalidEmail";
    case Result::emptyMessage: return "emptyMessage";
    case Result::tooLong: return "tooLong";
    case Result::diagnosticsTooLarge: return "diagnosticsTooLarge";
    case Result::invalidAttachment: return "invalidAttachment";
    case Result::rateLimited: return "rateLimited";
    case Result::failed: return "failed";
    }
    return "failed";
}

FeedbackClient::FeedbackClient(const AccountServiceConfig& config, std::string client, std::function<Date()> now,
                               ExecuteFunction execute)
    : client_(std::move(client)), now_(std::move(now)), execute_(std::move(execute)) {
    endpoint_ = config.url;
    // A base ending in "/v1" and one ending in "/v1/" lead to the same endpoint.
    if (endpoint_.empty() || endpoint_.back() != '/') endpoint_.push_back('/');
    endpoint_ += endpointPath;
    // An empty clock is replaced here, so the sending path can call now_ without a check;
    // sendWithNewClient relies on this when it passes nullptr.
    if (!now_) now_ = [] { return Date::now(); };
}

// With version "2.1", build " 45 " and no system version, the result is "Linux/2.1 (45); Linux
// unknown". The text becomes a header value, and replacing control characters keeps a line break
// in a version from getting into it.
std::string FeedbackClient::clientIdentifier(const BuildInfo& info, const std::optional<std::string>& systemVersion) {
    const std::string joined = "Linux/" + valueOrUnknown(info.shortVersion) + " (" + valueOrUnknown(info.buildVersion) +
                               ");" + " Linux " + valueOrUnknown(systemVersion);
    std::string identifier = printableASCII(joined);
    // Cutting after the replacement means that one byte is one character, so the cut cannot split
    // a code point.
    if (identifier.size() > 120) identifier.resize(120);
    return identifier;
}

std::string FeedbackClient::defaultClientIdentifier(BuildInfo info) {
    const std::optional<std::string> systemVersion = ProcessInfo::systemVersionID();
    // Values already present in `info` win; the build's own identity only fills the gaps, and what
    // is still missing or blank becomes "unknown".
    if (!info.shortVersion) info.shortVersion = BuildIdentity::version();
    if (!info.buildVersion) info.buildVersion = BuildIdentity::buildText();
    return clientIdentifier(info, systemVersion);
}

std::vector<std::string> FeedbackClient::systemResolve(const std::string& host) { return systemHostAddresses(host); }

FeedbackClient::ExecuteFunction FeedbackClient::egressExecute(NetworkEgress& egress, Executor& lookup,
                                                             HostResolver resolver) {
    return pinnedEgressExecute(egress, NetworkEgress::Surface::feedback, &lookup, std::move(resolver));
}

// Enforces no limits itself: sendWithReference checks them first. Blank optional parts are left
// out of the body instead of being sent as empty strings. Writing the JSON can throw
// FoundationJSONWriter::EncodingError, which sendWithReference turns into a failed result.
HTTPRequest FeedbackClient::makeRequest(Topic topic, std::string_view message, std::string_view email, double elapsed,
                                        const std::optional<std::string>& diagnostics,
                                        const std::vector<Attachment>& attachments) const {
    nlohmann::json body = nlohmann::json::object();
    body["topic"] = std::string(rawValue(topic));
    body["message"] = Text::trimmingSpacesAndNewlines(message);
    body["elapsedMs"] = elapsedMilliseconds(elapsed);
    if (std::string reply = Text::trimmingSpacesAndNewlines(email); !reply.empty()) body["email"] = std::move(reply);
    if (diagnostics) {
        if (std::string text = Text::trimmingSpacesAndNewlines(*diagnostics); !text.empty()) body["diagnostics"] = std::move(text);
    }
    if (!attachments.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& attachment : attachments) {
            // Each entry is a list of pairs that start with a string, which the JSON library
            // builds as an object and not as nested arrays.
            list.push_back({{"fileName", attachment.fileName},
                            {"contentType", attachment.contentType},
                            {"data", Base64::encode(std::span<const std::uint8_t>(attachment.data))}});
        }
        body["attachments"] = std::move(list);
    }
    HTTPRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.timeout = requestTimeout;
    request.headers = {{"Content-Type", "application/json"}, {clientHeader, client_}};
    // Sorted keys make the body's member order independent of the order of the assignments above.
    request.body = FoundationJSONWriter({.sortedKeys = true}).write(body);
    return request;
}

FeedbackClient::Response FeedbackClient::interpret(long statusCode, std::string_view body) {
    // With exceptions turned off, a body that is not JSON comes back as a discarded value, so an
    // HTML error page ends as failed whatever the status.
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return {Result::failed, std::nullopt};
    if (statusCode >= 200 && statusCode <= 299) {
        const auto ok = reply.find("ok");
        // Success needs both a 2xx status and a boolean true. A 200 with "ok" false goes on to the
        // error codes below, and a 500 with "ok" true and no error is failed.
        if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
            Response response{Result::sent, std::nullopt};
            const auto reference = reply.find("referenceId");
            // The reference is optional: without it, or when it is not a string, the message still
            // counts as sent.
            if (reference != reply.end() && reference->is_string()) response.referenceId = reference->get<std::string>();
            return response;
        }
    }
    // From here the status no longer matters, only the code in the body: a 429 without a known
    // "error" text is failed, not rateLimited.
    const auto error = reply.find("error");
    if (error == reply.end() || !error->is_string()) return {Result::failed, std::nullopt};
    const auto& code = error->get_ref<const std::string&>();
    if (code == "invalid_email") return {Result::invalidEmail, std::nullopt};
    if (code == "empty_message") return {Result::emptyMessage, std::nullopt};
    if (code == "too_long") return {Result::tooLong, std::nullopt};
    if (code == "diagnostics_too_large" || code == "invalid_diagnostics") return {Result::diagnosticsTooLarge, std::nullopt};
    if (code == "invalid_attachment") return {Result::invalidAttachment, std::nullopt};
    if (code == "rate_limited") return {Result::rateLimited, std::nullopt};
    return {Result::failed, std::nullopt};
}

Task<FeedbackClient::Response> FeedbackClient::sendWithReference(Topic topic, std::string message, std::string email,
                                                                 Date openedAt, std::optional<std::string> diagnostics,
                                                                 std::vector<Attachment> attachments) const {
    // Limits are measured on the trimmed text, the same text that is sent, so surrounding blank
    // lines do not count against the user. A message of exactly messageMax units passes.
    const std::string trimmedMessage = Text::trimmingSpacesAndNewlines(message);
    if (trimmedMessage.empty()) co_return Response{Result::emptyMessage, std::nullopt};
    if (Text::utf16Length(trimmedMessage) > messageMax) co_return Response{Result::tooLong, std::nullopt};
    std::optional<std::string> trimmedDiagnostics;
    if (diagnostics) {
        // Blank diagnostics become an empty string here, and makeRequest then drops them.
        trimmedDiagnostics = Text::trimmingSpacesAndNewlines(*diagnostics);
        if (Text::utf16Length(*trimmedDiagnostics) > diagnosticsMax) co_return Response{Result::diagnosticsTooLarge, std::nullopt};
    }
    if (attachments.size() > maxAttachments) co_return Response{Result::invalidAttachment, std::nullopt};
    // One unacceptable attachment refuses the whole message; nothing is sent with the rest.
    for (const auto& attachment : attachments) {
        if (!attachmentIsAcceptable(attachment)) co_return Response{Result::invalidAttachment, std::nullopt};
    }
    // Measured after the checks from the moment given as openedAt; the clock is read only when a
    // request is about to be built.
    const double elapsed = now_().timeIntervalSince(openedAt);
    HTTPRequest request;
    try {
        request = makeRequest(topic, trimmedMessage, email, elapsed, trimmedDiagnostics, attachments);
    } catch (const FoundationJSONWriter::EncodingError& error) {
        feedbackClientLog().error("The feedback request could not be encoded ({}): nothing was sent", {LogValue::makePublic(error.what())});
        co_return Response{Result::failed, std::nullopt};
    }
    if (!execute_) {
        feedbackClientLog().error("The feedback client has no way to send: nothing was sent");
        co_return Response{Result::failed, std::nullopt};
    }
    HTTPExchange exchange;
    try {
        auto pending = execute_(std::move(request));
        exchange = co_await std::move(pending);
    } catch (const CancelledError&) {
        // Cancellation is not a failed send, so it leaves unlogged and unchanged; this handler
        // stands ahead of the general one to keep it apart.
        throw;
    } catch (const std::exception& error) {
        feedbackClientLog().error("The feedback request failed ({})", {LogValue::makePublic(error.what())});
        co_return Response{Result::failed, std::nullopt};
    }
    // The view borrows the bytes of `exchange`, which has to stay in place until interpret has
    // returned.
    const std::string_view body(reinterpret_cast<const char*>(exchange.body.data()), exchange.body.size());
    const Response response = interpret(exchange.response.statusCode, body);
    // The log line carries only the status and the result's name, not the user's text or the
    // service's reply.
    if (response.result != Result::sent) {
        feedbackClientLog().notice("The support service answered HTTP {}: {}",
                                   {LogValue::makePublic(std::to_string(exchange.response.statusCode)),
                                    LogValue::makePublic(std::string(resultName(response.result)))});
    }
    co_return response;
}

Task<FeedbackClient::Response> FeedbackClient::sendWithNewClient(AccountServiceConfig config, std::string client,
                                                                 ExecuteFunction execute, Topic topic, std::string message,
                                                                 std::string email, Date openedAt,
                                                                 std::optional<std::string> diagnostics,
                                                                 std::vector<Attachment> attachments) {
    // The client is a local of this coroutine, and sendWithReference keeps using it through `this`
    // after it suspends. Awaiting here, instead of returning the inner task, keeps the client
    // alive until the reply has been read.
    const FeedbackClient sender(config, std::move(client), nullptr, std::move(execute));
    auto pending = sender.sendWithReference(topic, std::move(message), std::move(email), openedAt, std::move(diagnostics),
                                            std::move(attachments));
    co_return co_await std::move(pending);
}

// Same path and same checks as sendWithReference; only the reference is dropped.
Task<FeedbackClient::Result> FeedbackClient::send(Topic topic, std::string message, std::string email, Date openedAt,
                                                  std::optional<std::string> diagnostics,
                                                  std::vector<Attachment> attachments) const {
    auto pending = sendWithReference(topic, std::move(message), std::move(email), openedAt, std::move(diagnostics),
                                     std::move(attachments));
    const Response response = co_await std::move(pending);
    co_return response.result;
}

} // namespace velmora
