#pragma once

#include "app/collaboration/AccessLevel.hpp"
#include "app/security/access/Permission.hpp"
#include "app/security/access/PinboardRole.hpp"

#include <set>
#include <string_view>
#include <vector>

namespace velmora {

// The words the member sheets use for roles, permissions and access levels.
// Colours are the named system colours ("purple", "orange", …); the widget
// layer maps them to its palette.
namespace MemberTexts {

// "Owner", "Administrator", "Editor", "Contributor", "Viewer", "Guest".
std::string_view roleTitle(PinboardRole role);
// One sentence of what the role may do, shown under the role picker.
std::string_view roleDescription(PinboardRole role);
// The role's tint in the member rows: purple, orange, blue, cyan, green, gray.
std::string_view roleColor(PinboardRole role);

// "View Content", "Add/Edit Content", …
std::string_view permissionLabel(Permission permission);
// One sentence per permission, shown in the member detail sheet.
std::string_view permissionDescription(Permission permission);
// The set listed by raw value, compared character by character.
std::vector<Permission> permissionsByRawValue(const std::set<Permission>& permissions);

// The viewing user's badge in the member sheet's header.
std::string_view accessLevelTitle(AccessLevel level);
std::string_view accessLevelColor(AccessLevel level);

} // namespace MemberTexts

} // namespace velmora
