/*
 * Turns a member or invitation record into the strings, colour names and flags of one row, taking
 * titles and tints from MemberTexts and date texts from SyncRelativeDateText. Both functions get
 * the clock as an argument and keep no state, so a row has to be built again before its dates or
 * expiry can move on.
 */
#include "app/collaboration/MemberRowFaces.hpp"

#include "app/collaboration/MemberTexts.hpp"
#include "app/sync/SyncRelativeDateText.hpp"

#include <algorithm>
#include <cctype>

namespace velmora {

MemberRowFace MemberRowFace::of(const PinboardMember& member, bool canManage, Date now, const std::string& locale) {
    const std::string userId = member.userId.uuidString();
    MemberRowFace face;
    face.id = member.id;
    face.avatarText = userId.substr(0, 2);
    // The lambda takes unsigned char because std::toupper is undefined for a negative value, which
    // a plain char may hold.
    std::transform(face.avatarText.begin(), face.avatarText.end(), face.avatarText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    face.displayName = "User " + userId.substr(0, 8);
    face.showsCrown = member.role == PinboardRole::owner;
    face.roleText = MemberTexts::roleTitle(member.role);
    face.roleColor = MemberTexts::roleColor(member.role);
    face.activityText = member.lastActivity
                            ? "Active " + SyncRelativeDateText::format(*member.lastActivity, now, locale)
                            : "Joined " + SyncRelativeDateText::format(member.joinedAt, now, locale);
    face.showsMenu = canManage && member.role != PinboardRole::owner;
    return face;
}

InvitationRowFace InvitationRowFace::of(const PinboardInvitation& invitation, bool canManage, Date now,
                                        const std::string& locale) {
    InvitationRowFace face;
    face.id = invitation.id;
    face.email = invitation.email;
    face.roleText = MemberTexts::roleTitle(invitation.role);
    face.badgeColor = "orange";
    // The comparison is strict: at exactly expiresAt the row reads "Expired". So does an
    // invitation in any status but pending, even with its date still ahead.
    if (invitation.status == InvitationStatus::pending && now < invitation.expiresAt) {
        face.expiryText = "Expires " + SyncRelativeDateText::format(invitation.expiresAt, now, locale);
        face.expiryColor = "secondary";
    } else {
        face.expiryText = "Expired";
        face.expiryColor = "red";
    }
    face.showsCancel = canManage;
    return face;
}

} // namespace velmora
