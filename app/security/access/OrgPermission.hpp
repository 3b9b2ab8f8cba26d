#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// An organisation permission. The raw value is its stored name.
enum class OrgPermission {
    manageOrganization,
    manageBilling,
    deleteOrganization,
    manageUsers,
    inviteUsers,
    suspendUsers,
    managePolicies,
    configureSSO,
    configureSCIM,
    viewAuditLogs,
    exportAuditLogs,
    viewComplianceDashboard,
    viewAdminDashboard,
    viewUsageMetrics,
    manageSharedPinboards,
    overrideUserSettings,
};

inline constexpr std::array<OrgPermission, 16> allOrgPermissions{
    OrgPermission::manageOrganization,   OrgPermission::manageBilling,    OrgPermission::deleteOrganization,
    OrgPermission::manageUsers,          OrgPermission::inviteUsers,      OrgPermission::suspendUsers,
    OrgPermission::managePolicies,       OrgPermission::configureSSO,     OrgPermission::configureSCIM,
    OrgPermission::viewAuditLogs,        OrgPermission::exportAuditLogs,  OrgPermission::viewComplianceDashboard,
    OrgPermission::viewAdminDashboard,   OrgPermission::viewUsageMetrics, OrgPermission::manageSharedPinboards,
    OrgPermission::overrideUserSettings,
};

// "manage_organization", "configure_sso", ...: exact, case included.
std::string_view rawValue(OrgPermission permission);
template <>
std::optional<OrgPermission> fromRawValue<OrgPermission>(std::string_view raw);
// The name shown to people ("Manage Organization", "Single sign-on — not yet available", ...).
std::string_view displayName(OrgPermission permission);

} // namespace velmora
