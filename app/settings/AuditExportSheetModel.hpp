#pragma once

#include "app/security/audit/AuditComplianceFramework.hpp"
#include "app/security/audit/AuditExportFormat.hpp"
#include "app/security/audit/AuditExportPolicy.hpp"
#include "app/security/audit/AuditExportRequest.hpp"
#include "app/security/audit/AuditExportResult.hpp"
#include "app/security/audit/AuditLogExporter.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AdminPolicyManager;
class Clock;
class SecurityAuditLogger;

// The audit exporter of the Enterprise tab. Its authorisation is the standard one with one
// difference: the device owner is always asked afresh (never a success reused), whatever the
// administrator policy says; the policy can still forbid the export. Refusals are written to
// the audit log, and so is every finished export (by the exporter).
struct DashboardAuditExporter {
    struct Inputs {
        std::shared_ptr<SecurityAuditLogger> auditLogger;
        // The policy in force at the moment of the export.
        std::function<AdminAuditExportPolicy()> policy;
        // The fresh device-owner check; none: every export is refused.
        std::function<Task<bool>()> freshOwnerCheck;
        std::filesystem::path exportDirectory;
        Executor* main = nullptr;
        const Clock* clock = nullptr;
        AuditLogExporter::ComplianceReportBuilder complianceReport;
    };
    // Throws std::invalid_argument without the audit log, the policy, the executor or the clock.
    static std::shared_ptr<AuditLogExporter> make(Inputs inputs);
};

// The "Audit Logs" section's quick export: its error line. Holds the exporter, so that an export
// still running when the tab goes ends safely.
class AuditQuickExportModel {
public:
    // Throws std::invalid_argument without an exporter.
    explicit AuditQuickExportModel(std::shared_ptr<AuditLogExporter> exporter);
    // Clears the error, runs the 30-day export, sets the error's description when it fails.
    Task<void> run();
    const std::optional<std::string>& error() const { return error_; }

private:
    std::shared_ptr<AuditLogExporter> exporter_;
    std::optional<std::string> error_;
};

// "Export Audit Report": the sheet's choices and its export. The report is written by the
// exporter into its folder (and audited there), then copied to where the user chose in the
// save dialog, which is asked first; a cancelled dialog exports nothing.
class AuditExportSheetModel {
public:
    struct Environment {
        AuditLogExporter* exporter = nullptr;
        const Clock* clock = nullptr;
        // The current organisation's id; none when no organisation is loaded.
        std::function<std::optional<Uuid>()> organizationId;
        // The save dialog, given the suggested file name; none: cancelled. Missing: every
        // export is refused with a visible error.
        std::function<std::optional<std::filesystem::path>(const std::string& suggestedName)> chooseDestination;
        // IANA zone of the period's calendar; empty: the system's.
        std::string timeZone;
    };

    static constexpr int minimumDays = 1;
    static constexpr int maximumDays = 365;
    static constexpr const char* noSaveDialogMessage = "Audit reports cannot be saved here: no save dialog is available.";

    // Throws std::invalid_argument without the exporter or the clock.
    explicit AuditExportSheetModel(Environment environment);

    AuditExportFormat format = AuditExportFormat::complianceReport;
    AuditComplianceFramework framework = AuditComplianceFramework::soc2;
    bool includeIntegrity = true;
    int days() const { return days_; }
    // Clamped to 1...365.
    void setDays(int days);
    bool showsFramework() const { return format == AuditExportFormat::complianceReport; }
    // "Period: " + days + " days".
    std::string periodText() const;

    // The request an export made now sends.
    AuditExportRequest request() const;
    // The suggested file name of the save dialog.
    std::string suggestedFileName() const;

    // "Export": asks where to save, exports, copies the report there.
    Task<void> performExport();
    bool isRunning() const { return running_; }
    const std::optional<AuditExportResult>& exportResult() const { return exportResult_; }
    const std::optional<std::string>& exportError() const { return exportError_; }
    // Where the last successful export was saved.
    const std::optional<std::filesystem::path>& savedTo() const { return savedTo_; }
    // "Exported " + count + " events".
    static std::string resultText(const AuditExportResult& result);

private:
    void saveCopy(const AuditExportResult& result, const std::filesystem::path& destination);

    Environment environment_;
    int days_ = 30;
    bool running_ = false;
    std::optional<AuditExportResult> exportResult_;
    std::optional<std::string> exportError_;
    std::optional<std::filesystem::path> savedTo_;
};

// The symbol of an exported file by its extension, compared exactly.
std::string auditExportFileIcon(const std::filesystem::path& file);
// "Last export: " + count + " events".
std::string auditLastExportText(const AuditExportResult& result);

} // namespace velmora
