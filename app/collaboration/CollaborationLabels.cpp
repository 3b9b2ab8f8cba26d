/*
 * Maps roles and permissions to fixed display text through one switch each, with no state and no
 * failure path.
 */
#include "app/collaboration/CollaborationLabels.hpp"

namespace velmora {

std::string pinboardRoleText(PinboardRole role) {
    switch (role) {
    case PinboardRole::owner: return "Owner";
    case PinboardRole::admin: return "Administrator";
    case PinboardRole::editor: return "Editor";
    case PinboardRole::contributor: return "Contributor";
    case PinboardRole::viewer: return "Viewer";
    case PinboardRole::guest: return "Guest";
    }
    // Reached only by a value outside the listed enumerators; the switch has no default label, so
    // a compiler can warn when a new role lacks a name.
    return "Guest";
}

std::string permissionLabel(Permission permission) {
    switch (permission) {
    case Permission::read: return "View Content";
    case Permission::write: return "Add/Edit Content";
    case Permission::delete_: return "Delete Content";
    case Permission::manageMembers: return "Manage Members";
    case Permission::manageSettings: return "Manage Settings";
    case Permission::exportData: return "Export Data";
    case Permission::viewActivity: return "View Activity";
    case Permission::manageInvitations: return "Manage Invitations";
    }
    // The same fallback as for roles, here with the label of plain reading.
    return "View Content";
}

} // namespace velmora
