#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// One entry of the security audit log.
//
// Its JSON form is part of the audit line format: every entry hash and
// signature is computed over the text toJSON() gives, so keys, value forms and
// the sorted key order must never change.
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

    // Every type but syncEvent, in declaration order (the compliance
    // frameworks select from this list).
    static constexpr std::array<EventType, 8> allEventTypes = {
        EventType::authentication, EventType::dataAccess,      EventType::configurationChange,
        EventType::securityThreat, EventType::systemEvent,     EventType::complianceEvent,
        EventType::securityEvent,  EventType::authorization,
    };

    Uuid id;
    Date timestamp;
    EventType type = EventType::securityEvent;
    Severity severity = Severity::info;
    std::string userId;
    std::map<std::string, std::string> details;
    std::string sessionId;
    std::optional<std::string> ipAddress;

    // The raw values are the case names.
    static std::string_view rawValue(EventType type);
    static std::string_view rawValue(Severity severity);
    static std::optional<EventType> eventType(std::string_view rawValue);
    static std::optional<Severity> severityLevel(std::string_view rawValue);

    // The event as a JSON object: "id" (upper-case UUID), "timestamp" (ISO
    // 8601, whole seconds, UTC), "type", "severity", "userId", "details" (an
    // object of texts), "sessionId" and "ipAddress" (left out when absent).
    nlohmann::json toJSON() const;
    // Requires every key but "ipAddress" (absent or null: no address) with
    // values of the right kind and known raw values; ignores other keys.
    // Anything else gives no event.
    static std::optional<SecurityAuditEvent> fromJSON(const nlohmann::json& value);

    friend bool operator==(const SecurityAuditEvent&, const SecurityAuditEvent&) = default;
};

} // namespace velmora
