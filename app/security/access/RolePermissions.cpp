/*
 * Builds a fresh set of permissions for a role on every call, from a switch that keeps no state.
 */
#include "app/security/access/RolePermissions.hpp"

namespace velmora::RolePermissions {

std::set<OrgPermission> permissions(OrgRole role) {
    using P = OrgPermission;
    switch (role) {
    case OrgRole::owner:
        // Taken from the full array, so a permission added there reaches the owner without a
        // change here.
        return {allOrgPermissions.begin(), allOrgPermissions.end()};
    // Listed by hand: a permission newly given to manager must be repeated here for this set to
    // stay a superset.
    case OrgRole::admin:
        return {P::manageUsers,         P::inviteUsers,      P::suspendUsers,
                P::managePolicies,      P::configureSSO,     P::configureSCIM,
                P::viewAuditLogs,       P::exportAuditLogs,  P::viewComplianceDashboard,
                P::viewAdminDashboard,  P::viewUsageMetrics, P::manageSharedPinboards,
                P::overrideUserSettings};
    case OrgRole::manager:
        return {P::inviteUsers,        P::viewAuditLogs,    P::viewComplianceDashboard,
                P::viewAdminDashboard, P::viewUsageMetrics, P::manageSharedPinboards};
    case OrgRole::member:
        return {P::viewUsageMetrics};
    case OrgRole::viewer:
        return {};
    }
    return {};
}

} // namespace velmora::RolePermissions
