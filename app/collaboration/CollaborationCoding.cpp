/*
 * Converts UUIDs, text sets and permission sets to JSON values and back. The readers first let
 * JsonCoding check the shape of the value, then convert its content, and they hand the path down
 * so that a failure names the place it occurred. The UUID readers all end in readUuid, which keeps
 * one rule for what counts as valid.
 */
#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora::CollaborationCoding {

Json uuid(const Uuid& value) { return value.uuidString(); }

Uuid readUuid(const Json& value, const std::string& path) {
    const auto parsed = Uuid::parse(JsonCoding::readString(value, path));
    // Reached only for a value readString accepted; text that does not parse as a UUID is reported
    // as corrupted data at the same path.
    if (!parsed) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                            "Attempted to decode UUID from invalid UUID string.");
    }
    return *parsed;
}

Uuid requiredUuid(const JsonObjectReader& reader, std::string_view key) {
    return readUuid(reader.required(key), reader.pathOf(key));
}

std::optional<Uuid> optionalUuid(const JsonObjectReader& reader, std::string_view key) {
    const Json* value = reader.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // A value that is found but malformed still throws, so bad data is not mistaken for an absent
    // key.
    return readUuid(*value, reader.pathOf(key));
}

Json textSet(const std::set<std::string>& values) {
    Json array = Json::array();
    for (const auto& value : values) {
        array.push_back(value);
    }
    return array;
}

std::set<std::string> readTextSet(const Json& value, const std::string& path) {
    const auto texts = JsonCoding::readStringArray(value, path);
    return {texts.begin(), texts.end()};
}

Json permissionSet(const std::set<Permission>& permissions) {
    Json array = Json::array();
    for (const Permission permission : permissions) {
        array.push_back(std::string(rawValue(permission)));
    }
    return array;
}

std::set<Permission> readPermissionSet(const Json& value, const std::string& path) {
    const Json& array = JsonCoding::readArray(value, path);
    std::set<Permission> permissions;
    for (std::size_t index = 0; index < array.size(); ++index) {
        // The path carries the element's index, so an unknown permission is reported at its own
        // position and the partly filled set is dropped.
        permissions.insert(JsonCoding::readRawValue<Permission>(array[index], JsonCoding::elementPath(path, index)));
    }
    return permissions;
}

} // namespace velmora::CollaborationCoding
