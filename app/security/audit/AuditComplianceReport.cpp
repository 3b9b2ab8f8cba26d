/*
 * Writes a Markdown compliance report from a list of audit events and an export request. The
 * exporter gets a callback from builder, which keeps the report object and its inputs alive and
 * calls text. That method writes the heading, two count tables, one section chosen by framework,
 * an optional integrity part and a footer, in that order. Events are counted as passed in, with no
 * filtering by period or type here. The inputs are callbacks, so the time, disk state and settings
 * are read when a report is written, not when the builder is made.
 */
#include "app/security/audit/AuditComplianceReport.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace velmora {

namespace {

using ReportEventType = SecurityAuditEvent::EventType;

std::size_t countOfType(const std::vector<SecurityAuditEvent>& events, ReportEventType type) {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [type](const SecurityAuditEvent& event) { return event.type == type; }));
}

// Gives a percentage with one decimal: 3 of 8 becomes "37.5", and a total of zero gives "0.0"
// instead of dividing. Shares are rounded separately, so three equal types show 33.3 each and add
// up to 99.9.
std::string reportShare(std::size_t count, std::size_t total) {
    const double share = total == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(total) * 100.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", share);
    return text;
}

std::string reportUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

} // namespace

AuditComplianceReport::AuditComplianceReport(Inputs inputs) : inputs_(std::move(inputs)) {}

AuditLogExporter::ComplianceReportBuilder AuditComplianceReport::builder(Inputs inputs) {
    // Shared ownership lets the returned callback be copied without copying the inputs, and keeps
    // the report alive after this function returns.
    auto report = std::make_shared<const AuditComplianceReport>(std::move(inputs));
    return [report](const std::vector<SecurityAuditEvent>& events, const AuditExportRequest& request) {
        return report->text(events, request);
    };
}

std::string AuditComplianceReport::revealAuthStatement(bool revealAuthEnabled,
                                                       std::optional<FileVaultStatus> diskEncryption) {
    // With the setting on, the disk state plays no part in the sentence.
    if (revealAuthEnabled) {
        return "User-presence authentication (account password) is required before clipboard contents are revealed";
    }
    // This text stands when no status is given at all, which is kept apart from a check that ran
    // and came back undetermined.
    std::string disk = "disk encryption not yet checked";
    if (diskEncryption) {
        switch (*diskEncryption) {
        case FileVaultStatus::on:
            disk = "disk encryption on";
            break;
        case FileVaultStatus::off:
            disk = "disk encryption off";
            break;
        case FileVaultStatus::undetermined:
            disk = "disk encryption could not be determined";
            break;
        }
    }
    return "User-presence authentication before reveal is **not enabled** on this device; access control relies on "
           "the account login of this computer plus AES-256-GCM encryption at rest (master key held in the desktop "
           "keyring; " +
           disk + ")";
}

// Turns the optional callbacks into plain values: without isRevealAuthEnabled the setting counts
// as off, and without diskEncryption the disk counts as not yet checked. The disk callback runs
// even when the setting is on, though its result is then unused.
std::string AuditComplianceReport::revealAuthStatementForReport() const {
    const bool enabled = inputs_.isRevealAuthEnabled && inputs_.isRevealAuthEnabled();
    return revealAuthStatement(enabled, inputs_.diskEncryption ? inputs_.diskEncryption() : std::nullopt);
}

// The data access count is the one part taken from the events; the rest of the section is fixed
// text.
std::string AuditComplianceReport::gdprSection(const std::vector<SecurityAuditEvent>& events) {
    return "## GDPR Article 30 \u2014 Records of Processing Activities\n\n- **Data access events:** " +
           std::to_string(countOfType(events, ReportEventType::dataAccess)) +
           "\n- **Data subjects notified:** Audit trail maintained per Article 5(2) accountability\n- **Encryption:** "
           "AES-256-GCM applied to all personal data at rest\n- **Right to erasure:** Configurable data retention with "
           "auto-delete\n\n### Data Processing Log\n\nAll clipboard data processing is encrypted and subject to "
           "configurable retention policies.\nAccess to decrypted data requires the user's account login on this "
           "computer.\n\n";
}

// The reveal statement is passed in because this function is static and cannot reach inputs_. It
// is placed after "- " as a single list item, so it must not contain a line break.
std::string AuditComplianceReport::hipaaSection(const std::vector<SecurityAuditEvent>& events,
                                                const std::string& revealStatement) {
    return "## HIPAA Security Rule Compliance\n\n### \u00A7164.312(a) \u2014 Access Controls\n- **Authentication "
           "events:** " +
           std::to_string(countOfType(events, ReportEventType::authentication)) + "\n- **Data access events:** " +
           std::to_string(countOfType(events, ReportEventType::dataAccess)) + "\n- " + revealStatement +
           "\n\n### \u00A7164.312(b) \u2014 Audit Controls\n- **Total audited events:** " +
           std::to_string(events.size()) +
           "\n- Tamper-evident logging with HMAC-SHA256 chain integrity\n- Automated log rotation and archival\n\n### "
           "\u00A7164.312(c) \u2014 Integrity Controls\n- AES-256-GCM encryption for all data at rest\n- Encryption "
           "key kept in the desktop keyring\n\n### \u00A7164.312(e) \u2014 Transmission Security\n- All data "
           "encrypted in transit\n- Security threats detected: " +
           std::to_string(countOfType(events, ReportEventType::securityThreat)) + "\n\n";
}

std::string AuditComplianceReport::soc2Section(const std::vector<SecurityAuditEvent>& events) {
    // Two event types share the one Security line: 2 securityEvent and 3 securityThreat entries
    // print as 5. Authorization and compliance events have no line in this section, so its counts
    // can add up to less than the number of events; the breakdown table in text still shows them.
    const auto security =
        countOfType(events, ReportEventType::securityEvent) + countOfType(events, ReportEventType::securityThreat);
    return "## SOC 2 Trust Service Criteria\n\n### CC6 \u2014 Logical and Physical Access Controls\n- Authentication "
           "and authorization events tracked\n- Role-based access control enforced\n\n### CC7 \u2014 System "
           "Operations\n- System events monitored and logged\n- Automated threat detection active\n\n### CC8 \u2014 "
           "Change Management\n- Admin policy changes logged with the applied policy's values (other settings "
           "changes are not part of this log)\n- Policy changes require "
           "administrative authorization\n\n### Total Events by Category\n- Authentication: " +
           std::to_string(countOfType(events, ReportEventType::authentication)) +
           "\n- Data Access: " + std::to_string(countOfType(events, ReportEventType::dataAccess)) +
           "\n- Configuration: " + std::to_string(countOfType(events, ReportEventType::configurationChange)) +
           "\n- Security: " + std::to_string(security) +
           "\n- System: " + std::to_string(countOfType(events, ReportEventType::systemEvent)) + "\n\n";
}

std::string AuditComplianceReport::text(const std::vector<SecurityAuditEvent>& events,
                                        const AuditExportRequest& request) const {
    // A request without a framework is reported as SOC 2. The resolved value drives both the title
    // and the section below, which keeps the two in step.
    const auto framework = request.framework.value_or(AuditComplianceFramework::soc2);
    std::string title;
    switch (framework) {
    case AuditComplianceFramework::gdpr:
        title = "General Data Protection Regulation";
        break;
    case AuditComplianceFramework::hipaa:
        title = "Health Insurance Portability and Accountability Act";
        break;
    case AuditComplianceFramework::soc2:
        title = "Service Organization Control Type 2";
        break;
    case AuditComplianceFramework::pciDSS:
        title = "Payment Card Industry Data Security Standard";
        break;
    }
    // Without a formatter the dates come out as empty text and the report is still written.
    const auto date = [this](Date value) { return inputs_.formatDate ? inputs_.formatDate(value) : std::string(); };
    const std::string total = std::to_string(events.size());
    std::string report = "# Velmora Security Audit Report\n## " + title + " Compliance\n\n**Generated:** " +
                         date(inputs_.now ? inputs_.now() : Date()) + "\n**Period:** " + date(request.startDate) +
                         " \u2014 " + date(request.endDate) + "\n**Total Events:** " + total +
                         "\n\n---\n\n## Executive Summary\n\nThis report covers " + total +
                         " security audit events recorded during the specified period.\nAll events are "
                         "cryptographically signed with HMAC-SHA256 and chain-linked for tamper detection.\n\n";

    report += "## Event Breakdown\n\n| Event Type | Count | % of Total |\n|---|---|---|\n";
    // The map orders rows by type name, so the table does not depend on the order of the events. A
    // type with no events gets no row, and an empty list leaves just the table header. The total
    // passed to reportShare is therefore above zero whenever a row is written.
    std::map<std::string, std::size_t> byType;
    for (const auto& event : events) ++byType[std::string(SecurityAuditEvent::rawValue(event.type))];
    for (const auto& [type, count] : byType) {
        report += "| " + type + " | " + std::to_string(count) + " | " + reportShare(count, events.size()) + "% |\n";
    }

    report += "\n## Severity Distribution\n\n| Severity | Count |\n|---|---|\n";
    using Severity = SecurityAuditEvent::Severity;
    // Rows follow this list, from critical down to info, rather than the alphabetical order used
    // for types.
    for (const auto severity : {Severity::critical, Severity::error, Severity::warning, Severity::info}) {
        const auto count = std::count_if(events.begin(), events.end(), [severity](const SecurityAuditEvent& event) {
            return event.severity == severity;
        });
        // Severities that did not occur are left out instead of being shown as zero.
        if (count == 0) continue;
        report += "| " + reportUpper(SecurityAuditEvent::rawValue(severity)) + " | " + std::to_string(count) + " |\n";
    }

    // The blank line ends the table; Markdown could otherwise take following text as another row.
    report += "\n";
    switch (framework) {
    case AuditComplianceFramework::gdpr:
        report += gdprSection(events);
        break;
    case AuditComplianceFramework::hipaa:
        // HIPAA is the one framework whose section includes the reveal statement, so the callbacks
        // behind it are not called for the others.
        report += hipaaSection(events, revealAuthStatementForReport());
        break;
    case AuditComplianceFramework::soc2:
        report += soc2Section(events);
        break;
    case AuditComplianceFramework::pciDSS:
        // This section is fixed text with no counts; for PCI DSS the events show up in the summary
        // and the tables above.
        report += "## PCI DSS Compliance Summary\n\n### Requirement 10 \u2014 Track and Monitor Access\n- All data "
                  "access events logged with user identification\n- Audit trail integrity verified with "
                  "cryptographic signatures\n- Log retention compliant with enterprise policy\n\n### Requirement 3 "
                  "\u2014 Protect Stored Data\n- AES-256-GCM encryption for all stored clipboard data\n- Key "
                  "management via the desktop keyring\n- Automated data retention enforcement\n\n";
        break;
    }

    // Both the request flag and the callback are needed. If either is absent the heading is left
    // out too, so the report does not show an empty verification part.
    if (request.includeIntegrityVerification && inputs_.integrityReports) {
        report += "\n## Log Integrity Verification\n\n";
        for (const auto& verified : inputs_.integrityReports()) {
            report += "- **" + verified.logFile + "**: " + (verified.isValid ? "PASS" : "FAIL") + " (" +
                      std::to_string(verified.totalEntries) + " entries)\n";
            // Issues are listed for failed logs only. A failed log of 12 entries gives a "FAIL (12
            // entries)" line, followed by its issues indented by two spaces so that they nest
            // under it.
            if (verified.isValid) continue;
            for (const auto& issue : verified.errors) report += "  - Issue: " + issue + "\n";
        }
    }
    // The leading newline leaves an empty line before the dashes; directly under a line of text,
    // Markdown would read them as marking a heading rather than a rule.
    report += "\n---\n*Report generated by Velmora Enterprise Audit System*\n";
    return report;
}

} // namespace velmora
