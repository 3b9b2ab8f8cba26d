#include "app/security/PolicyAuditEvent.hpp"

#include "platform/foundation/ProcessInfo.hpp"

namespace velmora {

SecurityAuditEvent makePolicyAuditEvent(SecurityAuditEvent::EventType type, Date timestamp,
                                        std::map<std::string, std::string> details) {
    SecurityAuditEvent event;
    event.id = Uuid::random();
    event.timestamp = timestamp;
    event.type = type;
    event.severity = SecurityAuditEvent::Severity::info;
    event.userId = ProcessInfo::userName();
    event.sessionId = ProcessInfo::globallyUniqueString();
    event.ipAddress = "127.0.0.1";
    event.details = std::move(details);
    return event;
}

} // namespace velmora
