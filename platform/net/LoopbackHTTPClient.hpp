#pragma once

#include "platform/net/LoopbackEndpoint.hpp"
#include "platform/runtime/CancellationToken.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// Why a loopback transfer ended without an answer. The message names the kind
// only, never the URL or a body.
class LoopbackHTTPError : public std::runtime_error {
public:
    enum class Kind {
        connectionFailed, // nothing listens, or the connection broke
        timedOut,         // no connection within the connect time-out, or no byte within the idle time-out
        responseTooLarge, // the body passed the response cap
        transferFailed,   // anything else curl reports
    };

    explicit LoopbackHTTPError(Kind kind);
    Kind kind() const { return kind_; }
    static const char* kindName(Kind kind);

private:
    Kind kind_;
};

struct LoopbackHTTPRequest {
    std::string body;
    std::string contentType = "application/json";
    std::string accept = "*/*";
    std::chrono::milliseconds connectTimeout{5'000};
    // The transfer ends when no byte arrives for this long.
    std::chrono::seconds idleTimeout{60};
    // Bodies larger than this end the transfer with responseTooLarge.
    std::size_t maxResponseBytes = 1024 * 1024;
};

// A small HTTP/1.1 client for servers on this machine's loopback interface (a
// local model server). It never leaves the machine: the endpoint is a parsed
// LoopbackEndpoint, only the http protocol is enabled, redirects are not
// followed, proxies are never used and "localhost" is pinned to 127.0.0.1 and
// ::1 rather than resolved.
//
// post() blocks the calling thread for the whole transfer: call it from a
// worker queue, never from the main executor. Thread-safe (each call has its own
// handle).
class LoopbackHTTPClient {
public:
    LoopbackHTTPClient() = delete;

    // POSTs the body and returns the HTTP status. For a 2xx answer `onBody`
    // receives the body in pieces as they arrive, on the calling thread; for
    // any other status the body is read (within the cap) and dropped. An
    // exception thrown by `onBody` ends the transfer and reaches the caller.
    // Throws CancelledError when `token` is cancelled (the transfer stops within
    // a fraction of a second), LoopbackHTTPError for a failed transfer.
    static long post(const LoopbackEndpoint& endpoint, const LoopbackHTTPRequest& request,
                     const std::function<void(std::string_view)>& onBody, const CancellationToken& token);
};

} // namespace velmora
