#pragma once

#include "core/account/AccountServiceConfig.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Executor;

// Sends one support message to the account service's support-contact function:
// a topic, the message, an optional reply address, optional diagnostics and up
// to three screenshots. The limits are checked before anything is encoded or
// sent; every refusal, transport failure and answer of the service comes back
// as one of the results, never as an exception. The request carries no
// credentials and is not retried.
class FeedbackClient {
public:
    static constexpr std::size_t messageMax = 10000;       // UTF-16 units, after trimming
    static constexpr std::size_t diagnosticsMax = 131072;  // UTF-16 units, after trimming
    static constexpr std::size_t attachmentMaxBytes = 2097152;
    static constexpr std::size_t maxAttachments = 3;
    static constexpr const char* endpointPath = "functions/v1/support-contact";
    static constexpr const char* clientHeader = "X-Velmora-Client";
    static constexpr std::chrono::seconds requestTimeout{30};

    enum class Topic { app, account, purchase, feedback, other };
    static const std::vector<Topic>& allTopics();
    static std::string_view rawValue(Topic topic);
    static std::optional<Topic> topicFromRawValue(std::string_view raw);
    static std::string_view label(Topic topic);
    static bool requiresReplyAddress(Topic topic);

    struct Attachment {
        std::string fileName;
        std::string contentType;
        Bytes data;
        bool operator==(const Attachment&) const = default;
    };

    enum class Result { sent, invalidEmail, emptyMessage, tooLong, diagnosticsTooLarge, invalidAttachment, rateLimited, failed };
    static std::string_view resultName(Result result);

    struct Response {
        Result result = Result::failed;
        std::optional<std::string> referenceId;
        bool operator==(const Response&) const = default;
    };

    // What the client header says about this build: the program's version and
    // build, and the system's version (VERSION_ID of /etc/os-release).
    struct BuildInfo {
        std::optional<std::string> shortVersion;
        std::optional<std::string> buildVersion;
    };

    using ExecuteFunction = NetworkEgress::ExecuteFunction;
    using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;

    // `endpoint` is the configuration's URL with `endpointPath` appended.
    FeedbackClient(const AccountServiceConfig& config, std::string client, std::function<Date()> now,
                   ExecuteFunction execute);

    const std::string& endpoint() const { return endpoint_; }
    const std::string& client() const { return client_; }

    // "Linux/<version> (<build>); Linux <system version>": each value trimmed of
    // spaces and tabs and "unknown" when missing or empty; characters outside
    // printable ASCII become "?"; at most 120 characters.
    static std::string clientIdentifier(const BuildInfo& info, const std::optional<std::string>& systemVersion);
    // The identifier of this build on this system; what `info` leaves out is
    // this build's (BuildIdentity: its version and the 12-digit build).
    static std::string defaultClientIdentifier(BuildInfo info = {});

    // The feedback executor over the egress: the host of each request is
    // resolved on `lookup` and the connection pinned to those addresses. The
    // egress and the executor must outlive the function's use.
    static ExecuteFunction egressExecute(NetworkEgress& egress, Executor& lookup, HostResolver resolver = &systemResolve);
    // getaddrinfo's answers; an IP literal is its own answer.
    static std::vector<std::string> systemResolve(const std::string& host);

    Task<Response> sendWithReference(Topic topic, std::string message, std::string email, Date openedAt,
                                     std::optional<std::string> diagnostics, std::vector<Attachment> attachments) const;
    // One send by a client made for it and kept alive by the task itself (a
    // task of a member function holds only a pointer to its client).
    static Task<Response> sendWithNewClient(AccountServiceConfig config, std::string client, ExecuteFunction execute,
                                            Topic topic, std::string message, std::string email, Date openedAt,
                                            std::optional<std::string> diagnostics, std::vector<Attachment> attachments);
    Task<Result> send(Topic topic, std::string message, std::string email, Date openedAt,
                      std::optional<std::string> diagnostics, std::vector<Attachment> attachments) const;

    // The support-contact request. `elapsed` is in seconds. Throws
    // FoundationJSONWriter::EncodingError when the body cannot be written.
    HTTPRequest makeRequest(Topic topic, std::string_view message, std::string_view email, double elapsed,
                            const std::optional<std::string>& diagnostics,
                            const std::vector<Attachment>& attachments) const;

    // The answer's body and status as a response (steps after the exchange).
    static Response interpret(long statusCode, std::string_view body);

private:
    std::string endpoint_;
    std::string client_;
    std::function<Date()> now_;
    ExecuteFunction execute_;
};

} // namespace velmora
