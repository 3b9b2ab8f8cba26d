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

protected:
    NetworkEgressError(Kind kind, const std::string& message);

private:
    Kind kind_;
};

// The request tracer handed the egress a request that differs from the
// caller's in more than the trace header. Nothing was sent. A refusal by the
// egress's rules (kind `refused`), so a caller that answers egress failures
// answers this one too; any two are equal.
class TracerChangedTheRequest : public NetworkEgressError {
public:
    TracerChangedTheRequest();
    friend bool operator==(const TracerChangedTheRequest&, const TracerChangedTheRequest&) { return true; }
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
    // What a tracer is given to send the request it traced: an execute function
    // that first checks the request against the caller's (onlyTraceHeaderAdded)
    // and throws TracerChangedTheRequest, sending nothing, when it differs.
    using SendFunction = ExecuteFunction;

    // The crash reporter's trace-propagation header, the only header a tracer
    // may add or change. Names are compared in lower case.
    static constexpr std::string_view traceHeaderName = "sentry-trace";

    // A process-wide request tracer. The egress hands it every request of a
    // traced surface while it is installed; it may add the trace header and
    // nothing else, and it reports failed requests.
    class RequestTracing {
    public:
        virtual ~RequestTracing() = default;
        // Sends `request` through `send` (at most once) and returns or rethrows
        // what `send` gives.
        virtual Task<HTTPExchange> trace(HTTPRequest request, Surface surface, SendFunction send) = 0;
        // A request of `surface` failed; `status` is the HTTP status, absent when
        // no answer came; `traceID` the identifier the caller attached to it.
        virtual void requestFailed(Surface surface, std::optional<int> status, std::string traceID) = 0;
    };

    // The surfaces whose requests pass the installed tracer: clipboardSync,
    // accountIdentity, usageTelemetry. Requests of any other surface never do.
    static const std::vector<Surface>& tracedSurfaces();
    static bool isTraced(Surface surface);

    // The tracer slot, empty at start. Each read and each write is atomic; a
    // request keeps the tracer it read to its end, a new one applies from the
    // next request on.
    static std::shared_ptr<RequestTracing> tracer();
    static void setTracer(std::shared_ptr<RequestTracing> tracer);

    // A fresh trace identifier: 16 bytes from the secure random source (drawn
    // again when all are zero) as 32 lower-case hexadecimal digits.
    static std::string newTraceID();

    // Whether `traced` differs from `original` in nothing but the trace header:
    // the same URL, method and body byte for byte, the same pinned addresses
    // (they decide where the request goes), and the same header fields once
    // names are lower-cased and the trace header is set aside (values compared
    // as they are, a repeated field counting as often as it appears). Time-outs,
    // caps and callbacks are not compared: the request sent keeps the caller's.
    static bool onlyTraceHeaderAdded(const HTTPRequest& original, const HTTPRequest& traced);

    // For tests only: every connection goes to 127.0.0.1 on this port, whatever
    // the URL and pins say, so a loopback test server stands in for outside
    // hosts. Without a CA file the route speaks plain http. With one it keeps
    // https: the server's certificate must chain to the certificates in that
    // file and nothing else (the system's trust store is not consulted) and must
    // name the URL's host, as for a real host. The program never builds a route
    // outside its explicit testing mode.
    struct TestLoopbackRoute {
        std::uint16_t port = 0;
        // PEM certificates; empty: plain http.
        std::string caFile{};
    };

    // The User-Agent of our own requests: "Velmora/" and the version.
    static const std::string& userAgent();

    explicit NetworkEgress(std::size_t workerCount = 4);
    NetworkEgress(std::size_t workerCount, TestLoopbackRoute route);
    ~NetworkEgress();
    NetworkEgress(const NetworkEgress&) = delete;
    NetworkEgress& operator=(const NetworkEgress&) = delete;

    // Whether a test route sends every connection to loopback (see TestLoopbackRoute).
    bool hasTestRoute() const { return route_.has_value(); }

    // An execute function bound to one surface. It holds the egress by
    // reference: the egress must outlive its use.
    ExecuteFunction execute(Surface surface);

    // Runs the exchange on a worker thread; the awaiting task continues where
    // it was. Cancelling the request's token ends a running transfer within a
    // fraction of a second with CancelledError. A request of a traced surface
    // goes through the tracer installed when it starts, if any.
    Task<HTTPExchange> perform(Surface surface, HTTPRequest request);

    // Stops taking work: queued exchanges are dropped (their awaiters get
    // CancelledError), running ones finish.
    void shutdown();

private:
    Task<HTTPExchange> performUntraced(Surface surface, HTTPRequest request);
    // The tracer's send: the caller's request with the tracer's trace header, or
    // TracerChangedTheRequest when the tracer changed anything else.
    Task<HTTPExchange> sendTraced(Surface surface, HTTPRequest original, HTTPRequest traced);
    HTTPExchange performHere(Surface surface, const HTTPRequest& request) const;

    std::unique_ptr<ThreadPool> workers_;
    std::optional<TestLoopbackRoute> route_;
};

} // namespace velmora
