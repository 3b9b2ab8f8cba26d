#pragma once

#include "platform/crashreport/CrashReporterConfiguration.hpp"
#include "platform/crashreport/RequestTracerSpans.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Clock;

// The crash reporter's side of the tracers' sink: a finished transaction becomes a
// transaction event with its spans, a failed-request record a log record at error level,
// and each leaves only through the before-send hooks of `configuration` (the scrubbers
// and the consent check CrashReportingOptions installs). A hook that is absent drops its
// items, as the configuration says. What passes is handed to `deliverEvent` or
// `deliverLog`; a delivery that is missing hands the item to the unconnected sink, which
// keeps nothing and says so once. Called from any thread; keeps no state.
class CrashReportTraceSink final : public TraceSink {
public:
    using EventDelivery = std::function<void(CrashReporterEvent)>;
    using LogDelivery = std::function<void(CrashReporterLogRecord)>;

    // `clock` stamps log records (the system's clocks when absent).
    CrashReportTraceSink(const CrashReporterConfiguration& configuration, EventDelivery deliverEvent,
                         LogDelivery deliverLog, std::shared_ptr<const Clock> clock = nullptr);

    void recordTransaction(FinishedTransaction transaction) override;
    void writeLog(std::string body, CrashReporterLogAttributes attributes) override;

    // The transaction event of a finished transaction: type "transaction", named by the
    // transaction, its trace context (trace and span id, operation, status, data) and its
    // spans, unfiltered.
    static CrashReporterEvent transactionEvent(const FinishedTransaction& transaction);
    static CrashReporterSpan reporterSpan(const FinishedSpan& span);

    // What the reporter does with a transaction event: each span through the span hook,
    // then the event through the event hook. None when the event is dropped.
    static std::optional<CrashReporterEvent> filtered(const CrashReporterConfiguration& configuration,
                                                      CrashReporterEvent event);

private:
    static CrashReporterConfiguration hooksOf(const CrashReporterConfiguration& configuration);

    const CrashReporterConfiguration hooks_; // only its three before-send hooks
    const EventDelivery deliverEvent_;
    const LogDelivery deliverLog_;
    const std::shared_ptr<const Clock> clock_;
};

} // namespace velmora
