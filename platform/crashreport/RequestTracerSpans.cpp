/*
 * Builds tracing spans, keeps their changeable fields under a per-span lock, and hands finished
 * transactions to a TraceSink. A transaction starts the tree; its children take over its trace
 * identifier, sink and clock and hold a shared pointer to it. Finishing a child moves its record
 * into the parent, and finishing a sampled transaction sends its own record with those collected
 * so far, so children have to finish first to be kept. Without a given sink, a process-wide one
 * discards everything and logs a single notice.
 */
#include "platform/crashreport/RequestTracerSpans.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <atomic>

namespace velmora {

namespace {

class UnconnectedTraceSink final : public TraceSink {
public:
    void recordTransaction(FinishedTransaction) override { sayOnce(); }
    void writeLog(std::string, CrashReporterLogAttributes) override { sayOnce(); }

private:
    void sayOnce() {
        // exchange sets the flag and returns its old value in one step, so when several threads
        // arrive together only the first sees false and goes on to log.
        if (said_.exchange(true)) return;
        static const Logger logger("CrashReporting");
        logger.notice("No crash reporter is connected: request traces and failed-request records are not kept.");
    }
    std::atomic<bool> said_{false};
};

std::shared_ptr<const Clock> traceSpanClock(std::shared_ptr<const Clock> clock) {
    if (clock) return clock;
    static const auto system = std::make_shared<const SystemClock>();
    return system;
}

// 16 hexadecimal digits from the secure random source, never all zero.
std::string newTraceSpanID() { return NetworkEgress::newTraceID().substr(0, 16); }

} // namespace

std::shared_ptr<TraceSink> TraceSink::unconnected() {
    static const auto sink = makeUnconnected();
    return sink;
}

std::shared_ptr<TraceSink> TraceSink::makeUnconnected() { return std::make_shared<UnconnectedTraceSink>(); }

// Members are initialised in declaration order, clock_ before start_, so start_ can read the clock
// just chosen. A null sink becomes the shared unconnected one, which lets finish use sink_ without
// a check.
TraceSpan::TraceSpan(Private, std::string name, std::string traceID, std::string spanID,
                     std::shared_ptr<TraceSpan> parent, std::shared_ptr<TraceSink> sink,
                     std::shared_ptr<const Clock> clock, TraceSpanFields fields)
    : name_(std::move(name)), traceID_(std::move(traceID)), spanID_(std::move(spanID)), parent_(std::move(parent)),
      sink_(sink ? std::move(sink) : TraceSink::unconnected()), clock_(traceSpanClock(std::move(clock))),
      start_(clock_->wallNow()), fields_(std::move(fields)) {}

std::shared_ptr<TraceSpan> TraceSpan::startTransaction(std::string name, std::string operation,
                                                       std::shared_ptr<TraceSink> sink,
                                                       std::shared_ptr<const Clock> clock,
                                                       std::optional<std::string> traceID) {
    TraceSpanFields fields;
    fields.operation = std::move(operation);
    std::string spanID = newTraceSpanID();
    std::string trace = traceID ? std::move(*traceID) : NetworkEgress::newTraceID();
    return std::make_shared<TraceSpan>(Private{}, std::move(name), std::move(trace), std::move(spanID),
                                       nullptr, std::move(sink), std::move(clock), std::move(fields));
}

TraceSpanFields TraceSpan::fields() const {
    MutexLock lock(mutex_);
    return fields_;
}

// The callback runs with the lock held, so it must not call this span's own locking methods, such
// as setData or fields.
void TraceSpan::update(const std::function<void(TraceSpanFields&)>& change) {
    MutexLock lock(mutex_);
    change(fields_);
}

void TraceSpan::setData(const std::string& key, TraceValue value) {
    MutexLock lock(mutex_);
    fields_.data[key] = std::move(value);
}

void TraceSpan::setDescription(std::optional<std::string> description) {
    MutexLock lock(mutex_);
    fields_.description = std::move(description);
}

// A child asks its parent rather than its own flag, so setSampled(false) on the transaction also
// turns its children's header values from "-1" to "-0".
bool TraceSpan::sampled() const {
    if (parent_) return parent_->sampled();
    MutexLock lock(mutex_);
    return sampled_;
}

void TraceSpan::setSampled(bool sampled) {
    MutexLock lock(mutex_);
    sampled_ = sampled;
}

std::string TraceSpan::traceHeaderValue() const {
    return traceID_ + "-" + spanID_ + (sampled() ? "-1" : "-0");
}

std::shared_ptr<TraceSpan> TraceSpan::startChild(std::string operation, std::optional<std::string> description) {
    TraceSpanFields fields;
    fields.operation = std::move(operation);
    fields.description = std::move(description);
    std::string spanID = newTraceSpanID();
    // The child holds its parent through shared_from_this, so the parent is still there when the
    // child finishes. That needs the parent to be owned by a shared_ptr, as make_shared arranges.
    return std::make_shared<TraceSpan>(Private{}, std::string(), traceID_, std::move(spanID), shared_from_this(), sink_,
                                       clock_, std::move(fields));
}

bool TraceSpan::finished() const {
    MutexLock lock(mutex_);
    return finished_;
}

void TraceSpan::finish(std::string status) {
    FinishedSpan span;
    std::vector<FinishedSpan> children;
    bool sampled = false;
    {
        // Setting the flag, copying the fields and taking the children share one lock, so a second
        // finish or a late child sees either all of it or none. The lock is released before the
        // parent or the sink is called, so neither runs under it.
        MutexLock lock(mutex_);
        if (finished_) return;
        finished_ = true;
        span.fields = fields_;
        children = std::move(finishedChildren_);
        sampled = sampled_;
    }
    span.name = name_;
    span.traceID = traceID_;
    span.spanID = spanID_;
    span.status = std::move(status);
    span.start = start_;
    span.end = clock_->wallNow();
    if (parent_) {
        span.parentSpanID = parent_->spanID();
        parent_->adoptFinishedChild(std::move(span));
        return;
    }
    if (!sampled) return;
    sink_->recordTransaction(FinishedTransaction{std::move(span), std::move(children)});
}

void TraceSpan::adoptFinishedChild(FinishedSpan child) {
    MutexLock lock(mutex_);
    if (finished_) return; // the transaction has left: the crash reporter drops late children too
    finishedChildren_.push_back(std::move(child));
}

} // namespace velmora
