/*
 * A send here logs an error and completes as notConfigured without reading the report, so the
 * caller receives a normal outcome to handle.
 */
#include "app/diagnostics/CrashReportSending.hpp"

#include "app/diagnostics/RetainedCrashReport.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

Task<CrashReportOneOffOutcome> UnconfiguredCrashReportSender::sendOneOff(const RetainedCrashReport&) {
    Logger("CrashReporting").error("This build has no crash-report destination; the crash report was not sent.");
    co_return CrashReportOneOffOutcome::notConfigured;
}

} // namespace velmora
