#pragma once

#include "app/diagnostics/BootReport.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"
#include "app/security/threats/DevicePostureModel.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ClipHistory;
class ClipboardCapture;
class HistoryStorageReview;
class SyncStatusStore;
class Logger;

// One retained crash as the diagnostics carry it: the crash archive's own record (the numbers
// and the compact call stack, nothing else of the crash).
using DiagnosticsCrashEntry = RetainedCrashReport;

// Where the diagnostics read the retained crash reports. The crash archive
// implements it; nullopt means no archive is connected, which the export
// sheet says instead of "No crash reports". A missing, unreadable or corrupt
// archive file is an empty list, not nullopt.
class RetainedCrashReportReader {
public:
    virtual ~RetainedCrashReportReader() = default;
    virtual std::optional<std::vector<DiagnosticsCrashEntry>> load() = 0;
};

// The stand-in while no crash archive is connected: reads nothing, and logs
// so the first time it is asked.
class UnconnectedCrashReportReader final : public RetainedCrashReportReader {
public:
    std::optional<std::vector<DiagnosticsCrashEntry>> load() override;

private:
    bool logged_ = false;
};

// The counts of the diagnostics payloads the crash and hang intake has seen.
struct DiagnosticsPayloadTally {
    std::int64_t payloadsReceived = 0;
    std::int64_t crashes = 0;
    std::int64_t hangs = 0;
    std::int64_t cpuExceptions = 0;
    std::int64_t diskWriteExceptions = 0;
    bool operator==(const DiagnosticsPayloadTally&) const = default;
};

// A point-in-time health report of the running program, safe to hand to
// support: every text is a version or a fixed word, every other field a
// count, a byte total, a flag or a date. Never clip content, identifiers,
// error texts, names, paths or addresses.
struct DiagnosticsSnapshot {
    static constexpr std::int64_t currentSchemaVersion = 4;

    std::int64_t schemaVersion = currentSchemaVersion;
    Date generatedAt{};
    std::string appVersion = "unknown";
    std::string buildNumber = "unknown";
    std::string osVersion;
    std::string architecture;
    std::string bootIntegrity = "undetermined";
    std::string encryptedDataContainer = "undetermined";
    std::vector<std::string> bootFaults;
    std::string captureHealth = "healthy";
    bool isMonitoringPaused = false;
    bool isSavingOff = false;
    std::int64_t historyItemCount = 0;
    std::int64_t orphanedPayloadCount = 0;
    std::int64_t orphanedPayloadBytes = 0;
    std::int64_t oversizedItemCount = 0;
    std::int64_t oversizedItemBytes = 0;
    std::string fileVault = "undetermined";
    std::string syncState = "idle";
    std::int64_t syncIssueCount = 0;
    std::vector<std::string> syncIssueReasons;
    std::int64_t metricKitPayloadsReceived = 0;
    std::string metricKitCrashes = "unknown";
    std::string metricKitHangs = "unknown";
    std::string metricKitCPUExceptions = "unknown";
    std::string metricKitDiskWriteExceptions = "unknown";
    std::int64_t retainedCrashReportCount = 0;
    std::optional<Date> latestRetainedCrashAt;

    bool operator==(const DiagnosticsSnapshot&) const = default;

    // What the snapshot is taken from, read on the main thread by `live`.
    struct Sources {
        // nullptr: no history yet (count 0, empty review).
        const ClipHistory* clips = nullptr;
        const HistoryStorageReview* storageReview = nullptr;
        const ClipboardCapture* capture = nullptr; // nullptr: capture never started ("paused")
        const SyncStatusStore* sync = nullptr;     // nullptr: "idle", no issues
        std::optional<BootReport> bootReport;
        // AppLifecyclePolicy::shouldAutoStartMonitoring of the settings.
        bool savingSwitchOn = true;
        DiagnosticsPayloadTally tally;
        RetainedCrashReportReader* crashes = nullptr;
        FileVaultStatus fileVault = FileVaultStatus::undetermined;
        std::optional<std::string> appVersion;
        std::optional<std::string> buildNumber;
        std::string osVersion;
        std::string architecture;
        Date now{};
    };
    // Never fails and never waits: copies in-memory state and reads the crash archive.
    static DiagnosticsSnapshot live(const Sources& sources);

    // "26.1.0" style from /etc/os-release's VERSION_ID (missing parts are 0,
    // anything not a number is dropped); "0.0.0" when there is none.
    static std::string osVersionFromOSRelease(const std::string& osReleaseText);
    // The running system's version, from <sysroot>/etc/os-release (then usr/lib/os-release).
    static std::string currentOSVersion(const std::string& sysroot = "/");
    // The processor the program is built for: "x86_64", "arm64", …
    static std::string builtArchitecture();
};

} // namespace velmora
