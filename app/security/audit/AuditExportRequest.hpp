#pragma once

#include "app/security/audit/AuditComplianceFramework.hpp"
#include "app/security/audit/AuditExportFormat.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>
#include <set>

namespace velmora {

// What the audit exporter is asked to write.
struct AuditExportRequest {
    Date startDate; // both ends included
    Date endDate;
    AuditExportFormat format = AuditExportFormat::json;
    // Selects events when eventTypes is absent, names the file and picks the report's section.
    std::optional<AuditComplianceFramework> framework;
    // When present it alone selects the events; an empty set selects none.
    std::optional<std::set<SecurityAuditEvent::EventType>> eventTypes;
    // The full integrity report in the JSON document and the compliance report.
    bool includeIntegrityVerification = false;
    std::optional<Uuid> organizationId;
};

} // namespace velmora
