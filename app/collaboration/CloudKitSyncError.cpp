/*
 * Gives each failure type its stored name and converts a recorded failure to and from JSON. toJson
 * and fromJson use the same four keys, and the type travels through rawValue and fromRawValue, so
 * a change to a key or name has to be made on both sides and makes older stored records
 * unreadable.
 */
#include "app/collaboration/CloudKitSyncError.hpp"

#include "app/collaboration/CollaborationCoding.hpp"
#include "app/model/json/JsonObjectReader.hpp"

#include <utility>

namespace velmora {

std::string_view rawValue(CloudKitSyncErrorType type) {
    switch (type) {
    case CloudKitSyncErrorType::zoneInitializationFailed:
        return "zoneInitializationFailed";
    case CloudKitSyncErrorType::saveFailed:
        return "saveFailed";
    case CloudKitSyncErrorType::loadFailed:
        return "loadFailed";
    case CloudKitSyncErrorType::deleteFailed:
        return "deleteFailed";
    case CloudKitSyncErrorType::incrementalSyncFailed:
        return "incrementalSyncFailed";
    case CloudKitSyncErrorType::fullSyncFailed:
        return "fullSyncFailed";
    case CloudKitSyncErrorType::subscriptionFailed:
        return "subscriptionFailed";
    }
    return {};
}

template <>
std::optional<CloudKitSyncErrorType> fromRawValue<CloudKitSyncErrorType>(std::string_view raw) {
    return memberWithRawValue<CloudKitSyncErrorType>(allCloudKitSyncErrorTypes, raw);
}

CloudKitSyncError::CloudKitSyncError(Uuid id, CloudKitSyncErrorType type, std::string description, Date timestamp)
    : id(id), type(type), description(std::move(description)), timestamp(timestamp) {}

Json CloudKitSyncError::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    // Stored by name and not by number, so reordering the enum leaves existing records valid.
    object["type"] = std::string(rawValue(type));
    object["description"] = description;
    object["timestamp"] = JsonCoding::date(timestamp);
    return object;
}

// Fills a local error key by key. The first missing or unfit value throws, so the caller never
// receives a partly filled error. `path` is handed to the reader as the location of `value` in the
// enclosing document.
CloudKitSyncError CloudKitSyncError::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    CloudKitSyncError error;
    error.id = CollaborationCoding::requiredUuid(reader, "id");
    error.type = reader.requiredRawValue<CloudKitSyncErrorType>("type");
    error.description = reader.requiredString("description");
    error.timestamp = reader.requiredDate("timestamp");
    return error;
}

} // namespace velmora
