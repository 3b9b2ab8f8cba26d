#pragma once

#include <array>
#include <string_view>

namespace velmora {

// The file kinds of the audit exporter.
enum class AuditExportFormat { json, csv, complianceReport };

inline constexpr std::array<AuditExportFormat, 3> allAuditExportFormats = {
    AuditExportFormat::json, AuditExportFormat::csv, AuditExportFormat::complianceReport};

// "JSON", "CSV", "Compliance Report".
std::string_view rawValue(AuditExportFormat format);
// "json", "csv", "md".
std::string_view fileExtension(AuditExportFormat format);

} // namespace velmora
