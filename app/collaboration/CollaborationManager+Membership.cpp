/*
 * Carries a membership from invitation through joining to role change and removal. Each operation
 * runs its checks first and throws a CollaborationError on refusal, then prepares changed copies,
 * awaits the cloud steps, and updates the local lists last. Since a coroutine may resume elsewhere
 * after an await, each goes back to the main executor before it touches the manager's state.
 * Inviting hands its final save to updatePinboard, while the others save the pinboard directly. A
 * closing audit entry is written only when everything before it succeeded.
 */
#include "app/collaboration/CollaborationAccessControl.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Copies the role's raw value into a string that the detail maps can own; this is the stored form,
// not the display name.
std::string roleName(PinboardRole role) { return std::string(rawValue(role)); }

} // namespace

Task<PinboardInvitation> CollaborationManager::inviteUser(std::string email, SharedPinboard pinboard,
                                                          PinboardRole role, std::optional<std::string> message) {
    co_await resumeOn(*environment_.main);
    const AdminPolicy policy = environment_.effectivePolicy();
    // The policy is asked before the container and the user, so a refusal is audited even where no
    // cloud container exists. allowSharing counts only while the policy is enabled.
    if (policy.isEnabled && !policy.allowSharing) {
        audit(SecurityAuditEvent::EventType::authorization, {{"action", "invite_pinboard_member"},
                                                             {"reason", "sharing_disabled_by_policy"},
                                                             {"pinboard_id", pinboard.id.uuidString()}});
        throw CollaborationError::policyRestricted("Invitations are disabled by admin policy");
    }
    if (!instantiateContainerIfNeeded()) throw CollaborationError::cloudKitUnavailable();
    if (!currentUser_) throw CollaborationError::userNotInitialized();
    // Runs before the invitation history is touched, so an exception here leaves the history
    // unpruned and uncounted.
    collaborationPolicy().validateInvitation(email, pinboard, *currentUser_, userCache_);

    // The limit counts the invitations of the last hour to this address,
    // across restarts; the pruned history stays whatever happens next.
    invitationRateLimit_ = CollaborationInvitationRateLimiter::prunedHistory(invitationRateLimit_, email, now());
    persistInvitationHistory();
    // The count does not yet include the invitation being made. With a limit of 3, two earlier
    // ones let this through, and three refuse it.
    if (static_cast<std::int64_t>(invitationRateLimit_[email].size()) >= maxInvitationsPerHour) {
        throw CollaborationError::rateLimitExceeded();
    }

    PinboardInvitation::Options options;
    // The invitation carries the role's permissions as they stand now; acceptInvitation uses this
    // set unless it is empty.
    options.permissions = defaultPermissions(role);
    options.message = message;
    const PinboardInvitation invitation =
        PinboardInvitation::make(pinboard.id, email, role, currentUser_->id, std::move(options), now());

    auto store = saveInvitationToCloudKit(invitation);
    co_await std::move(store);
    co_await resumeOn(*environment_.main);

    announce();
    sentInvitations_.push_back(invitation);
    // Recorded only after the cloud save, so an invitation that failed to save does not use up the
    // limit. The member is moved from and at once assigned the result, so it is never read in its
    // moved-from state. Persisting afterwards lets the count survive a restart.
    invitationRateLimit_ = CollaborationInvitationRateLimiter::record(email, std::move(invitationRateLimit_), now());
    persistInvitationHistory();

    auto notify = sendInvitationNotification(invitation, pinboard);
    co_await std::move(notify);
    co_await resumeOn(*environment_.main);

    SharedPinboard updated = pinboard;
    // updatePinboard adds its own "updated" entry and raises the sync version, so one invitation
    // leaves two new feed entries, this one first. It also repeats the container and user checks
    // and requires the manageSettings permission.
    updated.activityFeed.push_back(
        activity(pinboard, ActivityAction::invitationSent, {{"email", email}, {"role", roleName(role)}}));
    updated.invitations.push_back(invitation);
    auto update = updatePinboard(std::move(updated));
    co_await std::move(update);
    co_await resumeOn(*environment_.main);

    audit(SecurityAuditEvent::EventType::dataAccess, {{"action", "invite_user"},
                                                      {"pinboard_id", pinboard.id.uuidString()},
                                                      {"invited_email", email},
                                                      {"role", roleName(role)}});
    co_return invitation;
}

Task<void> CollaborationManager::acceptInvitation(PinboardInvitation invitation) {
    co_await resumeOn(*environment_.main);
    if (!instantiateContainerIfNeeded()) throw CollaborationError::cloudKitUnavailable();
    if (!currentUser_) throw CollaborationError::userNotInitialized();
    if (invitation.status != InvitationStatus::pending) throw CollaborationError::invitationExpired();
    // The expiry moment itself is already too late: an invitation expiring at 12:00:00 is refused
    // at exactly 12:00:00.
    if (!(now() < invitation.expiresAt)) throw CollaborationError::invitationExpired();
    if (invitation.email != currentUser_->email) throw CollaborationError::invalidInvitation();

    auto load = loadPinboard(invitation.pinboardId);
    std::optional<SharedPinboard> loaded = co_await std::move(load);
    co_await resumeOn(*environment_.main);
    if (!loaded) throw CollaborationError::pinboardNotFound();
    // Checked again because the user can change while the load is suspended. The copy on the next
    // line then keeps one identity for the member and the feed entry through the later awaits.
    if (!currentUser_) throw CollaborationError::userNotInitialized();
    const User user = *currentUser_;

    PinboardMember member;
    // The membership gets an id of its own, separate from the user's; removeMember and
    // changeMemberRole find the entry by this id.
    member.id = Uuid::random();
    member.userId = user.id;
    member.role = invitation.role;
    // An empty set means the invitation names no permissions of its own, so the role's defaults
    // apply instead of a member with none.
    member.permissions = invitation.permissions.empty() ? defaultPermissions(invitation.role) : invitation.permissions;
    member.joinedAt = now();
    member.invitedBy = invitation.invitedBy;
    member.lastActivity = std::nullopt;
    member.isActive = true;

    SharedPinboard joined = *loaded;
    joined.members.push_back(member);
    joined.statistics.totalMembers += 1;
    // The status changes on a copy; the original is still pending, and its id serves below to take
    // it off the received list.
    PinboardInvitation accepted = invitation;
    accepted.status = InvitationStatus::accepted;
    joined.activityFeed.push_back(activity(joined, ActivityAction::invitationAccepted, {{"email", user.email}}));

    // The key's holder is the pinboard's creator, as far as this side knows.
    auto requestKey = requestEncryptionKey(joined.encryptionKeyId, joined.createdBy);
    co_await std::move(requestKey);
    auto savePinboard = savePinboardToCloudKit(joined);
    co_await std::move(savePinboard);
    auto saveInvitation = saveInvitationToCloudKit(accepted);
    co_await std::move(saveInvitation);
    co_await resumeOn(*environment_.main);

    // Reached only after the key request and both saves have gone through; until then the local
    // lists show the invitation as still open.
    announce();
    sharedPinboards_.push_back(joined);
    std::erase_if(receivedInvitations_, [&](const PinboardInvitation& i) { return i.id == invitation.id; });
    environment_.notifications->post(CollaborationNotifications::collaborationMemberJoined,
                                     {{"pinboard", joined.toJson()}, {"member", member.toJson()}});
    audit(SecurityAuditEvent::EventType::dataAccess, {{"action", "accept_invitation"},
                                                      {"pinboard_id", joined.id.uuidString()},
                                                      {"invitation_id", invitation.id.uuidString()}});
}

Task<void> CollaborationManager::removeMember(PinboardMember member, SharedPinboard pinboard) {
    co_await resumeOn(*environment_.main);
    if (!instantiateContainerIfNeeded()) throw CollaborationError::cloudKitUnavailable();
    if (!currentUser_) throw CollaborationError::userNotInitialized();
    if (!CollaborationAccessControl::hasPermission(Permission::manageMembers, pinboard, *currentUser_)) {
        throw CollaborationError::insufficientPermissions();
    }
    // Tested after the permission check, so a caller without manageMembers learns only of the
    // missing permission, even when the target is the owner.
    if (member.role == PinboardRole::owner) throw CollaborationError::cannotRemoveOwner();

    SharedPinboard updated = pinboard;
    // Matches the membership id, whereas the key revocation below goes by the user's id.
    std::erase_if(updated.members, [&](const PinboardMember& m) { return m.id == member.id; });
    // Statistics do not travel with the cloud record, so a pinboard read back
    // counts 0 members: the count never goes below that.
    updated.statistics.totalMembers = std::max<std::int64_t>(0, updated.statistics.totalMembers - 1);
    // Access to the key is revoked before the shortened member list is saved; if revoking throws,
    // the saved pinboard still lists the member.
    auto revoke = revokeEncryptionKeyAccess(updated.encryptionKeyId, member.userId);
    co_await std::move(revoke);
    updated.activityFeed.push_back(
        activity(updated, ActivityAction::memberRemoved, {{"removed_user", member.userId.uuidString()}}));
    auto save = savePinboardToCloudKit(updated);
    co_await std::move(save);
    co_await resumeOn(*environment_.main);

    replaceOwned(updated);
    environment_.notifications->post(CollaborationNotifications::collaborationMemberLeft,
                                     {{"pinboard", updated.toJson()}, {"member", member.toJson()}});
    audit(SecurityAuditEvent::EventType::dataAccess, {{"action", "remove_member"},
                                                      {"pinboard_id", pinboard.id.uuidString()},
                                                      {"removed_user", member.userId.uuidString()}});
}

Task<void> CollaborationManager::changeMemberRole(PinboardMember member, PinboardRole newRole,
                                                  SharedPinboard pinboard) {
    co_await resumeOn(*environment_.main);
    if (!instantiateContainerIfNeeded()) throw CollaborationError::cloudKitUnavailable();
    if (!currentUser_) throw CollaborationError::userNotInitialized();
    if (!CollaborationAccessControl::hasPermission(Permission::manageMembers, pinboard, *currentUser_)) {
        throw CollaborationError::insufficientPermissions();
    }
    // Blocks both directions: nobody can be made owner here, and an owner cannot be given another
    // role.
    if (newRole == PinboardRole::owner || member.role == PinboardRole::owner) {
        throw CollaborationError::cannotChangeOwnerRole();
    }
    PinboardMember changed = member;
    changed.role = newRole;
    // The new role's defaults replace the whole set, so permissions granted individually before do
    // not survive a role change.
    changed.permissions = defaultPermissions(newRole);

    SharedPinboard updated = pinboard;
    auto entry = std::ranges::find_if(updated.members, [&](const PinboardMember& m) { return m.id == member.id; });
    if (entry != updated.members.end()) *entry = changed;
    // The old role comes from the member passed in, which is unchanged because the edit was made
    // on a copy.
    updated.activityFeed.push_back(activity(updated, ActivityAction::memberRoleChanged,
                                            {{"user", member.userId.uuidString()},
                                             {"old_role", roleName(member.role)},
                                             {"new_role", roleName(newRole)}}));
    auto save = savePinboardToCloudKit(updated);
    co_await std::move(save);
    co_await resumeOn(*environment_.main);

    // Local state follows the cloud save, so a save that throws leaves the old role in the list.
    replaceOwned(updated);
    audit(SecurityAuditEvent::EventType::dataAccess, {{"action", "change_member_role"},
                                                      {"pinboard_id", pinboard.id.uuidString()},
                                                      {"user", member.userId.uuidString()},
                                                      {"new_role", roleName(newRole)}});
}

} // namespace velmora
