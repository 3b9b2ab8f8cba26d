#pragma once

#include "platform/crashreport/CrashReporterEvent.hpp"

#include <map>
#include <string>

namespace velmora {

struct RetainedCrashReport;

// The crash reporter's event for one retained crash the user chose to send: a fatal event
// with the five crash tags, one "MetricKitCrash" exception whose mechanism marks it as
// built from a retained report, the threads and images of the call stack, and the call
// stack itself as the attachment "call-stack.json". The event still passes the crash-event
// scrubber on its way out.
struct OneOffCrashReport {
    static CrashReporterEvent event(const RetainedCrashReport& report);
    static CrashReporterAttachment attachment(const RetainedCrashReport& report);
    // "crash.app_version", "crash.exception_type", "crash.exception_code", "crash.signal"
    // (decimal, or "none"), "crash.call_stack_truncated" ("yes" or "no").
    static std::map<std::string, std::string> tags(const RetainedCrashReport& report);

private:
    static void attachStack(const RetainedCrashReport& report, CrashReporterEvent& event,
                            CrashReporterException& exception);
};

} // namespace velmora
