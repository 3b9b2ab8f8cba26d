#pragma once

#include "app/model/json/JsonObjectReader.hpp"
#include "app/security/access/Permission.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::CollaborationCoding {

// The JSON value forms the shared-pinboard records have in common. Readers throw
// DecodingError naming `path`; a record reads whole or not at all.

// A UUID as its 36-character text, written upper case, read in either case.
Json uuid(const Uuid& value);
Uuid readUuid(const Json& value, const std::string& path);
Uuid requiredUuid(const JsonObjectReader& reader, std::string_view key);
std::optional<Uuid> optionalUuid(const JsonObjectReader& reader, std::string_view key);

// A set of texts as an array in no fixed order; repeated texts collapse on reading.
Json textSet(const std::set<std::string>& values);
std::set<std::string> readTextSet(const Json& value, const std::string& path);

// A set of permissions as an array of their raw values; repeats collapse on reading.
Json permissionSet(const std::set<Permission>& permissions);
std::set<Permission> readPermissionSet(const Json& value, const std::string& path);

// A list of records as an array of their objects, in list order.
template <typename Record>
Json recordArray(const std::vector<Record>& records) {
    Json array = Json::array();
    for (const auto& record : records) {
        array.push_back(record.toJson());
    }
    return array;
}

// Reads every element with Record::fromJson; the first that fails fails the list.
template <typename Record>
std::vector<Record> readRecordArray(const Json& value, const std::string& path) {
    const Json& array = JsonCoding::readArray(value, path);
    std::vector<Record> records;
    records.reserve(array.size());
    for (std::size_t index = 0; index < array.size(); ++index) {
        records.push_back(Record::fromJson(array[index], JsonCoding::elementPath(path, index)));
    }
    return records;
}

} // namespace velmora::CollaborationCoding
