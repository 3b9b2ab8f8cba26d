#pragma once

#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace velmora {

struct RetainedCrashReport;

// The result of sending one crash report the user approved.
enum class CrashReportOneOffOutcome {
    delivered,      // the relay confirmed it
    notConfigured,  // the build has no crash-report destination; nothing was started
    busy,           // the reporter is held already; nothing was started
    notConfirmed,   // the send ran but was not confirmed
};

// Where approved crash reports go: the crash reporter behind its egress gate. The prompt
// asks only when a destination is configured, and the pending send hands reports to
// sendOneOff.
class CrashReportOneOffSender {
public:
    virtual ~CrashReportOneOffSender() = default;
    // The crash reporter's data-source name; nullopt when this build has none.
    virtual std::optional<std::string> destination() const = 0;
    // Main executor; suspends while the report is uploaded.
    virtual Task<CrashReportOneOffOutcome> sendOneOff(const RetainedCrashReport& report) = 0;
};

// The sender of a build without a crash-report destination (this build): there is no
// destination, and a send that reaches it anyway is refused as not configured, with a log
// line under "CrashReporting" so the refusal is visible.
class UnconfiguredCrashReportSender final : public CrashReportOneOffSender {
public:
    std::optional<std::string> destination() const override { return std::nullopt; }
    Task<CrashReportOneOffOutcome> sendOneOff(const RetainedCrashReport& report) override;
};

} // namespace velmora
