/*
 * Maps each export format to its display name and its file extension, which carries no leading
 * dot.
 */
#include "app/security/audit/AuditExportFormat.hpp"

namespace velmora {

std::string_view rawValue(AuditExportFormat format) {
    switch (format) {
    case AuditExportFormat::json:
        return "JSON";
    case AuditExportFormat::csv:
        return "CSV";
    case AuditExportFormat::complianceReport:
        return "Compliance Report";
    }
    // Reached only for a value outside the enumerators, since each of them returns above.
    return "";
}

std::string_view fileExtension(AuditExportFormat format) {
    switch (format) {
    case AuditExportFormat::json:
        return "json";
    case AuditExportFormat::csv:
        return "csv";
    case AuditExportFormat::complianceReport:
        return "md";
    }
    return "";
}

} // namespace velmora
