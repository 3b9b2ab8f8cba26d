/*
 * Scrubs performance data: whole transactions and the single spans inside or beside them. The name
 * of a transaction decides its kind, a traced request or an account flow, and the kind decides
 * which data entries and which operation may stay. Spans are sorted by operation instead. Whatever
 * fits no known kind is dropped rather than trimmed.
 */
#include "app/diagnostics/CrashReportScrubber.hpp"

#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/identity/CrashReportAccountAuthTracer.hpp"
#include "platform/crashreport/CrashReportFieldShapes.hpp"
#include "platform/crashreport/RequestTracer.hpp"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

// Knowing the surface is not enough; it must also be one that is traced, or the transaction is
// refused.
bool transactionNamesTracedSurface(std::string_view name) {
    const auto surface = NetworkEgress::surfaceFromRawValue(name);
    return surface && NetworkEgress::isTraced(*surface);
}

bool transactionNamesAccountFlow(std::string_view name) { return accountAuthFlowFromRawValue(name).has_value(); }

} // namespace

std::string_view TransactionScrubber::expectedOperation(Kind kind) {
    return kind == Kind::tracedRequest ? CrashReportRequestTracer::operation
                                       : std::string_view(CrashReportAccountAuthTracer::flowOperation);
}

const CrashReportContextAllowList& TransactionScrubber::allowedContext() {
    static const CrashReportContextAllowList list = [] {
        // Starts from a copy of the crash list and replaces only the trace entry, so a change to
        // the app, device or os keys there applies to transactions as well.
        CrashReportContextAllowList result = CrashEventScrubber::allowedContext();
        result["trace"] = {"trace_id", "span_id", "op", "status", "data"};
        return result;
    }();
    return list;
}

CrashReporterObject TransactionScrubber::filterData(Kind kind, const CrashReporterObject& data) {
    CrashReporterObject result = data;
    std::map<std::string, std::string> noTags;
    if (kind == Kind::tracedRequest) {
        RequestSpanData::keepOnlyListed(result, noTags);
        return result;
    }
    std::optional<std::string> noDescription;
    CrashReportAccountAuthTracer::keepOnlyListedTransaction(result, noTags, noDescription);
    return result;
}

std::optional<CrashReporterEvent> TransactionScrubber::scrub(CrashReporterEvent event) {
    if (!event.transaction) return std::nullopt;
    // Set in both accepting branches; the remaining one returns. The surface is tried first, so a
    // name that fitted both would be handled as a request.
    Kind kind;
    if (transactionNamesTracedSurface(*event.transaction)) {
        kind = Kind::tracedRequest;
    } else if (transactionNamesAccountFlow(*event.transaction)) {
        kind = Kind::accountFlow;
    } else {
        return std::nullopt;
    }

    CrashEventScrubber::removeUnkeptEventFields(event, "transaction");
    event.tags.reset();
    event.exceptions.reset();
    event.threads.reset();
    event.stacktrace.reset();
    event.debugImages.reset();

    if (event.contexts) {
        // The order matters: filteredContext lets trace_id and span_id through unchecked, and
        // keepingWellFormedTrace then removes those that are not 32 and 16 hex digits.
        CrashReportContexts contexts = CrashEventScrubber::keepingWellFormedTrace(
            CrashEventScrubber::filteredContext(*event.contexts, allowedContext()));
        if (const auto trace = contexts.find("trace"); trace != contexts.end()) {
            CrashReporterObject& entries = trace->second;
            if (const auto data = entries.find("data"); data != entries.end()) {
                const auto* map = data->second.getIf<CrashReporterObject>();
                CrashReporterObject filtered = map ? filterData(kind, *map) : CrashReporterObject{};
                // When no listed entry is left the key is removed, so no empty data object is
                // sent.
                if (filtered.empty()) {
                    entries.erase(data);
                } else {
                    data->second = std::move(filtered);
                }
            }
            // The context filter has checked only that op looks like a token. Here it must be the
            // operation of this kind, or the entry goes while the transaction stays.
            if (const auto op = entries.find("op"); op != entries.end()) {
                const std::string* text = op->second.getIf<std::string>();
                if (!text || *text != expectedOperation(kind)) entries.erase(op);
            }
        }
        event.contexts = std::move(contexts);
    }
    return event;
}

std::optional<CrashReporterSpan> RequestSpanScrubber::scrub(CrashReporterSpan span) {
    // A span whose identifiers are not the reporter's own shape is not the reporter's span.
    if (!CrashEventScrubber::isHex(span.traceID, 32) || !CrashEventScrubber::isHex(span.spanID, 16)) return std::nullopt;
    // A span can do without a parent or a status, so a malformed one is cleared. Its own
    // identifiers above are required.
    if (span.parentSpanID && !CrashEventScrubber::isHex(*span.parentSpanID, 16)) span.parentSpanID.reset();
    if (span.status && !CrashReportFieldShapes::isSpanStatus(*span.status)) span.status.reset();

    if (span.op == TransactionScrubber::expectedOperation(TransactionScrubber::Kind::tracedRequest)) {
        RequestSpanData::keepOnlyListed(span.data, span.tags);
        // A request's description is dropped whole. The stage branch below keeps its description,
        // because that text has to match a known stage name first.
        span.description.reset();
        return span;
    }
    if (span.op == CrashReportAccountAuthTracer::stageOperation) {
        const auto stage = span.description ? accountAuthStageFromRawValue(*span.description) : std::nullopt;
        if (!stage) return std::nullopt;
        CrashReportAccountAuthTracer::keepOnlyListedStage(span.data, span.tags, *stage);
        return span;
    }
    // A span with any other operation is not sent.
    return std::nullopt;
}

} // namespace velmora
