#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// What a member may do on a shared pinboard; coded as its raw value.
enum class Permission {
    read,
    write,
    delete_,
    manageMembers,
    manageSettings,
    exportData,
    viewActivity,
    manageInvitations,
};

inline constexpr std::array<Permission, 8> allPermissions{
    Permission::read,           Permission::write,      Permission::delete_,      Permission::manageMembers,
    Permission::manageSettings, Permission::exportData, Permission::viewActivity, Permission::manageInvitations};

// "read", "write", "delete", "manage_members", "manage_settings",
// "export_data", "view_activity", "manage_invitations".
std::string_view rawValue(Permission permission);
template <>
std::optional<Permission> fromRawValue<Permission>(std::string_view raw);

} // namespace velmora
