#pragma once

#include "platform/crashreport/CrashReporterEvent.hpp"
#include "platform/crashreport/CrashReporterLogRecord.hpp"
#include "platform/crashreport/CrashReporterTraceRules.hpp"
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

    // Removes what neither a crash event nor a transaction keeps (user, message,
    // breadcrumbs, request, extra data, server name), a type other than `expectedType`,
    // and a release or environment not of the reporter's own shape.
    static void removeUnkeptEventFields(CrashReporterEvent& event, std::string_view expectedType);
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

// Spans of a traced request (their data as RequestSpanData lists it) or of an account
// sign-in stage (as the account sign-in tracer lists it).
struct RequestSpanScrubber {
    static std::optional<CrashReporterSpan> scrub(CrashReporterSpan span);
};

// The reporter's before-send hook for log records.
struct TelemetryLogFilter {
    static std::optional<CrashReporterLogRecord> filter(CrashReporterLogRecord record);
};

} // namespace velmora
