#include "app/model/SecurityAuditEvent.hpp"

#include <nlohmann/json.hpp>


namespace velmora {

namespace {

constexpr std::array<std::string_view, 9> eventTypeNames = {
    "authentication", "dataAccess",      "configurationChange", "securityThreat", "systemEvent",
    "complianceEvent", "securityEvent", "authorization",       "syncEvent",
};
constexpr std::array<std::string_view, 4> severityNames = {"info", "warning", "error", "critical"};

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* stringMember(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

} // namespace

std::string_view SecurityAuditEvent::rawValue(EventType type) { return eventTypeNames.at(static_cast<int>(type)); }

std::string_view SecurityAuditEvent::rawValue(Severity severity) {
    return severityNames.at(static_cast<int>(severity));
}

std::optional<SecurityAuditEvent::EventType> SecurityAuditEvent::eventType(std::string_view rawValue) {
    for (std::size_t index = 0; index < eventTypeNames.size(); ++index) {
        if (eventTypeNames[index] == rawValue) return static_cast<EventType>(index);
    }
    return std::nullopt;
}

std::optional<SecurityAuditEvent::Severity> SecurityAuditEvent::severityLevel(std::string_view rawValue) {
    for (std::size_t index = 0; index < severityNames.size(); ++index) {
        if (severityNames[index] == rawValue) return static_cast<Severity>(index);
    }
    return std::nullopt;
}

nlohmann::json SecurityAuditEvent::toJSON() const {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = id.uuidString();
    object["timestamp"] = timestamp.iso8601String();
    object["type"] = std::string(rawValue(type));
    object["severity"] = std::string(rawValue(severity));
    object["userId"] = userId;
    nlohmann::json detailObject = nlohmann::json::object();
    for (const auto& [key, value] : details) detailObject[key] = value;
    object["details"] = std::move(detailObject);
    object["sessionId"] = sessionId;
    if (ipAddress) object["ipAddress"] = *ipAddress;
    return object;
}

std::optional<SecurityAuditEvent> SecurityAuditEvent::fromJSON(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto* idText = stringMember(value, "id");
    const auto* timestampText = stringMember(value, "timestamp");
    const auto* typeText = stringMember(value, "type");
    const auto* severityText = stringMember(value, "severity");
    const auto* userId = stringMember(value, "userId");
    const auto* sessionId = stringMember(value, "sessionId");
    const auto* details = member(value, "details");
    if (!idText || !timestampText || !typeText || !severityText || !userId || !sessionId || !details ||
        !details->is_object()) {
        return std::nullopt;
    }
    SecurityAuditEvent event;
    const auto id = Uuid::parse(*idText);
    const auto timestamp = Date::parseISO8601(*timestampText);
    const auto type = eventType(*typeText);
    const auto severity = severityLevel(*severityText);
    if (!id || !timestamp || !type || !severity) return std::nullopt;
    event.id = *id;
    event.timestamp = *timestamp;
    event.type = *type;
    event.severity = *severity;
    event.userId = *userId;
    event.sessionId = *sessionId;
    for (const auto& [key, detail] : details->items()) {
        if (!detail.is_string()) return std::nullopt;
        event.details.emplace(key, detail.get<std::string>());
    }
    if (const auto* address = member(value, "ipAddress"); address != nullptr && !address->is_null()) {
        if (!address->is_string()) return std::nullopt;
        event.ipAddress = address->get<std::string>();
    }
    return event;
}

} // namespace velmora
