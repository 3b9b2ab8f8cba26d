/*
 * Holds the table of default permissions per role, and creates, writes and reads member entries.
 * Both PinboardMember::make and PinboardInvitation::make fall back on that table when they get no
 * permissions, so an edit to it changes new members and new invitations alike. Entries read back
 * by fromJson keep their stored set.
 */
#include "app/collaboration/PinboardMember.hpp"

#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora {

// Each set contains the one of the role below it, but all are written out separately. A permission
// added to allPermissions reaches the owner at once and the other roles only when listed here.
std::set<Permission> defaultPermissions(PinboardRole role) {
    switch (role) {
    case PinboardRole::owner:
        return {allPermissions.begin(), allPermissions.end()};
    case PinboardRole::admin:
        return {Permission::read,          Permission::write,          Permission::delete_,
                Permission::manageMembers, Permission::manageSettings, Permission::exportData};
    case PinboardRole::editor:
        return {Permission::read, Permission::write, Permission::delete_, Permission::exportData};
    case PinboardRole::contributor:
        return {Permission::read, Permission::write, Permission::exportData};
    case PinboardRole::viewer:
        return {Permission::read, Permission::exportData};
    case PinboardRole::guest:
        return {Permission::read};
    }
    return {};
}

PinboardMember PinboardMember::make(Uuid userId, PinboardRole role, std::set<Permission> permissions,
                                    std::optional<Uuid> invitedBy, Date joinedAt) {
    // Empty means "use the defaults", so an entry without any rights cannot be made this way: a
    // guest passed an empty set gets read.
    if (permissions.empty()) {
        permissions = defaultPermissions(role);
    }
    // The values are matched to fields by position and must follow their declaration order. id and
    // userId share a type, so swapping them would still compile. The last two are lastActivity,
    // not yet known, and isActive.
    return PinboardMember{Uuid::random(), userId,    role,         std::move(permissions),
                          joinedAt,       invitedBy, std::nullopt, true};
}

Json PinboardMember::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["userId"] = CollaborationCoding::uuid(userId);
    object["role"] = std::string(rawValue(role));
    object["permissions"] = CollaborationCoding::permissionSet(permissions);
    object["joinedAt"] = JsonCoding::date(joinedAt);
    // An absent optional leaves its key out instead of writing null.
    if (invitedBy) {
        object["invitedBy"] = CollaborationCoding::uuid(*invitedBy);
    }
    if (lastActivity) {
        object["lastActivity"] = JsonCoding::date(*lastActivity);
    }
    object["isActive"] = isActive;
    return object;
}

PinboardMember PinboardMember::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    PinboardMember member;
    member.id = CollaborationCoding::requiredUuid(reader, "id");
    member.userId = CollaborationCoding::requiredUuid(reader, "userId");
    member.role = reader.requiredRawValue<PinboardRole>("role");
    // The set is not checked against the role, so a viewer stored with write keeps it.
    member.permissions =
        CollaborationCoding::readPermissionSet(reader.required("permissions"), reader.pathOf("permissions"));
    member.joinedAt = reader.requiredDate("joinedAt");
    member.invitedBy = CollaborationCoding::optionalUuid(reader, "invitedBy");
    member.lastActivity = reader.optionalDate("lastActivity");
    member.isActive = reader.requiredBool("isActive");
    return member;
}

} // namespace velmora
