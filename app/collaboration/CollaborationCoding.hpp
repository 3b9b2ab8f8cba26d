#pragma once

#include "app/model/json/JsonObjectReader.hpp"
#include "app/security/access/Permission.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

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

} // namespace velmora::CollaborationCoding
