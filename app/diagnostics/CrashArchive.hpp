#pragma once

#include "app/diagnostics/DiagnosticsSnapshot.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"
#include "platform/foundation/Logger.hpp"

#include <filesystem>
#include <vector>

namespace velmora {

// The file of retained crash reports, "CrashReports.v1.json" in the data folder: a
// pretty-printed JSON array of at most 3 reports, oldest first, keys sorted. Every
// reader reads the file afresh through load(); the metrics sink alone appends.
struct CrashArchive {
    static constexpr const char* fileName = "CrashReports.v1.json";
    // A larger file is no archive of ours and reads as empty (3 escaped call stacks stay far below it).
    static constexpr std::uint64_t largestArchiveBytes = 4 * 1024 * 1024;

    std::filesystem::path url;
    Logger logger{"CrashArchive"};

    static CrashArchive inDataFolder(const std::filesystem::path& dataFolder) {
        return CrashArchive{dataFolder / fileName};
    }

    // The newest 3 reports; a missing, unreadable or undecodable file reads as none, silently.
    std::vector<RetainedCrashReport> load() const;
    // Adds the reports and keeps the newest 3, replacing the file atomically; failures are
    // logged ("Could not write the crash archive (<error type>).") and the file stays as it was.
    void append(const std::vector<RetainedCrashReport>& reports) const;
    // Removes the file; any failure is ignored.
    void clear() const;
};

// The diagnostics' view of the archive: its reports as they are kept, read afresh at each load.
class CrashArchiveReportReader final : public RetainedCrashReportReader {
public:
    explicit CrashArchiveReportReader(CrashArchive archive) : archive_(std::move(archive)) {}
    std::optional<std::vector<DiagnosticsCrashEntry>> load() override;

private:
    CrashArchive archive_;
};

} // namespace velmora
