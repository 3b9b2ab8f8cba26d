/*
 * Turns finished transactions and failed-request records into the reporter's own events and log
 * records, runs them through the before-send hooks and hands on what is left. A transaction goes
 * through transactionEvent, then filtered, then the event delivery; writeLog builds, filters and
 * delivers its record itself. Hooks, deliveries and clock are fixed at construction, so concurrent
 * calls change nothing in the sink, but the callbacks must themselves cope with several threads.
 */
#include "app/diagnostics/CrashReportTraceSink.hpp"

#include "platform/runtime/SystemClock.hpp"

#include <utility>

namespace velmora {

// A null clock is replaced here, so writeLog uses clock_ unchecked; the deliveries may be empty
// and are tested at each use.
CrashReportTraceSink::CrashReportTraceSink(const CrashReporterConfiguration& configuration,
                                           EventDelivery deliverEvent, LogDelivery deliverLog,
                                           std::shared_ptr<const Clock> clock)
    : hooks_(hooksOf(configuration)), deliverEvent_(std::move(deliverEvent)),
      deliverLog_(std::move(deliverLog)),
      clock_(clock ? std::move(clock) : std::make_shared<const SystemClock>()) {}

CrashReporterConfiguration CrashReportTraceSink::hooksOf(const CrashReporterConfiguration& configuration) {
    CrashReporterConfiguration hooks;
    hooks.beforeSendSpan = configuration.beforeSendSpan;
    hooks.beforeSend = configuration.beforeSend;
    hooks.beforeSendLog = configuration.beforeSendLog;
    return hooks;
}

// The span's name is not carried over; its description is.
CrashReporterSpan CrashReportTraceSink::reporterSpan(const FinishedSpan& span) {
    CrashReporterSpan result;
    result.traceID = span.traceID;
    result.spanID = span.spanID;
    result.parentSpanID = span.parentSpanID;
    result.op = span.fields.operation;
    result.description = span.fields.description;
    result.status = span.status;
    result.data = span.fields.data;
    result.tags = span.fields.tags;
    result.sampled = true;
    result.startTimestamp = Date::fromTimePoint(span.start);
    result.timestamp = Date::fromTimePoint(span.end);
    return result;
}

CrashReporterEvent CrashReportTraceSink::transactionEvent(const FinishedTransaction& transaction) {
    const FinishedSpan& root = transaction.transaction;
    CrashReporterEvent event;
    event.type = "transaction";
    event.transaction = root.name;
    event.startTimestamp = Date::fromTimePoint(root.start);
    event.timestamp = Date::fromTimePoint(root.end);
    CrashReporterObject trace{{"trace_id", root.traceID},
                              {"span_id", root.spanID},
                              {"op", root.fields.operation},
                              {"status", root.status}};
    // A root without data gets no "data" key at all, rather than an empty object.
    if (!root.fields.data.empty()) trace.emplace("data", root.fields.data);
    event.contexts = std::map<std::string, CrashReporterObject>{{"trace", std::move(trace)}};
    std::vector<CrashReporterSpan> spans;
    spans.reserve(transaction.spans.size());
    for (const auto& span : transaction.spans) spans.push_back(reporterSpan(span));
    event.spans = std::move(spans);
    return event;
}

std::optional<CrashReporterEvent> CrashReportTraceSink::filtered(const CrashReporterConfiguration& configuration,
                                                                 CrashReporterEvent event) {
    // Tested before the spans: without an event hook the event is dropped anyway, so no span hook
    // runs.
    if (!configuration.beforeSend) return std::nullopt;
    if (event.spans) {
        std::vector<CrashReporterSpan> kept;
        for (auto& span : *event.spans) {
            // Without a span hook the loop stops with `kept` empty, so the event goes on with an
            // empty span list, not with unfiltered spans. With a hook that refuses the second of
            // three spans, the first and third remain, in order.
            if (!configuration.beforeSendSpan) break;
            if (auto sent = configuration.beforeSendSpan(std::move(span))) kept.push_back(std::move(*sent));
        }
        event.spans = std::move(kept);
    }
    return configuration.beforeSend(std::move(event));
}

void CrashReportTraceSink::recordTransaction(FinishedTransaction transaction) {
    // transactionEvent only reads the transaction, which must stay whole for the fallback below.
    // Filtering comes first, so a dropped transaction never reaches the unconnected sink.
    auto event = filtered(hooks_, transactionEvent(transaction));
    if (!event) return;
    if (!deliverEvent_) {
        TraceSink::unconnected()->recordTransaction(std::move(transaction));
        return;
    }
    deliverEvent_(std::move(*event));
}

void CrashReportTraceSink::writeLog(std::string body, CrashReporterLogAttributes attributes) {
    if (!hooks_.beforeSendLog) return;
    CrashReporterLogRecord record;
    record.body = std::move(body);
    record.level = CrashReporterLogLevel::error;
    record.attributes = std::move(attributes);
    // Stamped before the hook runs, so the hook sees the complete record.
    record.timestamp = Date::fromTimePoint(clock_->wallNow());
    auto sent = hooks_.beforeSendLog(std::move(record));
    if (!sent) return;
    if (!deliverLog_) {
        // Hands on the body and attributes the hook returned, not the ones passed in.
        TraceSink::unconnected()->writeLog(std::move(sent->body), std::move(sent->attributes));
        return;
    }
    deliverLog_(std::move(*sent));
}

} // namespace velmora
