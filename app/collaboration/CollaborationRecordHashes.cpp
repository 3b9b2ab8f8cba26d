/*
 * Computes std::hash values for the shared-pinboard records so that they can serve as keys in
 * unordered containers. Each operator feeds its record's fields into one fresh RecordHasher and
 * returns the final value, so no state passes between calls. Larger records include smaller ones
 * whole: a pinboard takes in its share settings, which take in the notification settings. A field
 * added to a record's equality should be added here too; a field that equality ignores must stay
 * out, or equal records could hash differently.
 */
#include "app/collaboration/CollaborationRecordHashes.hpp"

#include "app/collaboration/RecordHashing.hpp"

using velmora::RecordHasher;

std::size_t std::hash<velmora::NotificationSettings>::operator()(
    const velmora::NotificationSettings& value) const noexcept {
    // The chain continues over two statements on the same hasher, so the break between them has no
    // effect on the result. Because the operator is noexcept, an exception thrown while combining
    // would end the program.
    RecordHasher hasher;
    hasher.combine(value.newMembers).combine(value.contentChanges).combine(value.comments).combine(value.mentions);
    hasher.combine(value.invitations).combine(value.securityAlerts).combine(value.digestFrequency);
    return hasher.value();
}

std::size_t std::hash<velmora::ShareSettings>::operator()(const velmora::ShareSettings& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.isPublic).combine(value.allowExternalSharing).combine(value.requireApprovalForNewMembers);
    hasher.combine(value.allowMemberInvitations).combine(value.maxMembers).combine(value.expirationDate);
    hasher.combine(value.passwordProtected).combine(value.sharePassword).combine(value.linkSharingEnabled);
    hasher.combine(value.readOnlyLinkEnabled).combine(value.downloadEnabled).combine(value.allowComments);
    // The nested notification settings go in as a whole, so a field added to them is picked up
    // here once their own hash covers it.
    hasher.combine(value.allowReactions).combine(value.notificationSettings);
    return hasher.value();
}

std::size_t std::hash<velmora::UserPreferences>::operator()(const velmora::UserPreferences& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.defaultRole).combine(value.autoAcceptInvitations).combine(value.notificationSettings);
    // Share settings carry notification settings of their own, so a user's preferences take in two
    // separate sets: the user's and those of the default share settings.
    hasher.combine(value.shareByDefault).combine(value.defaultShareSettings);
    return hasher.value();
}

std::size_t std::hash<velmora::User>::operator()(const velmora::User& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.id).combine(value.email).combine(value.name).combine(value.avatar).combine(value.publicKey);
    // lastSeen, and status below, change while the user stays the same person. A User used as a
    // key in an unordered container must be taken out before such a change and put back
    // afterwards, or lookups may search the wrong bucket.
    hasher.combine(value.deviceIds).combine(value.joinedAt).combine(value.lastSeen).combine(value.preferences);
    hasher.combine(value.status);
    return hasher.value();
}

std::size_t std::hash<velmora::CollaborationUser>::operator()(const velmora::CollaborationUser& value) const noexcept {
    RecordHasher hasher;
    // Covers four fields and no timestamps, so activity does not disturb it. It is unrelated to
    // the hash of User: the same id in both types does not give matching values.
    hasher.combine(value.id).combine(value.email).combine(value.name).combine(value.role);
    return hasher.value();
}

std::size_t std::hash<velmora::PinboardMember>::operator()(const velmora::PinboardMember& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.id).combine(value.userId).combine(value.role).combine(value.permissions);
    // lastActivity and isActive count as well, so the same member before and after some activity
    // is two different keys. To find a member whatever its state, key by id instead.
    hasher.combine(value.joinedAt).combine(value.invitedBy).combine(value.lastActivity).combine(value.isActive);
    return hasher.value();
}

std::size_t std::hash<velmora::PinboardInvitation>::operator()(
    const velmora::PinboardInvitation& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.id).combine(value.pinboardId).combine(value.email).combine(value.role);
    hasher.combine(value.permissions).combine(value.invitedBy).combine(value.invitedAt).combine(value.expiresAt);
    // The status is part of the hash, so an invitation whose status changes no longer matches the
    // key it was stored under.
    hasher.combine(value.message).combine(value.status).combine(value.token);
    return hasher.value();
}

std::size_t std::hash<velmora::CollaborationActivity>::operator()(
    const velmora::CollaborationActivity& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.id).combine(value.userId).combine(value.pinboardId).combine(value.action);
    // The details and affected items count along with the id, so two entries sharing an id but
    // differing in content are separate keys.
    hasher.combine(value.timestamp).combine(value.details).combine(value.affectedItemIds);
    return hasher.value();
}

std::size_t std::hash<velmora::PinboardStatistics>::operator()(
    const velmora::PinboardStatistics& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.totalItems).combine(value.totalMembers).combine(value.totalSize);
    hasher.combine(value.mostActiveUser).combine(value.mostCommonContentType).combine(value.activityCount);
    // The figures are hashed as stored, not recounted. As a pinboard includes its statistics,
    // refreshing them can alter the pinboard's hash too.
    hasher.combine(value.lastActivity).combine(value.createdThisWeek).combine(value.createdThisMonth);
    return hasher.value();
}

std::size_t std::hash<velmora::ShareToken>::operator()(const velmora::ShareToken& value) const noexcept {
    RecordHasher hasher;
    hasher.combine(value.id).combine(value.pinboardId).combine(value.token).combine(value.permissions);
    hasher.combine(value.createdBy).combine(value.createdAt).combine(value.expiresAt).combine(value.maxUses);
    // usageCount goes in, so counting a use of the token can change its hash.
    hasher.combine(value.usageCount).combine(value.isActive);
    return hasher.value();
}

std::size_t std::hash<velmora::SharedPinboard>::operator()(const velmora::SharedPinboard& value) const noexcept {
    RecordHasher hasher;
    // Takes in the whole record, including members, invitations and activity feed, so the cost
    // grows with their contents and an edit to any of them can change the value. Where only
    // identity matters, the id alone is the cheaper and steadier key.
    hasher.combine(value.id).combine(value.name).combine(value.description).combine(value.icon).combine(value.color);
    hasher.combine(value.itemIds).combine(value.createdAt).combine(value.modifiedAt).combine(value.createdBy);
    hasher.combine(value.sortOrder).combine(value.isShared).combine(value.shareSettings).combine(value.members);
    hasher.combine(value.invitations).combine(value.accessLevel).combine(value.encryptionKeyId);
    hasher.combine(value.syncVersion).combine(value.lastSyncedAt).combine(value.conflictResolutionPolicy);
    hasher.combine(value.activityFeed).combine(value.statistics);
    return hasher.value();
}
