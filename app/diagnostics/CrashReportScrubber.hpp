#pragma once

#include "platform/crashreport/CrashReporterEvent.hpp"
#include "platform/crashreport/CrashReporterLogRecord.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// The crash reporter's before-send filters. Every item that would leave the computer passes
// one of them on the reporter's own threads, several at once; they keep no state. Each keeps
// only named fields, keys and attributes, and what it keeps must also be of the shape the
// reporter itself writes there (CrashReportFieldShapes): a value of any other shape is
// removed, so no clip text, secret, query, address or home-folder path can ride along in a
// field that is otherwise allowed.

using CrashReportContextAllowList = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;
using CrashReportContexts = std::map<std::string, CrashReporterObject>;

// Crash events: only fatal ones pass, cut down to the allow-lists below.
struct CrashEventScrubber {
    // "app": "app_version", "app_build"; "device": "arch"; "os": "name", "version", "build";
    // "trace": "trace_id", "span_id".
    static const CrashReportContextAllowList& allowedContext();
    // The five tags the one-off crash report sets.
    static const std::set<std::string, std::less<>>& allowedTagKeys();

    // The event to send, or nullopt to drop it.
    static std::optional<CrashReporterEvent> scrub(CrashReporterEvent event);

    // Keeps, of the contexts `allowed` names, the allowed keys whose value has the shape the
    // reporter writes there; a context left empty is dropped.
    static CrashReportContexts filteredContext(const CrashReportContexts& contexts,
                                               const CrashReportContextAllowList& allowed);
    // Removes a "trace_id" that is not 32 and a "span_id" that is not 16 lower-case hex
    // digits, and the trace context when nothing is left in it.
    static CrashReportContexts keepingWellFormedTrace(CrashReportContexts contexts);
    static bool isHex(const CrashReporterValue* value, std::size_t length);
    static bool isHex(std::string_view value, std::size_t length);
};

// Transaction events: a traced request of the HTTP executor or an account sign-in flow.
struct TransactionScrubber {
    enum class Kind { tracedRequest, accountFlow };
    static std::string_view expectedOperation(Kind kind);
    static CrashReporterObject filterData(Kind kind, const CrashReporterObject& data);

    // The context allow-list of crash events with "trace" holding "trace_id", "span_id",
    // "op", "status" and "data".
    static const CrashReportContextAllowList& allowedContext();

    static std::optional<CrashReporterEvent> scrub(CrashReporterEvent event);
};

// Spans, and the reductions the tracers apply to a span before they finish it.
struct RequestSpanScrubber {
    // "http.request.method", "server.address", "http.response.status_code".
    static const std::set<std::string, std::less<>>& allowedData();
    // "account.outcome".
    static const std::set<std::string, std::less<>>& allowedTransactionData();
    // "account.stage", "account.outcome".
    static const std::set<std::string, std::less<>>& allowedStageData();

    static std::optional<CrashReporterSpan> scrub(CrashReporterSpan span);

    // The request tracer's reduction (`CrashReportRequestTracer.keepOnlyListed`): the
    // listed data only, no tags; the description stays.
    static void keepOnlyListed(CrashReporterSpan& span);
    // The sign-in tracer's (`CrashReportAccountAuthTracer.keepOnlyListedTransaction` and
    // `keepOnlyListedStage`).
    static void keepOnlyListedTransaction(CrashReporterSpan& span);
    static void keepOnlyListedStage(CrashReporterSpan& span, std::optional<std::string_view> expectedStage);
};

// The fixed sample of trace identifiers whose fast, successful requests are still reported.
struct TraceSample {
    static bool traceIDInSample(std::string_view traceID);
};

// The one log record the program sends through the crash reporter: a failed HTTP request.
struct TelemetryLog {
    static constexpr std::string_view failedBeforeAnswerBody = "Request failed before an answer";
    static constexpr std::string_view answeredWithErrorBody = "Request answered with an error";

    // "velmora.log", "surface", "http.response.status_code", "request.trace_id".
    static const std::set<std::string, std::less<>>& allowedAttributes();

    struct Record {
        std::string body;
        std::map<std::string, CrashReporterLogAttribute, std::less<>> attributes;
        bool operator==(const Record&) const = default;
    };
    static Record requestFailed(NetworkEgress::Surface surface, std::optional<std::int64_t> status,
                                std::string_view traceID);
};

// The reporter's before-send hook for log records.
struct TelemetryLogFilter {
    static std::optional<CrashReporterLogRecord> filter(CrashReporterLogRecord record);
};

} // namespace velmora
