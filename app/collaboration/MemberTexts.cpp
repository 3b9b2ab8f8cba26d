/*
 * Maps each role, permission and access level to fixed words and colour names, and lists a
 * permission set by raw value. The returned views point at string literals, so a caller may keep
 * them for the program's whole run. The switches have no default branch, which lets a compiler
 * warn when a new enumerator lacks a case. The return after each switch answers for a value that
 * matches no case.
 */
#include "app/collaboration/MemberTexts.hpp"

#include <algorithm>

namespace velmora::MemberTexts {

// A value outside the cases, such as an integer cast to the enum, reads as "Guest".
// roleDescription and roleColor fall back to their guest entries too, so the three stay in step.
std::string_view roleTitle(PinboardRole role) {
    switch (role) {
    case PinboardRole::owner: return "Owner";
    case PinboardRole::admin: return "Administrator";
    case PinboardRole::editor: return "Editor";
    case PinboardRole::contributor: return "Contributor";
    case PinboardRole::viewer: return "Viewer";
    case PinboardRole::guest: return "Guest";
    }
    return "Guest";
}

std::string_view roleDescription(PinboardRole role) {
    switch (role) {
    case PinboardRole::owner: return "Full control over the pinboard and its members";
    case PinboardRole::admin: return "Can manage members and all content";
    case PinboardRole::editor: return "Can add, edit, and delete content";
    case PinboardRole::contributor: return "Can add and edit their own content";
    case PinboardRole::viewer: return "Can view content but not make changes";
    case PinboardRole::guest: return "Limited access to specific content";
    }
    return "Limited access to specific content";
}

// Owner, admin, editor and viewer have the same tints here as in accessLevelColor, so change both
// together if a row and the header badge are to match.
std::string_view roleColor(PinboardRole role) {
    switch (role) {
    case PinboardRole::owner: return "purple";
    case PinboardRole::admin: return "orange";
    case PinboardRole::editor: return "blue";
    case PinboardRole::contributor: return "cyan";
    case PinboardRole::viewer: return "green";
    case PinboardRole::guest: return "gray";
    }
    return "gray";
}

// An unmatched value gives an empty label, not an error; PermissionsPreviewContent would then make
// a tag without text.
std::string_view permissionLabel(Permission permission) {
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
    return "";
}

std::string_view permissionDescription(Permission permission) {
    switch (permission) {
    case Permission::read: return "Can view pinboard content";
    case Permission::write: return "Can add and edit clipboard items";
    case Permission::delete_: return "Can delete clipboard items";
    case Permission::manageMembers: return "Can add/remove members and change roles";
    case Permission::manageSettings: return "Can modify pinboard settings";
    case Permission::exportData: return "Can export pinboard data";
    case Permission::viewActivity: return "Can view activity feed and audit logs";
    case Permission::manageInvitations: return "Can send and manage invitations";
    }
    return "";
}

// The set iterates in its own order, so its elements are copied to a vector and sorted there by
// raw value. The input is a set, so no permission appears twice, and an empty set gives an empty
// list.
std::vector<Permission> permissionsByRawValue(const std::set<Permission>& permissions) {
    std::vector<Permission> listed(permissions.begin(), permissions.end());
    std::stable_sort(listed.begin(), listed.end(),
                     [](Permission a, Permission b) { return rawValue(a) < rawValue(b); });
    return listed;
}

std::string_view accessLevelTitle(AccessLevel level) {
    switch (level) {
    case AccessLevel::owner: return "Owner";
    case AccessLevel::admin: return "Administrator";
    case AccessLevel::editor: return "Editor";
    case AccessLevel::viewer: return "Viewer";
    case AccessLevel::restricted: return "Restricted";
    }
    return "Restricted";
}

// The fallback is the tint of restricted, to go with the "Restricted" title that accessLevelTitle
// falls back to.
std::string_view accessLevelColor(AccessLevel level) {
    switch (level) {
    case AccessLevel::owner: return "purple";
    case AccessLevel::admin: return "orange";
    case AccessLevel::editor: return "blue";
    case AccessLevel::viewer: return "green";
    case AccessLevel::restricted: return "gray";
    }
    return "gray";
}

} // namespace velmora::MemberTexts
