#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// An organisation member's role. Roles are ordered by their level (viewer 20,
// member 40, manager 60, admin 80, owner 100), not by declaration.
enum class OrgRole { owner, admin, manager, member, viewer };

inline constexpr std::array<OrgRole, 5> allOrgRoles{OrgRole::owner, OrgRole::admin, OrgRole::manager, OrgRole::member,
                                                    OrgRole::viewer};

constexpr int roleLevel(OrgRole role) {
    switch (role) {
    case OrgRole::owner:
        return 100;
    case OrgRole::admin:
        return 80;
    case OrgRole::manager:
        return 60;
    case OrgRole::member:
        return 40;
    case OrgRole::viewer:
        return 20;
    }
    return 0;
}

// The role comparisons compare levels, never the order of declaration.
constexpr bool operator<(OrgRole lhs, OrgRole rhs) { return roleLevel(lhs) < roleLevel(rhs); }
constexpr bool operator<=(OrgRole lhs, OrgRole rhs) { return roleLevel(lhs) <= roleLevel(rhs); }
constexpr bool operator>(OrgRole lhs, OrgRole rhs) { return roleLevel(lhs) > roleLevel(rhs); }
constexpr bool operator>=(OrgRole lhs, OrgRole rhs) { return roleLevel(lhs) >= roleLevel(rhs); }

// "Owner", "Admin", "Manager", "Member" or "Viewer": the stored form and the text shown.
std::string_view rawValue(OrgRole role);
template <>
std::optional<OrgRole> fromRawValue<OrgRole>(std::string_view raw);

} // namespace velmora
