/*
 * Maps permissions to their stored text and back, with allPermissions as the candidates for the
 * way back, so a new enumerator needs both a case here and a place in that array.
 */
#include "app/security/access/Permission.hpp"

namespace velmora {

std::string_view rawValue(Permission permission) {
    switch (permission) {
    case Permission::read:
        return "read";
    case Permission::write:
        return "write";
    // The underscore avoids the C++ keyword; the stored text has none.
    case Permission::delete_:
        return "delete";
    case Permission::manageMembers:
        return "manage_members";
    case Permission::manageSettings:
        return "manage_settings";
    case Permission::exportData:
        return "export_data";
    case Permission::viewActivity:
        return "view_activity";
    case Permission::manageInvitations:
        return "manage_invitations";
    }
    return {};
}

template <>
std::optional<Permission> fromRawValue<Permission>(std::string_view raw) {
    return memberWithRawValue<Permission>(allPermissions, raw);
}

} // namespace velmora
