/*
 * Covers the life of a membership: inviting someone, accepting the invitation, changing a role and
 * removing a member, with the checks that may stop each step. An invitation passes policy,
 * address, permission, membership, quota and rate checks, is stored, and is then entered on the
 * pinboard through an ordinary update. Acceptance saves the pinboard before the answered
 * invitation and touches the lists last, so a failure midway leaves a defined partial state. The
 * tests compare the manager's lists with the records in the shared in-memory database, and some
 * write records there directly to play the other user.
 */
#include "app/collaboration/CollaborationNotifications.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

namespace velmora::testing::collaboration_manager {
namespace membership_tests {

class CollaborationMembershipTest : public ManagerFixture {
protected:
    // Drops the returned invitation so that failureOf and run can treat the call as a plain
    // Task<void>. Both arguments are taken by value because a coroutine keeps its own copies of
    // such parameters, so a string built from a literal is still there whenever the body runs.
    Task<void> invite(std::string email, SharedPinboard pinboard, PinboardRole role = PinboardRole::viewer) {
        auto call = manager->inviteUser(std::move(email), std::move(pinboard), role, std::nullopt);
        co_await std::move(call);
    }
    // An invitation to `user` stored in the cloud, as its sender would have saved it.
    PinboardInvitation storedInvitationFor(const User& user, const SharedPinboard& pinboard, PinboardRole role,
                                           std::set<Permission> permissions = {}) {
        PinboardInvitation invitation =
            PinboardInvitation::make(pinboard.id, user.email, role, pinboard.createdBy.id, {}, now());
        // Unless a test passes a set, this leaves the invitation with no permissions of its own,
        // which lets the acceptance test tell role defaults from invited permissions.
        invitation.permissions = std::move(permissions);
        // Written straight into the database, past the manager, so sending leaves no trace in its
        // lists, rate limit or audit log.
        database->putRecord(PinboardCloudRecords::toCloudKitRecord(invitation));
        return invitation;
    }
};

TEST_F(CollaborationMembershipTest, AnAdministratorPolicyWithoutSharingRefusesEvenWithoutACloud) {
    policy.isEnabled = true;
    policy.allowSharing = false;
    // This manager has neither a container nor a signed-in user, yet the policy message is the one
    // that comes back, so the policy is looked at before either of them.
    auto inert = make(std::nullopt);
    SharedPinboard pinboard = pinboardBy(ada);
    // The closure is a temporary and the coroutine reads its captures through it, so the task has
    // to finish within this full expression, as it does inside failureOf.
    auto refused = failureOf([&]() -> Task<void> {
        auto call = inert->inviteUser("bo@example.org", pinboard, PinboardRole::viewer, std::nullopt);
        co_await std::move(call);
    }());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorDescription(), "Invitations are disabled by admin policy");
    // The refusal itself is audited, and nothing else is.
    ASSERT_EQ(audit.events.size(), 1u);
    EXPECT_EQ(audit.events[0].type, SecurityAuditEvent::EventType::authorization);
    EXPECT_EQ(audit.events[0].details, (std::map<std::string, std::string>{
                                           {"action", "invite_pinboard_member"},
                                           {"reason", "sharing_disabled_by_policy"},
                                           {"pinboard_id", pinboard.id.uuidString()}}));

    // A policy that is switched off refuses nothing.
    policy.isEnabled = false;
    // Inviting needs a current user from here on, since this call has to get past the policy and
    // go all the way through.
    signIn(ada);
    EXPECT_FALSE(failureOf(invite("bo@example.org", pinboard)).has_value());
}

TEST_F(CollaborationMembershipTest, TheInvitationChecksRunInOrderAndStopAtTheFirst) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    PinboardMember boEntry = memberFor(bo, PinboardRole::viewer);
    pinboard.members.push_back(boEntry);
    // The member entry refers to bo by user id; with the user cached, the manager can connect a
    // typed address with that entry.
    manager->cacheUser(bo);
    SharedPinboard capped = pinboard;
    // The list ends up with three entries, bo, x and y, against a cap of 3, so a fourth person is
    // refused.
    capped.shareSettings.maxMembers = 3;
    capped.members.push_back(memberFor(makeUser("x@example.org"), PinboardRole::viewer, false));
    capped.members.push_back(memberFor(makeUser("y@example.org"), PinboardRole::viewer));
    // ada neither created this pinboard nor is listed on it, so she may not invite to it.
    SharedPinboard othersPinboard = pinboardBy(bo);

    struct Case {
        const char* email;
        const SharedPinboard* pinboard;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"no-dot@example", &pinboard, "Invalid input: Invalid email address"},
        {"two@at@example.org", &pinboard, "Invalid input: Invalid email address"},
        {"with space@example.org", &pinboard, "Invalid input: Invalid email address"},
        {"one@example.c", &pinboard, "Invalid input: Invalid email address"},
        {"trailing@example.org\n", &pinboard, "Invalid input: Invalid email address"},
        {"caf\xC3\xA9@example.org", &pinboard, "Invalid input: Invalid email address"},
        {"not-mine@example.org", &othersPinboard, "Insufficient permissions"},
        {"bo@example.org", &pinboard, "User is already a member"},
        {"Bo@example.org", &pinboard, std::nullopt},
        {"new@example.org", &capped, "Quota exceeded: Maximum members reached"},
        {"Ada.Lovelace+pins@mail.example.co.uk", &pinboard, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        auto refusal = failureOf(invite(c.email, *c.pinboard));
        // A call that went through has no refusal and is compared as std::nullopt, so accepted and
        // refused rows share this one check.
        EXPECT_EQ(refusal ? refusal->errorDescription() : std::nullopt, c.refusal);
        advance(1);
    }
}

TEST_F(CollaborationMembershipTest, AStoredInvitationIsPendingForSevenDaysAndTheRecordShowsBothEntries) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    std::vector<nlohmann::json> announced;
    // Despite its name, this notification is posted here by the sender's own manager when the
    // invitation goes out.
    auto observation = notifications.addObserver(CollaborationNotifications::collaborationInvitationReceived,
                                                 [&](const Notification& n) { announced.push_back(n.userInfo); });
    const Date sentAt = now();
    auto call = manager->inviteUser("bo@example.org", pinboard, PinboardRole::contributor, "Join us");
    PinboardInvitation invitation = run(std::move(call));

    EXPECT_EQ(invitation.status, InvitationStatus::pending);
    EXPECT_EQ(invitation.invitedAt, sentAt);
    EXPECT_EQ(invitation.expiresAt, PinboardInvitation::sevenCalendarDaysAfter(sentAt));
    EXPECT_EQ(invitation.permissions, defaultPermissions(PinboardRole::contributor));
    EXPECT_EQ(invitation.invitedBy, ada.id);
    EXPECT_EQ(invitation.message, "Join us");
    ASSERT_EQ(manager->sentInvitations().size(), 1u);
    // The returned, listed, announced and stored invitations all have to be the same value, so no
    // copy may be changed after the save.
    EXPECT_EQ(manager->sentInvitations().front(), invitation);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(PinboardInvitation::fromJson(announced[0]["invitation"]), invitation);

    auto storedRecord = storedInvitation(invitation.id);
    ASSERT_TRUE(storedRecord.has_value());
    EXPECT_EQ(PinboardCloudRecords::pinboardInvitation(*storedRecord), invitation);
    auto stored = storedPinboard(pinboard.id);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->invitations.size(), 1u);
    EXPECT_EQ(stored->invitations[0].id, invitation.id);
    // The local pinboard keeps its old version, so one up in the cloud means that a single update
    // entered the invitation.
    EXPECT_EQ(stored->syncVersion, pinboard.syncVersion + 1);
    ASSERT_FALSE(audit.events.empty());
    EXPECT_EQ(audit.events.back().details, (std::map<std::string, std::string>{
                                               {"action", "invite_user"},
                                               {"pinboard_id", pinboard.id.uuidString()},
                                               {"invited_email", "bo@example.org"},
                                               {"role", "contributor"}}));
}

TEST_F(CollaborationMembershipTest, TheFeedOfTheUpdatedPinboardGainsTheInvitationThenTheUpdate) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    run(manager->savePinboardToCloudKit(pinboard));
    run(manager->syncPinboards());
    auto call = manager->inviteUser("bo@example.org", manager->ownedPinboards().front(), PinboardRole::editor,
                                    std::nullopt);
    run(std::move(call));
    // Read only after the call, because the update replaces the listed entry.
    const SharedPinboard& published = manager->ownedPinboards().front();
    // The pinboard starts with an empty feed. Inviting appends its own entry and then hands the
    // pinboard to the ordinary update, which adds the second.
    ASSERT_EQ(published.activityFeed.size(), 2u);
    EXPECT_EQ(published.activityFeed[0].action, ActivityAction::invitationSent);
    EXPECT_EQ(published.activityFeed[0].details,
              (std::map<std::string, std::string>{{"email", "bo@example.org"}, {"role", "editor"}}));
    EXPECT_EQ(published.activityFeed[1].action, ActivityAction::updated);
}

TEST_F(CollaborationMembershipTest, AnInviterWithoutManageSettingsIsRefusedOnlyAfterTheInvitationWentOut) {
    SharedPinboard pinboard = pinboardBy(bo);
    PinboardMember inviter = memberFor(ada, PinboardRole::viewer);
    // manageInvitations is enough to send, but entering the invitation on the pinboard is an
    // update and needs manageSettings, which is left out here.
    inviter.permissions = {Permission::read, Permission::manageInvitations};
    pinboard.members.push_back(inviter);
    signIn(ada);
    auto refused = failureOf(invite("cy@example.org", pinboard));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), CollaborationError::Case::insufficientPermissions);
    // The error does not mean that nothing happened: the invitation is already stored, listed and
    // counted against the limit, and only the pinboard stays unsaved.
    ASSERT_EQ(manager->sentInvitations().size(), 1u);
    EXPECT_TRUE(storedInvitation(manager->sentInvitations().front().id).has_value());
    EXPECT_EQ(manager->invitationRateLimit().at("cy@example.org").size(), 1u);
    EXPECT_FALSE(storedPinboard(pinboard.id).has_value());
}

TEST_F(CollaborationMembershipTest, TenInvitationsAnHourToOneAddressAsTypedAndTheLimitOutlivesARestart) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    const Date first = now();
    // Ten sends succeed, each at a later time than the one before, so that they can drop out of
    // the hour one by one.
    for (int sent = 0; sent < 10; ++sent) {
        ASSERT_FALSE(failureOf(invite("bo@example.org", pinboard)).has_value()) << sent;
        advance(60);
    }
    // The eleventh send is refused, since all ten before it still lie within the hour.
    auto refused = failureOf(invite("bo@example.org", pinboard));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorDescription(), "Rate limit exceeded");
    // Another address, or the same one in other letters, counts afresh.
    EXPECT_FALSE(failureOf(invite("BO@example.org", pinboard)).has_value());
    EXPECT_FALSE(failureOf(invite("cy@example.org", pinboard)).has_value());

    // A restart does not reset the count.
    manager = make(CollaborationCloudContainer{database});
    // A newly built manager has no current user, so ada has to be signed in again before it will
    // invite.
    signIn(ada);
    refused = failureOf(invite("bo@example.org", pinboard));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), CollaborationError::Case::rateLimitExceeded);

    // One hour after the first send, that send no longer counts.
    clock.setWallNow(first.addingTimeInterval(3600).timePoint());
    // The first send is now exactly one hour old and has stopped counting, which leaves nine. This
    // invitation makes ten again, so the next one is refused.
    EXPECT_FALSE(failureOf(invite("bo@example.org", pinboard)).has_value());
    refused = failureOf(invite("bo@example.org", pinboard));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), CollaborationError::Case::rateLimitExceeded);
}

TEST_F(CollaborationMembershipTest, AFailedStoreLeavesNoTraceAndIsNotCounted) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    // The first save of an invitation is that of the invitation record itself, so the failure
    // strikes before anything is published.
    database->failNext(InMemoryCloudKitDatabase::Operation::batchSaveRecords, CKError(4, "Network failure"));
    EXPECT_THROW(run(invite("bo@example.org", pinboard)), CKError);
    EXPECT_TRUE(manager->sentInvitations().empty());
    // at() throws for an unknown address, so the entry must exist and be empty: the address is
    // entered before the save, the time of sending only after it succeeded.
    EXPECT_TRUE(manager->invitationRateLimit().at("bo@example.org").empty());
}

TEST_F(CollaborationMembershipTest, AcceptingMakesTheUserAMemberWithTheRoleDefaultsAndStoresTheAnswer) {
    SharedPinboard pinboard = pinboardBy(bo);
    // Stands in for bo's side: the pinboard exists in the cloud before ada has heard of it.
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard));
    PinboardInvitation invitation = storedInvitationFor(ada, pinboard, PinboardRole::editor);
    signIn(ada);
    // The pass fetches the invitation into the received list, from which accepting has to remove
    // it.
    run(manager->syncInvitations());
    ASSERT_EQ(manager->receivedInvitations().size(), 1u);
    std::vector<nlohmann::json> joined;
    auto observation = notifications.addObserver(CollaborationNotifications::collaborationMemberJoined,
                                                 [&](const Notification& n) { joined.push_back(n.userInfo); });

    run(manager->acceptInvitation(invitation));

    EXPECT_TRUE(manager->receivedInvitations().empty());
    ASSERT_EQ(manager->sharedPinboards().size(), 1u);
    const SharedPinboard member = manager->sharedPinboards().front();
    // The creator has no entry of his own in the list, so ada is the only member after joining.
    ASSERT_EQ(member.members.size(), 1u);
    EXPECT_EQ(member.members[0].userId, ada.id);
    EXPECT_EQ(member.members[0].role, PinboardRole::editor);
    // The stored invitation carried an empty permission set, so these can only come from the role.
    EXPECT_EQ(member.members[0].permissions, defaultPermissions(PinboardRole::editor));
    EXPECT_EQ(member.members[0].invitedBy, bo.id);
    // The cloud record carries no statistics: the pinboard read back counted none.
    EXPECT_EQ(member.statistics.totalMembers, 1);
    EXPECT_EQ(member.activityFeed.back().action, ActivityAction::invitationAccepted);
    auto answer = storedInvitation(invitation.id);
    ASSERT_TRUE(answer.has_value());
    // Accepting writes the new status back to the invitation's own record, where the sender can
    // read it.
    EXPECT_EQ(PinboardCloudRecords::pinboardInvitation(*answer)->status, InvitationStatus::accepted);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(PinboardMember::fromJson(joined[0]["member"]), member.members[0]);
    EXPECT_EQ(audit.events.back().details, (std::map<std::string, std::string>{
                                               {"action", "accept_invitation"},
                                               {"pinboard_id", pinboard.id.uuidString()},
                                               {"invitation_id", invitation.id.uuidString()}}));
}

TEST_F(CollaborationMembershipTest, AcceptanceRefusesStaleForeignOrOrphanedInvitations) {
    SharedPinboard pinboard = pinboardBy(bo);
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard));
    signIn(ada);
    // Each case below is a copy of this one with a single field changed, so a refusal can be
    // traced to that field.
    PinboardInvitation valid = storedInvitationFor(ada, pinboard, PinboardRole::viewer);

    PinboardInvitation declined = valid;
    declined.status = InvitationStatus::declined;
    PinboardInvitation endsNow = valid;
    // An invitation is good only while the present lies before expiresAt; when the two are equal
    // it has already lapsed.
    endsNow.expiresAt = now();
    PinboardInvitation otherCase = valid;
    // The address has to match the user's letter for letter, just as when inviting.
    otherCase.email = "Ada@example.org";
    PinboardInvitation orphan = valid;
    orphan.pinboardId = Uuid::random();
    struct Case {
        const char* name;
        PinboardInvitation invitation;
        CollaborationError::Case refusal;
    };
    const Case cases[] = {
        {"declined", declined, CollaborationError::Case::invitationExpired},
        {"ends now", endsNow, CollaborationError::Case::invitationExpired},
        {"address in other letters", otherCase, CollaborationError::Case::invalidInvitation},
        {"pinboard gone", orphan, CollaborationError::Case::pinboardNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refusal = failureOf(manager->acceptInvitation(c.invitation));
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->errorCase(), c.refusal);
    }
    EXPECT_TRUE(manager->sharedPinboards().empty());
    // Not one of the refusals may have reached the stored pinboard before it was raised.
    EXPECT_TRUE(storedPinboard(pinboard.id)->members.empty());
}

TEST_F(CollaborationMembershipTest, AFailedAnswerSaveLeavesTheMembershipInTheCloudOnly) {
    SharedPinboard pinboard = pinboardBy(bo);
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard));
    PinboardInvitation invitation = storedInvitationFor(ada, pinboard, PinboardRole::viewer);
    signIn(ada);
    run(manager->syncInvitations());
    // Fails the save of this one record by its name. failNext would hit the first save instead,
    // which is that of the pinboard, and the state between the two saves would not be reached.
    database->failSave(invitation.id.uuidString(), CKError(4, "Network failure"));
    EXPECT_THROW(run(manager->acceptInvitation(invitation)), CKError);
    // The pinboard went first and already lists ada, while the manager's lists wait for the answer
    // to be saved and so still show the invitation as open.
    EXPECT_EQ(storedPinboard(pinboard.id)->members.size(), 1u);
    EXPECT_TRUE(manager->sharedPinboards().empty());
    EXPECT_EQ(manager->receivedInvitations().size(), 1u);
}

TEST_F(CollaborationMembershipTest, OwnersCanBeNeitherRemovedNorRecastAndOthersNeedManageMembers) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    // Holds the owner role without having created the pinboard, so the protection is shown to
    // follow the role of the member entry.
    PinboardMember owner = memberFor(makeUser("co@example.org"), PinboardRole::owner);
    PinboardMember viewer = memberFor(bo, PinboardRole::viewer);
    pinboard.members = {owner, viewer};
    struct Case {
        const char* name;
        std::function<Task<void>()> call;
        CollaborationError::Case refusal;
    };
    // ada is the creator and may otherwise manage members, so these refusals come from the owner
    // rules and not from a lack of permission. Raising somebody to owner is barred just as
    // lowering one is.
    const std::vector<Case> cases = {
        {"remove the owner", [&] { return manager->removeMember(owner, pinboard); },
         CollaborationError::Case::cannotRemoveOwner},
        {"recast the owner", [&] { return manager->changeMemberRole(owner, PinboardRole::admin, pinboard); },
         CollaborationError::Case::cannotChangeOwnerRole},
        {"make an owner", [&] { return manager->changeMemberRole(viewer, PinboardRole::owner, pinboard); },
         CollaborationError::Case::cannotChangeOwnerRole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refusal = failureOf(c.call());
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->errorCase(), c.refusal);
    }
    // bo tries to remove his own entry, and even that needs manageMembers, which a viewer does not
    // have.
    signIn(bo);
    auto refusal = failureOf(manager->removeMember(viewer, pinboard));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->errorCase(), CollaborationError::Case::insufficientPermissions);
    // None of the four calls saved the pinboard.
    EXPECT_FALSE(storedPinboard(pinboard.id).has_value());
}

TEST_F(CollaborationMembershipTest, RemovingDeletesTheEntryAndRecastingReplacesThePermissions) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    PinboardMember admin = memberFor(bo, PinboardRole::admin);
    PinboardMember viewer = memberFor(makeUser("cy@example.org"), PinboardRole::viewer);
    // An extra on top of the viewer defaults. If recasting merged the sets instead of replacing
    // them, it would still be there afterwards.
    viewer.permissions.insert(Permission::manageMembers);
    pinboard.members = {admin, viewer};
    pinboard.statistics.totalMembers = 2;
    run(manager->savePinboardToCloudKit(pinboard));
    run(manager->syncPinboards());
    std::size_t left = 0;
    auto observation = notifications.addObserver(CollaborationNotifications::collaborationMemberLeft,
                                                 [&](const Notification&) { ++left; });

    // Statistics do not survive the trip through the cloud, so the count is set by hand on a copy,
    // from which the removal has to make 2 into 1.
    SharedPinboard counted = manager->ownedPinboards().front();
    counted.statistics.totalMembers = 2;
    run(manager->removeMember(admin, counted));
    const SharedPinboard& afterRemoval = manager->ownedPinboards().front();
    ASSERT_EQ(afterRemoval.members.size(), 1u);
    // The entry is picked by its own id, so the other member stays with his place and data intact.
    EXPECT_EQ(afterRemoval.members[0].id, viewer.id);
    EXPECT_EQ(afterRemoval.statistics.totalMembers, 1);
    EXPECT_EQ(afterRemoval.activityFeed.back().details,
              (std::map<std::string, std::string>{{"removed_user", bo.id.uuidString()}}));
    EXPECT_EQ(left, 1u);

    // The entry to recast is found on the pinboard passed in, so this has to be the copy published
    // after the removal and not the older one.
    run(manager->changeMemberRole(viewer, PinboardRole::contributor, manager->ownedPinboards().front()));
    const PinboardMember& recast = manager->ownedPinboards().front().members[0];
    EXPECT_EQ(recast.role, PinboardRole::contributor);
    // Equal to the defaults of the new role, so the manageMembers added above is gone.
    EXPECT_EQ(recast.permissions, defaultPermissions(PinboardRole::contributor));
    EXPECT_EQ(manager->ownedPinboards().front().activityFeed.back().details,
              (std::map<std::string, std::string>{
                  {"user", viewer.userId.uuidString()}, {"old_role", "viewer"}, {"new_role", "contributor"}}));
    EXPECT_EQ(storedPinboard(pinboard.id)->members[0].role, PinboardRole::contributor);

    // A pinboard read back from the cloud counts no members; removing one does not go below none.
    SharedPinboard uncounted = manager->ownedPinboards().front();
    uncounted.statistics.totalMembers = 0;
    run(manager->removeMember(recast, uncounted));
    // Taking one from 0 would give -1; the count stops at 0 although an entry was indeed removed.
    EXPECT_EQ(manager->ownedPinboards().front().statistics.totalMembers, 0);
    EXPECT_TRUE(manager->ownedPinboards().front().members.empty());
}

TEST_F(CollaborationMembershipTest, MemberChangesOnAPinboardSharedWithTheUserLeaveThePublishedCopy) {
    SharedPinboard pinboard = pinboardBy(bo);
    // The admin role lets ada manage members on a pinboard that bo created.
    PinboardMember adminEntry = memberFor(ada, PinboardRole::admin);
    PinboardMember viewer = memberFor(makeUser("cy@example.org"), PinboardRole::viewer);
    pinboard.members = {adminEntry, viewer};
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard));
    signIn(ada);
    run(manager->syncPinboards());
    ASSERT_EQ(manager->sharedPinboards().size(), 1u);
    // A copy, since a reference into the list would follow any change and the comparison below
    // would prove nothing.
    const SharedPinboard before = manager->sharedPinboards().front();
    run(manager->removeMember(viewer, before));
    // For an owned pinboard the same call refreshes the published entry, as the previous test
    // shows. For a shared one the list stays as it was.
    EXPECT_EQ(manager->sharedPinboards().front(), before);
    // The cloud did take the change: of the two stored members only ada's entry remains.
    EXPECT_EQ(storedPinboard(pinboard.id)->members.size(), 1u);
}

} // namespace membership_tests
} // namespace velmora::testing::collaboration_manager
