#pragma once

#include "app/model/SecurityAuditEvent.hpp"

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// The regulatory frameworks an audit export can be made for.
enum class AuditComplianceFramework { gdpr, hipaa, soc2, pciDSS };

inline constexpr std::array<AuditComplianceFramework, 4> allAuditComplianceFrameworks = {
    AuditComplianceFramework::gdpr, AuditComplianceFramework::hipaa, AuditComplianceFramework::soc2,
    AuditComplianceFramework::pciDSS};

// "GDPR", "HIPAA", "SOC 2", "PCI DSS".
std::string_view rawValue(AuditComplianceFramework framework);
// The raw value in lower case with spaces as "_": "gdpr", "soc_2", "pci_dss".
std::string fileNamePart(AuditComplianceFramework framework);
// The event types a framework selects when a request names no types.
std::set<SecurityAuditEvent::EventType> selectedEventTypes(AuditComplianceFramework framework);

} // namespace velmora
