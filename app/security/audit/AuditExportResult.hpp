#pragma once

#include "app/security/audit/AuditExportFormat.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <filesystem>
#include <utility>

namespace velmora {

// The outcome of one audit export.
struct AuditExportResult {
    std::filesystem::path fileURL;
    AuditExportFormat format = AuditExportFormat::json;
    std::int64_t eventCount = 0;             // events written, after selection
    std::pair<Date, Date> dateRange;         // the request's start and end, both included
    std::int64_t fileSizeBytes = 0;
    Date generatedAt;
    bool integrityVerified = false;          // the request's includeIntegrityVerification

    friend bool operator==(const AuditExportResult&, const AuditExportResult&) = default;
};

} // namespace velmora
