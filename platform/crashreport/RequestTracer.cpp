/*
 * Wraps the sending of a request: it decides whether to trace, opens a transaction, adds the trace
 * header, awaits the answer, then strips, finishes and logs. The members are constant after
 * construction and the state of one exchange lives in its own coroutine, so concurrent requests
 * share nothing that this class changes. Consent is asked again after the wait, because it may
 * have changed by then.
 */
#include "platform/crashreport/RequestTracer.hpp"

#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <algorithm>
#include <exception>

namespace velmora {

namespace {

std::string requestTracerLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// Header names are case-insensitive in HTTP. Only the field's name is lowered, so the match relies
// on traceHeaderName being lower-case itself.
bool requestTracerIsTraceHeader(const HTTPHeaderField& field) {
    return requestTracerLowercased(field.name) == NetworkEgress::traceHeaderName;
}

} // namespace

// Replaces an empty log writer or starter with a working one, since calling an empty std::function
// throws. An empty consent check is kept as it is, and consentHolds() reads it as a refusal.
CrashReportRequestTracer::CrashReportRequestTracer(std::set<std::string> ourHosts, ConsentCheck consentHolds,
                                                   LogWriter writeLog, TransactionStarter startTransaction,
                                                   std::shared_ptr<const Clock> clock)
    : ourHosts_(std::move(ourHosts)), consentHolds_(std::move(consentHolds)),
      writeLog_(writeLog ? std::move(writeLog)
                         : LogWriter([](std::string body, CrashReporterLogAttributes attributes) {
                               TraceSink::unconnected()->writeLog(std::move(body), std::move(attributes));
                           })),
      startTransaction_(startTransaction ? std::move(startTransaction)
                                         : TransactionStarter([](std::string name, std::string op) {
                                               return TraceSpan::startTransaction(std::move(name), std::move(op),
                                                                                  TraceSink::unconnected());
                                           })),
      clock_(clock ? std::move(clock) : std::make_shared<const SystemClock>()) {}

std::shared_ptr<CrashReportRequestTracer> CrashReportRequestTracer::make(std::set<std::string> ourHosts,
                                                                         ConsentCheck consentHolds,
                                                                         std::shared_ptr<TraceSink> sink) {
    // The fallback is chosen before the lambdas copy the pointer, so both use the same sink and
    // keep it alive as long as the tracer.
    if (!sink) sink = TraceSink::unconnected();
    LogWriter writeLog = [sink](std::string body, CrashReporterLogAttributes attributes) {
        sink->writeLog(std::move(body), std::move(attributes));
    };
    TransactionStarter start = [sink](std::string name, std::string op) {
        return TraceSpan::startTransaction(std::move(name), std::move(op), sink);
    };
    return std::make_shared<CrashReportRequestTracer>(std::move(ourHosts), std::move(consentHolds),
                                                      std::move(writeLog), std::move(start));
}

bool CrashReportRequestTracer::consentHolds() const { return consentHolds_ && consentHolds_(); }

// The arguments are taken by value so that they live in the coroutine's frame across the wait.
// Members are used after it too, so the tracer must outlive the returned task.
Task<HTTPExchange> CrashReportRequestTracer::trace(HTTPRequest request, NetworkEgress::Surface surface,
                                                   NetworkEgress::SendFunction send) {
    std::shared_ptr<TraceSpan> transaction;
    std::string host;
    if (consentHolds()) {
        const auto url = UrlComponents::parse(request.url);
        const auto normalized = url ? url->normalizedHost() : std::nullopt;
        // The whole host must match an entry; a subdomain of a listed host is not traced.
        if (normalized && ourHosts_.contains(*normalized)) {
            host = *normalized;
            transaction = startTransaction_(std::string(NetworkEgress::rawValue(surface)), std::string(operation));
        }
    }
    // Covers refused consent, an unusable or foreign host, and a starter that returned null.
    if (!transaction) {
        Task<HTTPExchange> untouched = send(std::move(request));
        co_return co_await std::move(untouched);
    }

    // An empty method is recorded as GET, but the request itself keeps its empty one.
    transaction->setData(std::string(methodKey), request.method.empty() ? std::string("GET") : request.method);
    transaction->setData(std::string(hostKey), host);
    // The egress sends the caller's own request: only the trace header may differ.
    std::erase_if(request.headers, requestTracerIsTraceHeader);
    // Earlier copies in any letter case were erased just above, so exactly one trace header is
    // sent.
    request.headers.push_back({std::string(NetworkEgress::traceHeaderName), transaction->traceHeaderValue()});
    const std::string traceID = transaction->traceID();
    // A monotonic clock keeps changes to the system time out of the measured duration.
    const auto started = clock_->monotonicNow();

    std::optional<HTTPExchange> exchange;
    std::exception_ptr failure;
    try {
        // Calling send inside the try means that an exception thrown before any waiting is handled
        // like one from the await.
        Task<HTTPExchange> sent = send(std::move(request));
        exchange = co_await std::move(sent);
    } catch (...) {
        failure = std::current_exception(); // rethrown below, once the transaction is finished
    }

    if (failure) {
        // Stripping comes before finish, so the span holds only listed data when it ends. This
        // path does not clear the sampled flag, however quick the failure was.
        keepOnlyListed(*transaction);
        transaction->finish("unavailable");
        if (consentHolds()) {
            auto record = TelemetryLog::requestFailed(surface, std::nullopt, traceID);
            writeLog_(std::move(record.body), std::move(record.attributes));
        }
        std::rethrow_exception(failure);
    }

    const long statusCode = exchange->response.statusCode;
    transaction->setData(std::string(statusKey), static_cast<std::int64_t>(statusCode));
    keepOnlyListed(*transaction);
    const std::chrono::duration<double> elapsed = clock_->monotonicNow() - started;
    // Must run before finish. Outside the sample, a 200 or a 404 after 0.3 s is unsampled, though
    // the 404 still gets its log record below; a 500 after 0.3 s, or a 200 after exactly 1.0 s, is
    // left as it was.
    if (statusCode <= 499 && elapsed.count() < 1.0 && !TraceSample::traceIDInSample(traceID)) transaction->setSampled(false);
    transaction->finish(status(statusCode));
    if (statusCode >= 400 && consentHolds()) {
        auto record = TelemetryLog::requestFailed(surface, statusCode, traceID);
        writeLog_(std::move(record.body), std::move(record.attributes));
    }
    co_return std::move(*exchange);
}

// Writes the log record alone, with no transaction and no host check, so the caller decides which
// failures to report.
void CrashReportRequestTracer::requestFailed(NetworkEgress::Surface surface, std::optional<int> status,
                                             std::string traceID) {
    if (!consentHolds()) return;
    auto record = TelemetryLog::requestFailed(surface, status, traceID);
    writeLog_(std::move(record.body), std::move(record.attributes));
}

// Everything below 400 is "ok", redirects included. Codes without a case fall to their class: 418
// gives "failed_precondition" and 502 "internal_error".
std::string CrashReportRequestTracer::status(long statusCode) {
    if (statusCode < 400) return "ok";
    switch (statusCode) {
    case 400:
        return "invalid_argument";
    case 401:
        return "unauthenticated";
    case 402:
    case 429:
        return "resource_exhausted";
    case 403:
        return "permission_denied";
    case 404:
        return "not_found";
    case 409:
        return "already_exists";
    case 503:
        return "unavailable";
    default:
        return statusCode <= 499 ? "failed_precondition" : "internal_error";
    }
}

std::set<std::string> CrashReportRequestTracer::defaultHosts(const std::optional<std::string>& accountBackendURL,
                                                             const std::optional<std::string>& relayHost) {
    std::set<std::string> hosts;
    if (accountBackendURL) {
        const auto url = UrlComponents::parse(*accountBackendURL);
        // A URL that does not parse or has no host adds nothing. The host is normalized the same
        // way as in trace, which compares the two exactly.
        if (auto host = url ? url->normalizedHost() : std::nullopt; host && !host->empty()) hosts.insert(*host);
    }
    // The relay is lower-cased but not parsed, so it must be a bare host: with a scheme or port it
    // would match no request.
    if (relayHost && !relayHost->empty()) hosts.insert(requestTracerLowercased(*relayHost));
    return hosts;
}

// Edits the data and tags in place through the span's update callback.
void CrashReportRequestTracer::keepOnlyListed(TraceSpan& span) {
    span.update([](TraceSpanFields& fields) { RequestSpanData::keepOnlyListed(fields.data, fields.tags); });
}

} // namespace velmora
