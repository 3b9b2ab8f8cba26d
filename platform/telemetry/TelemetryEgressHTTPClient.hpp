#pragma once

#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <variant>

namespace velmora {

class Executor;

// The HTTP client of the usage-telemetry export. Before every request it asks once more whether
// sending may go on (the user's usage consent), sends through the egress, and counts the sends it
// started in the background so that quitting can wait for them. Safe to use from any thread.
class TelemetryEgressHTTPClient {
public:
    // Why a send failed, compared by kind and status code.
    class Failure : public std::runtime_error {
    public:
        enum class Kind {
            status,           // an HTTP status outside 200 to 299
            consentWithdrawn, // `mayProceed` said no: no request was made
            nonHTTPResponse,  // the answer had no HTTP status
        };
        static Failure status(long code) { return Failure(Kind::status, code); }
        static Failure consentWithdrawn() { return Failure(Kind::consentWithdrawn, 0); }
        static Failure nonHTTPResponse() { return Failure(Kind::nonHTTPResponse, 0); }

        Kind kind() const { return kind_; }
        // The status of `status`; 0 for the other kinds.
        long code() const { return code_; }
        bool operator==(const Failure& other) const { return kind_ == other.kind_ && code_ == other.code_; }

    private:
        Failure(Kind kind, long code);
        Kind kind_;
        long code_;
    };

    using MayProceed = std::function<bool()>;
    using Execute = NetworkEgress::ExecuteFunction;
    // The HTTP response, or the error the send failed with (a Failure, the egress's own errors, or
    // CancelledError when the background executor dropped the send).
    using Result = std::variant<HTTPResponse, std::exception_ptr>;
    using Completion = std::function<void(Result)>;

    // `background` runs the counted sends; it must outlive them.
    TelemetryEgressHTTPClient(MayProceed mayProceed, Execute execute, Executor& background);
    ~TelemetryEgressHTTPClient();
    TelemetryEgressHTTPClient(const TelemetryEgressHTTPClient&) = delete;
    TelemetryEgressHTTPClient& operator=(const TelemetryEgressHTTPClient&) = delete;

    // Starts the request on the background executor and returns at once; `completion` is called once,
    // there, with the response or the error. Counted in flight until it has run, whatever the outcome.
    void send(HTTPRequest request, Completion completion);
    // The request run directly by the awaiting task; not counted in flight.
    Task<HTTPResponse> send(HTTPRequest request);

    // Waits until no counted send is in flight, for at most `timeout` (none when zero or less);
    // true when none is.
    bool waitForSendsInFlight(std::chrono::nanoseconds timeout);
    std::size_t sendsInFlight() const;

    struct InFlight;

private:
    MayProceed mayProceed_;
    Execute execute_;
    Executor& background_;
    std::shared_ptr<InFlight> inFlight_;
};

} // namespace velmora
