#pragma once

#include "app/security/audit/AuditIntegrityReport.hpp"
#include "app/model/SecurityAuditEvent.hpp"

#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// The document of a JSON audit export.
struct AuditExport {
    Date exportDate;
    Date startDate;
    Date endDate;
    std::vector<SecurityAuditEvent> events; // oldest first
    std::optional<std::vector<AuditIntegrityReport>> integrityReports;
    std::optional<bool> validationPerformed;
    std::optional<bool> integrityPassed;

    // Absent optional members are left out; dates in ISO 8601 form.
    nlohmann::json toJSON() const;
    // The first four members are required, the others may be missing.
    static std::optional<AuditExport> fromJSON(const nlohmann::json& value);
    // The file form: pretty-printed, keys sorted, UTF-8.
    std::string fileText() const;
};

} // namespace velmora
