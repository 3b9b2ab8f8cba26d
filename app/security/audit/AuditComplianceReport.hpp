#pragma once

#include "app/security/audit/AuditExportRequest.hpp"
#include "app/security/audit/AuditIntegrityReport.hpp"
#include "app/security/audit/AuditLogExporter.hpp"
#include "app/security/threats/DevicePostureModel.hpp"
#include "app/model/SecurityAuditEvent.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The Markdown compliance report of an audit export (GDPR, HIPAA, SOC 2 or
// PCI DSS): counts from the selected events, fixed statements for the
// framework, a sentence on how reveals are protected here, and on request
// the integrity verification. It states only what the program itself checks
// on this computer: the reveal gate setting and the disk encryption found.
class AuditComplianceReport {
public:
    struct Inputs {
        // Whether reveals ask for the owner's password ("requireBiometricUnlock").
        std::function<bool()> isRevealAuthEnabled;
        // The disk encryption the security manager found; none while not yet probed.
        std::function<std::optional<FileVaultStatus>()> diskEncryption;
        // Every audit file's verification, for reports that ask for it.
        std::function<std::vector<AuditIntegrityReport>()> integrityReports;
        std::function<Date()> now;
        // Formats the three dates (long date, short time, the user's locale and zone).
        std::function<std::string(Date)> formatDate;
    };

    explicit AuditComplianceReport(Inputs inputs);
    // The audit exporter's report text over a report of its own.
    static AuditLogExporter::ComplianceReportBuilder builder(Inputs inputs);

    std::string text(const std::vector<SecurityAuditEvent>& events, const AuditExportRequest& request) const;

    static std::string gdprSection(const std::vector<SecurityAuditEvent>& events);
    static std::string hipaaSection(const std::vector<SecurityAuditEvent>& events, const std::string& revealStatement);
    static std::string soc2Section(const std::vector<SecurityAuditEvent>& events);
    static std::string revealAuthStatement(bool revealAuthEnabled, std::optional<FileVaultStatus> diskEncryption);
    std::string revealAuthStatementForReport() const;

private:
    Inputs inputs_;
};

} // namespace velmora
