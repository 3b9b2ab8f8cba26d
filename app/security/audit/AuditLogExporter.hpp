#pragma once

#include "app/security/audit/AuditExportAuthorizing.hpp"
#include "app/security/audit/AuditExportRequest.hpp"
#include "app/security/audit/AuditExportResult.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class SecurityAuditLogger;

// Writes a stretch of the audit log into the export folder as JSON, CSV or a
// compliance report, after asking the export authorisation, and records each
// finished export in the audit log. Bound to the main executor: its published
// values and the listing cache change there only.
class AuditLogExporter {
public:
    // The text of a compliance report for the selected events (oldest first).
    using ComplianceReportBuilder =
        std::function<std::string(const std::vector<SecurityAuditEvent>& events, const AuditExportRequest& request)>;
    // A file's creation date, or nothing when it cannot be read.
    using CreationDate = std::function<std::optional<Date>(const std::filesystem::path&)>;

    struct Environment {
        std::shared_ptr<SecurityAuditLogger> auditLogger;
        std::shared_ptr<AuditExportAuthorizing> authorizer;
        // The data folder + "Exports".
        std::filesystem::path exportDirectory;
        Executor& main;
        const Clock& clock;
        // Without one, compliance-report exports fail.
        ComplianceReportBuilder complianceReport;
        // Without one, the file system's birth time.
        CreationDate creationDate;
        // IANA zone of the time in file names; empty means the system's zone.
        std::string timeZone;
    };

    explicit AuditLogExporter(Environment environment);

    Published<bool> isExporting{false};
    Published<std::optional<AuditExportResult>> lastExport;

    // Authorise, read the range, select, write, record. Throws the
    // authorisation's AuditError, AuditError::invalidDateRange, or a file error.
    Task<AuditExportResult> exportAudit(AuditExportRequest request);
    // JSON of the last 30 calendar days up to now, with integrity verification.
    Task<AuditExportResult> exportLast30Days();
    // The entries of the export folder, newest first by creation date (files
    // without one last). Served from a cache while the folder is unchanged.
    std::vector<std::filesystem::path> listExports();

    // "velmora_audit" [+ "_" + framework part] + "_" + local "yyyy-MM-dd_HHmmss"
    // (without the extension).
    std::string exportFileStem(const std::optional<AuditComplianceFramework>& framework) const;
    const std::filesystem::path& exportDirectory() const { return environment_.exportDirectory; }

private:
    struct ListingCache {
        Date directoryModified;
        std::vector<std::filesystem::path> exports;
    };

    Task<AuditExportResult> run(AuditExportRequest request);
    Task<std::filesystem::path> generateJSONExport(const std::vector<SecurityAuditEvent>& events,
                                                   const AuditExportRequest& request);
    std::filesystem::path generateCSVExport(const std::vector<SecurityAuditEvent>& events,
                                            const AuditExportRequest& request);
    std::filesystem::path generateComplianceReport(const std::vector<SecurityAuditEvent>& events,
                                                   const AuditExportRequest& request);
    std::optional<Date> directoryModificationDate() const;
    Date now() const;

    Environment environment_;
    Logger logger_{"AuditExport"};
    DateFormatter nameFormatter_;
    std::optional<ListingCache> listingCache_;
};

} // namespace velmora
