/*
 * Condenses the state of history, capture, sync, the boot checks and the crash archive into one
 * flat value of counts, dates and short texts. Each source pointer may be null: the fields it
 * feeds then keep their defaults, except that capture health reads as paused. File-local helpers
 * turn enums into words and a version text into three numeric parts. The functions for the OS
 * version and the architecture stand apart from live, which takes both texts ready-made from its
 * sources.
 */
#include "app/diagnostics/DiagnosticsSnapshot.hpp"

#include "app/capture/ClipboardCapture.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryStorageReview.hpp"
#include "app/sync/SyncAuditReporter.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProcessInfo.hpp"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

// There is no default label, so a compiler that checks enum switches can point out an enumerator
// added later. The healthy case shares the return below the switch with a value outside the enum.
std::string captureHealthWord(MonitoringPolicy::CaptureHealth::Kind kind) {
    switch (kind) {
    case MonitoringPolicy::CaptureHealth::Kind::paused: return "paused";
    case MonitoringPolicy::CaptureHealth::Kind::stalled: return "stalled";
    case MonitoringPolicy::CaptureHealth::Kind::dropping: return "dropping";
    case MonitoringPolicy::CaptureHealth::Kind::healthy: break;
    }
    return "healthy";
}

std::string syncStateWord(SyncStatusStore::State::Case stateCase) {
    using Case = SyncStatusStore::State::Case;
    switch (stateCase) {
    case Case::synced: return "synced";
    case Case::syncedWithSkipped: return "syncedWithSkipped";
    case Case::failed: return "failed";
    case Case::backingOff: return "backingOff";
    case Case::halted: return "halted";
    case Case::idle: return "idle";
    case Case::signedOut: return "signedOut";
    case Case::locked: return "locked";
    case Case::syncing: return "syncing";
    }
    return "idle";
}

std::string fileVaultWord(FileVaultStatus status) {
    switch (status) {
    case FileVaultStatus::on: return "on";
    case FileVaultStatus::off: return "off";
    case FileVaultStatus::undetermined: break;
    }
    return "undetermined";
}

} // namespace

// The flag belongs to the instance: one reader logs a single line however often it is asked, a new
// reader logs again. DiagnosticsRecipe::buildNow asks its reader twice, once inside live and once
// directly, and still logs once.
std::optional<std::vector<DiagnosticsCrashEntry>> UnconnectedCrashReportReader::load() {
    if (!logged_) {
        logged_ = true;
        static const Logger logger{"CrashArchive"};
        logger.error("No crash archive is connected — diagnostics carry no crash reports.");
    }
    return std::nullopt;
}

DiagnosticsSnapshot DiagnosticsSnapshot::live(const Sources& sources) {
    DiagnosticsSnapshot snapshot;
    snapshot.generatedAt = sources.now;
    snapshot.appVersion = sources.appVersion.value_or("unknown");
    snapshot.buildNumber = sources.buildNumber.value_or("unknown");
    snapshot.osVersion = sources.osVersion;
    snapshot.architecture = sources.architecture;

    if (sources.bootReport) {
        snapshot.bootIntegrity = BootReport::rawValue(sources.bootReport->integrity);
        snapshot.encryptedDataContainer = BootReport::rawValue(sources.bootReport->encryptedDataContainer);
        for (auto fault : sources.bootReport->faults()) snapshot.bootFaults.emplace_back(BootReport::rawValue(fault));
    }

    // Capture that was never started is not running: that reads as paused.
    snapshot.captureHealth = sources.capture ? captureHealthWord(sources.capture->captureHealth().kind) : "paused";
    snapshot.isMonitoringPaused = sources.capture && sources.capture->isPaused();
    // Needs isMonitoringPaused from the line above. Either a pause or the switch turns saving off;
    // with a null capture the pause flag stays false, so the switch alone decides.
    snapshot.isSavingOff = snapshot.isMonitoringPaused || !sources.savingSwitchOn;

    // Rows not loaded yet count too: 200 items in memory and 50 unloaded rows give 250.
    if (sources.clips) {
        snapshot.historyItemCount =
            static_cast<std::int64_t>(sources.clips->items().size() + sources.clips->unloadedRows().size());
    }
    if (sources.storageReview) {
        const auto& review = sources.storageReview->review.get();
        snapshot.orphanedPayloadCount = review.orphanCount;
        snapshot.orphanedPayloadBytes = review.orphanBytes;
        snapshot.oversizedItemCount = static_cast<std::int64_t>(review.oversized.size());
        // Adds onto the 0 of the fresh snapshot: two items of 3000 and 5000 bytes give 8000.
        for (const auto& item : review.oversized) snapshot.oversizedItemBytes += item.size;
    }

    snapshot.fileVault = fileVaultWord(sources.fileVault);

    if (sources.sync) {
        snapshot.syncState = syncStateWord(sources.sync->state.get().stateCase());
        const auto& issues = sources.sync->itemIssues.get();
        snapshot.syncIssueCount = static_cast<std::int64_t>(issues.size());
        // The set sorts the codes and drops repeats, so the list does not depend on the order of
        // the issues. The count above still covers every issue: three issues with two different
        // codes give a count of 3 and two reasons.
        std::set<std::string> reasons;
        for (const auto& issue : issues) reasons.emplace(SyncAuditReporter::reasonCode(issue.reason.kind));
        snapshot.syncIssueReasons.assign(reasons.begin(), reasons.end());
    }

    snapshot.metricKitPayloadsReceived = sources.tally.payloadsReceived;
    // Before the first payload the four texts stay "unknown", which keeps "nothing received yet"
    // apart from a real zero. After one payload without a crash, metricKitCrashes reads "0".
    if (sources.tally.payloadsReceived >= 1) {
        snapshot.metricKitCrashes = std::to_string(sources.tally.crashes);
        snapshot.metricKitHangs = std::to_string(sources.tally.hangs);
        snapshot.metricKitCPUExceptions = std::to_string(sources.tally.cpuExceptions);
        snapshot.metricKitDiskWriteExceptions = std::to_string(sources.tally.diskWriteExceptions);
    }

    if (sources.crashes) {
        // The 3 equals DiagnosticsDocument::crashReportLimit; the two must stay equal for the
        // count to agree with the reports the document carries. A missing archive is treated as an
        // empty list here.
        const auto reports = DiagnosticsCrashEntry::pruned(sources.crashes->load().value_or(
                                                               std::vector<DiagnosticsCrashEntry>{}),
                                                           3);
        snapshot.retainedCrashReportCount = static_cast<std::int64_t>(reports.size());
        for (const auto& report : reports) {
            // Looks for the latest date instead of relying on the order of the list; without
            // reports the field stays empty.
            if (!snapshot.latestRetainedCrashAt || *snapshot.latestRetainedCrashAt < report.receivedAt) {
                snapshot.latestRetainedCrashAt = report.receivedAt;
            }
        }
    }
    return snapshot;
}

namespace {

// "maj.min.patch" of a VERSION_ID (missing parts are 0; the number ends at the first other character).
std::string snapshotDottedVersion(const std::string& id) {
    std::vector<std::string> parts;
    std::string current;
    // The added dot closes the last part, which would otherwise remain in current and be lost.
    // "22.04" gives "22" and "04"; an empty id gives one empty part.
    for (char c : id + ".") {
        if (c == '.') {
            parts.push_back(current);
            current.clear();
        } else if (c >= '0' && c <= '9') {
            current += c;
        } else {
            // "22.04 LTS", "12-rc": the number ends here.
            parts.push_back(current);
            current.clear();
            break;
        }
    }
    std::string result;
    for (std::size_t i = 0; i < 3; ++i) {
        // Takes exactly three parts: a fourth is ignored, and a missing or empty one becomes 0.
        // "22.04 LTS" ends as "22.4.0", and "rolling" as "0.0.0", because its first letter stops
        // the scan with an empty part.
        std::string part = i < parts.size() && !parts[i].empty() ? parts[i] : "0";
        // Leading zeros go, as a number's decimal form has none ("04" -> "4").
        while (part.size() > 1 && part.front() == '0') part.erase(part.begin());
        if (i > 0) result += ".";
        result += part;
    }
    return result;
}

} // namespace

std::string DiagnosticsSnapshot::osVersionFromOSRelease(const std::string& osReleaseText) {
    return snapshotDottedVersion(ProcessInfo::osReleaseVersionID(osReleaseText).value_or(""));
}

std::string DiagnosticsSnapshot::currentOSVersion(const std::string& sysroot) {
    return snapshotDottedVersion(ProcessInfo::systemVersionID(sysroot).value_or(""));
}

// The preprocessor picks the branch, so the answer is fixed at build time: an x86_64 program run
// under emulation on another processor still says "x86_64".
std::string DiagnosticsSnapshot::builtArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#elif defined(__riscv)
    return "riscv64";
#else
    return "unknown";
#endif
}

} // namespace velmora
