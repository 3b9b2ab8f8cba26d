/*
 * Sends telemetry requests after asking for consent, and keeps a count of those started in the
 * background. Both kinds of send run the same coroutine for consent, exchange and status check;
 * the counted kind wraps it so that errors become a value for the completion. A move-only ticket
 * travels with each counted send and lowers the count after the completion has been called. The
 * count lives in a shared block, which waiting threads watch through a condition variable.
 */
#include "platform/telemetry/TelemetryEgressHTTPClient.hpp"

#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

// Owned jointly by the client and the tickets, so a send that ends after the client is gone still
// has a valid count to lower.
struct TelemetryEgressHTTPClient::InFlight {
    mutable Mutex mutex;
    std::condition_variable changed;
    std::size_t count GUARDED_BY(mutex) = 0;

    void enter() {
        MutexLock lock(mutex);
        ++count;
    }
    void leave() {
        {
            MutexLock lock(mutex);
            --count;
        }
        // Signalled after the mutex is released, so a woken waiter need not block on it again.
        // Waiters recheck the count, so waking them while other sends remain does no harm.
        changed.notify_all();
    }
};

namespace {

const char* telemetryFailureMessage(TelemetryEgressHTTPClient::Failure::Kind kind) {
    using Kind = TelemetryEgressHTTPClient::Failure::Kind;
    switch (kind) {
    case Kind::status: return "The telemetry collector answered with an error status";
    case Kind::consentWithdrawn: return "Usage data sharing is off";
    case Kind::nonHTTPResponse: return "The telemetry collector's answer was not an HTTP response";
    }
    return "The telemetry send failed";
}

// The perform steps: consent, the exchange, the status. The body is discarded.
Task<HTTPResponse> performTelemetrySend(TelemetryEgressHTTPClient::MayProceed mayProceed,
                                        TelemetryEgressHTTPClient::Execute execute, HTTPRequest request) {
    using Failure = TelemetryEgressHTTPClient::Failure;
    // An empty function counts as a refusal. The question comes before the exchange is created, so
    // a refusal makes no request.
    if (!mayProceed || !mayProceed()) throw Failure::consentWithdrawn();
    auto exchanging = execute(std::move(request));
    HTTPExchange exchange = co_await std::move(exchanging);
    const long code = exchange.response.statusCode;
    // Our egress reports an answer without an HTTP status line as status 0.
    if (code == 0) throw Failure::nonHTTPResponse();
    if (code < 200 || code > 299) throw Failure::status(code);
    co_return std::move(exchange.response);
}

// Leaves the in-flight count when the send's coroutine ends, and tells the completion the send was
// dropped when it never ran (the executor shut down), so a counted send always ends.
class TelemetrySendTicket {
public:
    TelemetrySendTicket(std::shared_ptr<TelemetryEgressHTTPClient::InFlight> inFlight,
                        TelemetryEgressHTTPClient::Completion completion)
        : inFlight_(std::move(inFlight)), completion_(std::move(completion)) {}
    // A moved-from std::function may still hold something, so it is emptied by hand; the
    // moved-from pointer is null, which makes the old ticket's destructor do nothing.
    TelemetrySendTicket(TelemetrySendTicket&& other) noexcept
        : inFlight_(std::move(other.inFlight_)), completion_(std::move(other.completion_)) {
        other.completion_ = nullptr;
    }
    TelemetrySendTicket& operator=(TelemetrySendTicket&&) = delete;
    ~TelemetrySendTicket() {
        if (!inFlight_) return;
        // A completion still present here means that the coroutine was destroyed before it reached
        // complete().
        if (completion_) complete(std::make_exception_ptr(CancelledError()));
        // Last on purpose: once the count has dropped, a waiter may go on and must be able to rely
        // on the completion having run.
        inFlight_->leave();
    }

    void complete(TelemetryEgressHTTPClient::Result result) {
        // Taken out of the member before the call, so neither a second call nor the destructor can
        // run it again. No lock is held during the call, but the send still counts: a completion
        // that waits for sends in flight waits for itself until the time-out.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        if (completion) completion(std::move(result));
    }

private:
    std::shared_ptr<TelemetryEgressHTTPClient::InFlight> inFlight_;
    TelemetryEgressHTTPClient::Completion completion_;
};

// The ticket is a parameter so that it lives in the coroutine's frame and is destroyed with it,
// even if the body never starts.
Task<void> runCountedTelemetrySend(TelemetryEgressHTTPClient::MayProceed mayProceed,
                                   TelemetryEgressHTTPClient::Execute execute, HTTPRequest request,
                                   TelemetrySendTicket ticket) {
    TelemetryEgressHTTPClient::Result result;
    try {
        auto sending = performTelemetrySend(std::move(mayProceed), std::move(execute), std::move(request));
        result = co_await std::move(sending);
    } catch (...) {
        // Errors of every type end up in the result, so the completion hears of them and none
        // leaves through the task.
        result = std::current_exception();
    }
    ticket.complete(std::move(result));
}

} // namespace

TelemetryEgressHTTPClient::Failure::Failure(Kind kind, long code)
    : std::runtime_error(telemetryFailureMessage(kind)), kind_(kind), code_(code) {}

TelemetryEgressHTTPClient::TelemetryEgressHTTPClient(MayProceed mayProceed, Execute execute, Executor& background)
    : mayProceed_(std::move(mayProceed)), execute_(std::move(execute)), background_(background),
      inFlight_(std::make_shared<InFlight>()) {}

TelemetryEgressHTTPClient::~TelemetryEgressHTTPClient() = default;

void TelemetryEgressHTTPClient::send(HTTPRequest request, Completion completion) {
    // Counted before the task is spawned, so a wait that begins right after this call already sees
    // the send.
    inFlight_->enter();
    TelemetrySendTicket ticket(inFlight_, std::move(completion));
    // The two functions are copied into the coroutine, which therefore does not need the client to
    // stay alive.
    auto task = runCountedTelemetrySend(mayProceed_, execute_, std::move(request), std::move(ticket));
    spawn(background_, std::move(task));
}

Task<HTTPResponse> TelemetryEgressHTTPClient::send(HTTPRequest request) {
    return performTelemetrySend(mayProceed_, execute_, std::move(request));
}

bool TelemetryEgressHTTPClient::waitForSendsInFlight(std::chrono::nanoseconds timeout) {
    MutexUniqueLock lock(inFlight_->mutex);
    // One fixed deadline for the whole wait: wake-ups by other sends ending do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (inFlight_->count != 0) {
        if (timeout <= std::chrono::nanoseconds::zero()) return false;
        // The last send may end just as the time runs out, so the count decides and not the
        // time-out.
        if (lock.waitUntil(inFlight_->changed, deadline) == std::cv_status::timeout) return inFlight_->count == 0;
    }
    return true;
}

std::size_t TelemetryEgressHTTPClient::sendsInFlight() const {
    MutexLock lock(inFlight_->mutex);
    // Only a snapshot: other threads may change the count as soon as the lock is released.
    return inFlight_->count;
}

} // namespace velmora
