/*
 * Gives each organisation permission two separate texts: a snake_case raw value for storage, which
 * can be parsed back, and a label for display, which cannot. Keeping them in separate switches
 * lets a label be reworded without touching stored data.
 */
#include "app/security/access/OrgPermission.hpp"

namespace velmora {

// Changing a string here makes data stored under the old spelling unreadable. The views point at
// string literals, so they stay valid for the whole run of the program.
std::string_view rawValue(OrgPermission permission) {
    switch (permission) {
    case OrgPermission::manageOrganization:
        return "manage_organization";
    case OrgPermission::manageBilling:
        return "manage_billing";
    case OrgPermission::deleteOrganization:
        return "delete_organization";
    case OrgPermission::manageUsers:
        return "manage_users";
    case OrgPermission::inviteUsers:
        return "invite_users";
    case OrgPermission::suspendUsers:
        return "suspend_users";
    case OrgPermission::managePolicies:
        return "manage_policies";
    case OrgPermission::configureSSO:
        return "configure_sso";
    case OrgPermission::configureSCIM:
        return "configure_scim";
    case OrgPermission::viewAuditLogs:
        return "view_audit_logs";
    case OrgPermission::exportAuditLogs:
        return "export_audit_logs";
    case OrgPermission::viewComplianceDashboard:
        return "view_compliance_dashboard";
    case OrgPermission::viewAdminDashboard:
        return "view_admin_dashboard";
    case OrgPermission::viewUsageMetrics:
        return "view_usage_metrics";
    case OrgPermission::manageSharedPinboards:
        return "manage_shared_pinboards";
    case OrgPermission::overrideUserSettings:
        return "override_user_settings";
    }
    // Only a value outside the enumerators gets here, for instance one cast from an integer; it
    // yields an empty view.
    return {};
}

template <>
std::optional<OrgPermission> fromRawValue<OrgPermission>(std::string_view raw) {
    // A new permission needs an entry in allOrgPermissions besides its case in rawValue, or its
    // stored name finds no match.
    return memberWithRawValue<OrgPermission>(allOrgPermissions, raw);
}

std::string_view displayName(OrgPermission permission) {
    switch (permission) {
    case OrgPermission::manageOrganization:
        return "Manage Organization";
    case OrgPermission::manageBilling:
        return "Manage Billing";
    case OrgPermission::deleteOrganization:
        return "Delete Organization";
    case OrgPermission::manageUsers:
        return "Manage Users";
    case OrgPermission::inviteUsers:
        return "Invite Users";
    case OrgPermission::suspendUsers:
        return "Suspend Users";
    case OrgPermission::managePolicies:
        return "Manage Policies";
    case OrgPermission::configureSSO:
        // The escape is an em dash. In UTF-8 it takes three bytes, so this label has 34 characters
        // but a size() of 36; do not use size() as a display width.
        return "Single sign-on \u2014 not yet available";
    case OrgPermission::configureSCIM:
        return "SCIM provisioning \u2014 not yet available";
    case OrgPermission::viewAuditLogs:
        return "View Audit Logs";
    case OrgPermission::exportAuditLogs:
        return "Export Audit Logs";
    case OrgPermission::viewComplianceDashboard:
        return "View Compliance Dashboard";
    case OrgPermission::viewAdminDashboard:
        return "View Admin Dashboard";
    case OrgPermission::viewUsageMetrics:
        return "View Usage Metrics";
    case OrgPermission::manageSharedPinboards:
        // Only the label carries the notice; the raw value stays "manage_shared_pinboards", so
        // stored data is unaffected when the wording changes.
        return "Shared pinboards \u2014 not yet available";
    case OrgPermission::overrideUserSettings:
        return "Override User Settings";
    }
    return {};
}

} // namespace velmora
