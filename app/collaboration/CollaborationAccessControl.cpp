/*
 * Decides what a user may do on a pinboard. Both questions take the same path: the creator passes
 * at once, without a look at the member list, and others need an active first entry. They then
 * part, one reading the entry's permission set and the other its role, so the two answers can
 * differ for the same member.
 */
#include "app/collaboration/CollaborationAccessControl.hpp"

#include <algorithm>

namespace velmora {

namespace {

// The user's first member entry; later entries with the same user are never read.
const PinboardMember* firstEntry(const SharedPinboard& pinboard, const User& user) {
    auto found = std::ranges::find_if(pinboard.members,
                                      [&](const PinboardMember& member) { return member.userId == user.id; });
    // The pointer refers into pinboard.members and is valid only while that list is unchanged.
    return found == pinboard.members.end() ? nullptr : &*found;
}

} // namespace

bool CollaborationAccessControl::hasPermission(Permission permission, const SharedPinboard& pinboard,
                                               const User& user) {
    if (user.id == pinboard.createdBy.id) return true;
    const PinboardMember* entry = firstEntry(pinboard, user);
    // An inactive first entry refuses the user even when a later entry for the same user is
    // active.
    if (entry == nullptr || !entry->isActive) return false;
    return entry->permissions.contains(permission);
}

AccessLevel CollaborationAccessControl::accessLevel(const SharedPinboard& pinboard, const User& user) {
    if (user.id == pinboard.createdBy.id) return AccessLevel::owner;
    const PinboardMember* entry = firstEntry(pinboard, user);
    if (entry == nullptr || !entry->isActive) return AccessLevel::restricted;
    switch (entry->role) {
    case PinboardRole::owner:
        return AccessLevel::owner;
    case PinboardRole::admin:
        return AccessLevel::admin;
    case PinboardRole::editor:
    case PinboardRole::contributor:
        return AccessLevel::editor;
    case PinboardRole::viewer:
        return AccessLevel::viewer;
    case PinboardRole::guest:
        return AccessLevel::restricted;
    }
    return AccessLevel::restricted;
}

} // namespace velmora
