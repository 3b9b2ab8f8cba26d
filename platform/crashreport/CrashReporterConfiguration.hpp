#pragma once

#include "platform/crashreport/CrashReporterEvent.hpp"
#include "platform/crashreport/CrashReporterLogRecord.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// How the crash reporter is started: every setting the program decides, by role. A field
// left at its value here keeps the reporter's own default. The hooks are called on the
// reporter's own threads, several at once, just before an item would leave; each returns
// the item to send or nullopt to drop it. A hook that is absent drops every item of its
// kind: nothing leaves unfiltered.
struct CrashReporterConfiguration {
    std::string dsn;
    std::filesystem::path cacheDirectory;
    // Every upload goes through the crash-report egress gate (the only session the
    // reporter may send on); the reporter has no other way out.
    bool uploadsThroughEgressGate = true;
    double shutdownTimeSeconds = 2.0;
    bool sendDefaultPersonalData = false;
    bool automaticSessionTracking = false;
    bool automaticBreadcrumbs = false;
    bool networkRequestTracking = false;
    bool captureFailedHTTPRequests = false;
    bool methodInterception = false;
    double tracesSampleRate = 0.0;
    bool structuredLogs = false;
    std::vector<std::string> tracePropagationTargets;
    std::size_t maximumBreadcrumbs = 100;
    bool networkBreadcrumbs = false;
    bool memoryIntrospection = false;
    bool diagnosticsServiceIntake = false;
    bool metrics = false;
    bool clientReports = false;
    bool automaticPerformanceTracing = false;
    bool fileIOTracing = false;
    bool dataWriteInterception = false;
    bool fileManagerInterception = false;
    bool storeTracing = false;
    bool attachStackTrace = false;
    double applicationHangTimeoutSeconds = 2.0;
    bool crashHandler = false;

    std::function<std::optional<CrashReporterBreadcrumb>(CrashReporterBreadcrumb)> beforeBreadcrumb;
    std::function<std::optional<CrashReporterSpan>(CrashReporterSpan)> beforeSendSpan;
    std::function<std::optional<CrashReporterLogRecord>(CrashReporterLogRecord)> beforeSendLog;
    std::function<std::optional<CrashReporterEvent>(CrashReporterEvent)> beforeSend;
};

} // namespace velmora
