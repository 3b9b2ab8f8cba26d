#include "app/capture/CaptureThreatAudit.hpp"

#include "platform/foundation/ProcessInfo.hpp"

namespace velmora {

SecurityAuditEvent captureThreatEvent(const std::string& threatType, SecurityAuditEvent::Severity severity,
                                      std::map<std::string, std::string> details, Date detected) {
    SecurityAuditEvent event;
    event.id = Uuid::random();
    event.timestamp = detected;
    event.type = SecurityAuditEvent::EventType::securityThreat;
    event.severity = severity;
    event.userId = ProcessInfo::userName();
    event.sessionId = ProcessInfo::globallyUniqueString();
    event.ipAddress = "127.0.0.1";
    details.emplace("threatType", threatType);
    details.emplace("detected", detected.iso8601String());
    event.details = std::move(details);
    return event;
}

} // namespace velmora
