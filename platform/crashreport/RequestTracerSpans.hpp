#pragma once

#include "platform/crashreport/CrashReporterLogRecord.hpp"
#include "platform/crashreport/CrashReporterValue.hpp"
#include "platform/runtime/Mutex.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;

// The least of the crash reporter's tracing that the request tracer and the
// account sign-in tracer use: spans with an operation, a description, data,
// tags, a sampling flag and a status, and log records with typed attributes.
// What leaves goes through a TraceSink, the crash reporter's intake.

// A span's data are the crash reporter's own values, so the reductions the tracers
// apply and the filters the reporter applies are one and the same code.
using TraceValue = CrashReporterValue;
using TraceData = CrashReporterObject;

// The parts of a live span that its owner and the reductions may change.
struct TraceSpanFields {
    std::string operation{};
    std::optional<std::string> description{};
    TraceData data{};
    std::map<std::string, std::string> tags{};
    bool operator==(const TraceSpanFields&) const = default;
};

// One span as it was finished: a transaction (with a name) or a child span.
struct FinishedSpan {
    std::string name{};                        // the transaction's name; empty for a child span
    std::string traceID{};                     // 32 lower-case hexadecimal digits
    std::string spanID{};                      // 16 lower-case hexadecimal digits
    std::optional<std::string> parentSpanID{}; // a child span's transaction
    TraceSpanFields fields{};
    std::string status{};                      // the crash reporter's span status name ("ok", "unavailable", …)
    std::chrono::system_clock::time_point start{};
    std::chrono::system_clock::time_point end{};
};

// A finished, sampled transaction with the child spans finished before it.
struct FinishedTransaction {
    FinishedSpan transaction{};
    std::vector<FinishedSpan> spans{};
};

// Where finished transactions and log records go: the crash reporter, which
// applies its own before-send hooks. Called from any thread.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    // A sampled transaction, once, when it finishes. Unsampled ones never arrive.
    virtual void recordTransaction(FinishedTransaction transaction) = 0;
    // One log record at error level.
    virtual void writeLog(std::string body, CrashReporterLogAttributes attributes) = 0;

    // A sink for a process with no crash reporter connected: it keeps nothing
    // and says so in one log line, the first time anything reaches it. One is
    // shared by the whole process; makeUnconnected() makes a separate one.
    static std::shared_ptr<TraceSink> unconnected();
    static std::shared_ptr<TraceSink> makeUnconnected();
};

// A started span of the crash reporter: a transaction, or a child of one.
// Thread-safe; only the first finish counts.
class TraceSpan : public std::enable_shared_from_this<TraceSpan> {
public:
    // A new transaction, bound to no scope: a fresh trace and span identifier,
    // sampled until told otherwise. `clock` stamps start and end (the system's
    // clocks when absent); `traceID` continues a trace the caller already
    // names (32 lower-case hexadecimal digits) instead of a fresh one.
    static std::shared_ptr<TraceSpan> startTransaction(std::string name, std::string operation,
                                                       std::shared_ptr<TraceSink> sink,
                                                       std::shared_ptr<const Clock> clock = nullptr,
                                                       std::optional<std::string> traceID = std::nullopt);

    TraceSpan(const TraceSpan&) = delete;
    TraceSpan& operator=(const TraceSpan&) = delete;

    const std::string& name() const { return name_; }
    const std::string& traceID() const { return traceID_; }
    const std::string& spanID() const { return spanID_; }

    TraceSpanFields fields() const EXCLUDES(mutex_);
    // Changes the span's fields in place, under its lock.
    void update(const std::function<void(TraceSpanFields&)>& change) EXCLUDES(mutex_);
    void setData(const std::string& key, TraceValue value) EXCLUDES(mutex_);
    void setDescription(std::optional<std::string> description) EXCLUDES(mutex_);

    bool sampled() const EXCLUDES(mutex_);
    // A transaction marked not sampled is never handed to the sink.
    void setSampled(bool sampled) EXCLUDES(mutex_);

    // The trace-propagation header's value: "<trace id>-<span id>-<1 or 0>".
    std::string traceHeaderValue() const EXCLUDES(mutex_);

    // A child span in the same trace. A child finished after its transaction is not sent.
    std::shared_ptr<TraceSpan> startChild(std::string operation, std::optional<std::string> description)
        EXCLUDES(mutex_);

    // Ends the span with a span status name. A transaction that is sampled is
    // then handed to the sink with its finished children. Later calls do nothing.
    void finish(std::string status) EXCLUDES(mutex_);
    bool finished() const EXCLUDES(mutex_);

private:
    struct Private {};

public:
    TraceSpan(Private, std::string name, std::string traceID, std::string spanID, std::shared_ptr<TraceSpan> parent,
              std::shared_ptr<TraceSink> sink, std::shared_ptr<const Clock> clock, TraceSpanFields fields);

private:
    void adoptFinishedChild(FinishedSpan child) EXCLUDES(mutex_);

    const std::string name_;
    const std::string traceID_;
    const std::string spanID_;
    const std::shared_ptr<TraceSpan> parent_;
    const std::shared_ptr<TraceSink> sink_;
    const std::shared_ptr<const Clock> clock_;
    const std::chrono::system_clock::time_point start_;

    mutable Mutex mutex_;
    TraceSpanFields fields_ GUARDED_BY(mutex_);
    bool sampled_ GUARDED_BY(mutex_) = true;
    bool finished_ GUARDED_BY(mutex_) = false;
    std::vector<FinishedSpan> finishedChildren_ GUARDED_BY(mutex_);
};

} // namespace velmora
