#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <map>
#include <optional>
#include <string>

namespace velmora {

// One entry of the security audit log.
struct SecurityAuditEvent {
    enum class EventType {
        authentication,
        dataAccess,
        configurationChange,
        securityThreat,
        systemEvent,
        complianceEvent,
        securityEvent,
        authorization,
        syncEvent,
    };
    enum class Severity { info, warning, error, critical };

    Uuid id;
    Date timestamp;
    EventType type = EventType::securityEvent;
    Severity severity = Severity::info;
    std::string userId;
    std::map<std::string, std::string> details;
    std::string sessionId;
    std::optional<std::string> ipAddress;
};

} // namespace velmora
