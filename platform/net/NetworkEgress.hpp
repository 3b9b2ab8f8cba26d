#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ThreadPool;

struct HTTPHeaderField {
    std::string name{};
    std::string value{};
    bool operator==(const HTTPHeaderField&) const = default;
};

struct HTTPResponse {
    long statusCode = 0;
    // In the order received; names as the server wrote them.
    std::vector<HTTPHeaderField> headers{};

    // The first field of that name, compared without regard to letter case.
    std::optional<std::string> header(std::string_view name) const;
};

// The certificates a server presented for `host`, leaf first, each in DER form.
struct HTTPServerTrust {
    std::string host{};
    std::vector<Bytes> certificateChain{};
};

struct HTTPRequest {
    std::string method = "GET";
    // Absolute, ASCII only (host names already in their punycode form).
    std::string url{};
    std::vector<HTTPHeaderField> headers{};
    std::string body{};
    // The whole exchange, connection included.
    std::chrono::milliseconds timeout{60'000};
    // The exchange ends when no byte moves for this long (checked about once a second).
    std::chrono::milliseconds idleTimeout{30'000};
    // The addresses (IPv4 or IPv6 text) the caller resolved and checked for
    // the URL's host: the connection goes to one of these and nowhere else,
    // and no name is ever looked up again. A request without any is refused.
    std::vector<std::string> pinnedAddresses{};
    // The most body bytes kept. Past it the exchange fails with
    // responseTooLarge, or, with `truncateAtCap`, ends early with the first
    // `maxResponseBytes` bytes as a complete answer.
    std::size_t maxResponseBytes = 1024 * 1024;
    bool truncateAtCap = false;
    // Asked once the response head is in: false ends the exchange at once with
    // an empty body (the head is still returned). Absent: every body is read.
    std::function<bool(const HTTPResponse&)> acceptsBody{};
    // Asked after each received block with the body so far: true ends the
    // exchange early with what has arrived, as a complete answer.
    std::function<bool(std::string_view body)> bodyIsComplete{};
    CancellationToken cancellation{};
    // For a server the user named (WebDAV): asked on the worker thread only when
    // the system's trust store refuses the server's certificate, its chain or its
    // name; true accepts this one connection anyway (the caller checks a pin of
    // its own). The certificate is never taken unchecked: absent, or answering
    // false, the exchange fails as for every other request.
    std::function<bool(const HTTPServerTrust&)> acceptsUntrustedServer{};
};

struct HTTPExchange {
    Bytes body{};
    HTTPResponse response{};
};

// Why an exchange ended without an answer. The message names the kind only,
// never the URL, a header or a body.
class NetworkEgressError : public std::runtime_error {
public:
    enum class Kind {
        refused,          // the request broke the egress rules (scheme, pins, an address outside them)
        connectionFailed, // no connection, or it broke
        timedOut,         // the total or the idle time-out passed
        responseTooLarge, // the body passed the cap
        transferFailed,   // anything else the transfer reports
    };

    explicit NetworkEgressError(Kind kind);
    Kind kind() const { return kind_; }
    static const char* kindName(Kind kind);

private:
    Kind kind_;
};

// The one way requests leave for hosts outside this machine. Every request
// carries the surface it serves, runs on the egress's own worker threads and
// obeys the same rules: https only, no proxy, no cookies, no cache, redirects
// never followed (a 3xx answer comes back to the caller, who checks the target
// and asks again), a total and an idle time-out, a cap on the body, and a
// connection only to the addresses the caller checked (the host is pinned to
// them and every socket is checked against them before it opens).
//
// Clients hold an ExecuteFunction from execute(surface) rather than the egress
// itself, so a test hands them a function of its own and needs no network.
class NetworkEgress {
public:
    enum class Surface {
        clipboardSync,
        linkPreview,
        accountIdentity,
        softwareUpdate,
        usageTelemetry,
        crashReports,
        feedback,
        pushRegistration,
    };
    static const std::vector<Surface>& allSurfaces();
    static std::string_view rawValue(Surface surface);
    static std::optional<Surface> surfaceFromRawValue(std::string_view raw);

    // Request in; body and response out; may throw NetworkEgressError or
    // CancelledError. Callable from any task, any number of times at once.
    using ExecuteFunction = std::function<Task<HTTPExchange>(HTTPRequest)>;

    // For tests only: every connection goes to 127.0.0.1 on this port over
    // plain http, whatever the URL and pins say, so a loopback test server
    // stands in for outside hosts. The program never builds one.
    struct TestLoopbackRoute {
        std::uint16_t port = 0;
    };

    // The User-Agent of our own requests: "Velmora/" and the version.
    static const std::string& userAgent();

    explicit NetworkEgress(std::size_t workerCount = 4);
    NetworkEgress(std::size_t workerCount, TestLoopbackRoute route);
    ~NetworkEgress();
    NetworkEgress(const NetworkEgress&) = delete;
    NetworkEgress& operator=(const NetworkEgress&) = delete;

    // An execute function bound to one surface. It holds the egress by
    // reference: the egress must outlive its use.
    ExecuteFunction execute(Surface surface);

    // Runs the exchange on a worker thread; the awaiting task continues where
    // it was. Cancelling the request's token ends a running transfer within a
    // fraction of a second with CancelledError.
    Task<HTTPExchange> perform(Surface surface, HTTPRequest request);

    // Stops taking work: queued exchanges are dropped (their awaiters get
    // CancelledError), running ones finish.
    void shutdown();

private:
    HTTPExchange performHere(Surface surface, const HTTPRequest& request) const;

    std::unique_ptr<ThreadPool> workers_;
    std::optional<TestLoopbackRoute> route_;
};

} // namespace velmora
