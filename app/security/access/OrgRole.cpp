/*
 * Maps organisation roles to their capitalised names and back; since these names are both stored
 * and shown, rewording one for display also changes what can be read back.
 */
#include "app/security/access/OrgRole.hpp"

namespace velmora {

std::string_view rawValue(OrgRole role) {
    switch (role) {
    case OrgRole::owner:
        return "Owner";
    case OrgRole::admin:
        return "Admin";
    case OrgRole::manager:
        return "Manager";
    case OrgRole::member:
        return "Member";
    case OrgRole::viewer:
        return "Viewer";
    }
    return {};
}

template <>
std::optional<OrgRole> fromRawValue<OrgRole>(std::string_view raw) {
    return memberWithRawValue<OrgRole>(allOrgRoles, raw);
}

} // namespace velmora
