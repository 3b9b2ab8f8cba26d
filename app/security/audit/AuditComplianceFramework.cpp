/*
 * Gives each compliance framework its display name, a form of that name for file names, and the
 * event types it selects by default.
 */
#include "app/security/audit/AuditComplianceFramework.hpp"

#include <cctype>

namespace velmora {

std::string_view rawValue(AuditComplianceFramework framework) {
    switch (framework) {
    case AuditComplianceFramework::gdpr:
        return "GDPR";
    case AuditComplianceFramework::hipaa:
        return "HIPAA";
    case AuditComplianceFramework::soc2:
        return "SOC 2";
    case AuditComplianceFramework::pciDSS:
        return "PCI DSS";
    }
    return "";
}

std::string fileNamePart(AuditComplianceFramework framework) {
    std::string text(rawValue(framework));
    for (char& character : text) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char can hold.
        character = character == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

// The HIPAA set is the GDPR set plus securityThreat and authorization. PCI DSS leaves out
// configurationChange and complianceEvent.
std::set<SecurityAuditEvent::EventType> selectedEventTypes(AuditComplianceFramework framework) {
    using T = SecurityAuditEvent::EventType;
    switch (framework) {
    case AuditComplianceFramework::gdpr:
        return {T::dataAccess, T::configurationChange, T::authentication, T::complianceEvent};
    case AuditComplianceFramework::hipaa:
        return {T::dataAccess, T::authentication, T::securityThreat, T::configurationChange, T::complianceEvent,
                T::authorization};
    case AuditComplianceFramework::soc2:
        // Built from the full list, so a new event type joins SOC 2 by itself, while the other
        // three sets need an edit.
        return {SecurityAuditEvent::allEventTypes.begin(), SecurityAuditEvent::allEventTypes.end()};
    case AuditComplianceFramework::pciDSS:
        return {T::dataAccess, T::authentication, T::securityThreat, T::securityEvent, T::authorization};
    }
    return {};
}

} // namespace velmora
