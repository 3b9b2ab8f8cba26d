#pragma once

#include "platform/crashreport/CrashReporterTraceRules.hpp"
#include "platform/crashreport/RequestTracerSpans.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

class Clock;

// Traces the egress's requests to our own hosts through the crash reporter.
// For a request of a traced surface to a host in `ourHosts`, while crash-report
// consent holds, it opens a transaction named after the surface (operation
// "http.client"), sets the trace header on the request and nothing else,
// times the exchange and records its method, host and status, and no more:
// never the URL's path, query, fragment or user info, a header or a body. A
// fast answer below 500 is kept only when its trace identifier is in the fixed
// sample; every failure (thrown, or a status of 400 or above) also writes one
// log record. Any other request, and every request while consent is withdrawn,
// passes untouched.
//
// Immutable once built; shared by every request at once.
class CrashReportRequestTracer final : public NetworkEgress::RequestTracing {
public:
    // Whether crash-report consent is given now; read as each request starts
    // and again before each log record.
    using ConsentCheck = std::function<bool()>;
    // Writes one log record (a body and its attributes) at error level.
    using LogWriter = std::function<void(std::string body, CrashReporterLogAttributes attributes)>;
    // Starts a transaction that is bound to no scope.
    using TransactionStarter = std::function<std::shared_ptr<TraceSpan>(std::string name, std::string operation)>;

    static constexpr std::string_view operation = "http.client";
    static constexpr std::string_view methodKey = RequestSpanData::methodKey;
    static constexpr std::string_view hostKey = RequestSpanData::hostKey;
    static constexpr std::string_view statusKey = RequestSpanData::statusKey;

    // A missing consent check refuses (nothing is traced). A missing log writer
    // or transaction starter uses `sink`, and without a sink the unconnected one
    // (TraceSink::unconnected(), which keeps nothing and says so once).
    // `clock` times the exchanges (the system's clocks when absent).
    CrashReportRequestTracer(std::set<std::string> ourHosts, ConsentCheck consentHolds, LogWriter writeLog = {},
                             TransactionStarter startTransaction = {}, std::shared_ptr<const Clock> clock = nullptr);

    // The installed form: log records and transactions both go to `sink`.
    static std::shared_ptr<CrashReportRequestTracer> make(std::set<std::string> ourHosts, ConsentCheck consentHolds,
                                                          std::shared_ptr<TraceSink> sink);

    const std::set<std::string>& ourHosts() const { return ourHosts_; }

    Task<HTTPExchange> trace(HTTPRequest request, NetworkEgress::Surface surface,
                             NetworkEgress::SendFunction send) override;
    void requestFailed(NetworkEgress::Surface surface, std::optional<int> status, std::string traceID) override;

    // The crash reporter's span status for an HTTP status.
    static std::string status(long statusCode);

    // The hosts of the account backend's base URL and of the relay, each that
    // is present (and, for the URL, has a host), lower-cased.
    static std::set<std::string> defaultHosts(const std::optional<std::string>& accountBackendURL,
                                              const std::optional<std::string>& relayHost);

    // Removes every data entry but method, host and status of their shapes
    // (RequestSpanData::keepOnlyListed), and every tag; the description stays.
    static void keepOnlyListed(TraceSpan& span);

private:
    bool consentHolds() const;

    const std::set<std::string> ourHosts_;
    const ConsentCheck consentHolds_;
    const LogWriter writeLog_;
    const TransactionStarter startTransaction_;
    const std::shared_ptr<const Clock> clock_;
};

} // namespace velmora
