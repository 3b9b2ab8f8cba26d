/*
 * Exercises the member sheet's model against the real collaboration and invitation managers, which
 * work over one in-memory cloud database. A typical test signs a user in, builds a pinboard,
 * stores it in the cloud where the managers must find it, makes the model, runs an action and then
 * compares the model's state with the stored records. The order matters: what a removal or a
 * cancellation may do depends on the user signed in when it runs, and invitations appear after
 * loading, not on construction. Sorting, searching, counting and the badge are read straight from
 * the model without an action.
 */
#include "app/collaboration/MemberDetailModel.hpp"
#include "app/collaboration/MemberManagementModel.hpp"
#include "tests/app/collaboration_members/MembersFixture.hpp"

#include <algorithm>
#include <functional>

namespace velmora::testing::collaboration_members {
namespace member_management_model_tests {

class MemberManagementModelTest : public MembersFixture {
protected:
    // A null `over` means the fixture's own manager; a test passes another one to change what the
    // service answers. With `withInvitations` false the model gets a null invitation manager. The
    // sources hold raw pointers, so whatever is passed in must outlive the model's use.
    std::shared_ptr<MemberManagementModel> sheet(const SharedPinboard& pinboard, CollaborationManager* over = nullptr,
                                                 bool withInvitations = true) {
        MemberManagementModel::Sources sources;
        sources.collaborationManager = over != nullptr ? over : manager.get();
        sources.invitationManager = withInvitations ? invitations.get() : nullptr;
        sources.clock = &clock;
        return MemberManagementModel::make(pinboard, sources);
    }

    // The id text must be a valid UUID, since the parse result is dereferenced unchecked. Chosen
    // ids let a test decide which members a search matches, and `joinedAt` is used as the raw date
    // value, so a smaller number means an earlier joining.
    static PinboardMember memberWithId(const char* userId, PinboardRole role, double joinedAt) {
        PinboardMember member;
        member.id = Uuid::random();
        member.userId = *Uuid::parse(userId);
        member.role = role;
        member.permissions = defaultPermissions(role);
        member.joinedAt = Date(joinedAt);
        return member;
    }

    // Keeps the order of the list, so comparing the result checks sorting as well as membership.
    static std::vector<Uuid> userIds(const std::vector<PinboardMember>& members) {
        std::vector<Uuid> ids;
        for (const auto& member : members) ids.push_back(member.userId);
        return ids;
    }
    static std::vector<std::string> emails(const std::vector<PinboardInvitation>& list) {
        std::vector<std::string> out;
        for (const auto& invitation : list) out.push_back(invitation.email);
        return out;
    }
};

TEST_F(MemberManagementModelTest, ListsActiveMembersByRoleThenJoiningAndKeepsStoredOrderUnderASearch) {
    SharedPinboard pinboard = pinboardBy(ada);
    const auto lateEditor = memberWithId("0A1B0000-0000-4000-8000-000000000001", PinboardRole::editor, 900);
    const auto viewer = memberWithId("0A1B0000-0000-4000-8000-000000000002", PinboardRole::viewer, 100);
    const auto earlyEditor = memberWithId("0A1B0000-0000-4000-8000-000000000003", PinboardRole::editor, 200);
    // The one id without the 0A1B prefix, so the search below drops this member and keeps the
    // three other active ones.
    const auto admin = memberWithId("FFFF0000-0000-4000-8000-000000000004", PinboardRole::admin, 950);
    // Has a matching id, a high role and the earliest joining date, so it would show up near the
    // top if inactive entries were not filtered out.
    auto gone = memberWithId("0A1B0000-0000-4000-8000-000000000005", PinboardRole::admin, 10);
    gone.isActive = false;
    pinboard.members = {lateEditor, viewer, earlyEditor, admin, gone};
    auto model = sheet(pinboard);

    // Role outranks date: the administrator leads although joined last at 950. Within a role the
    // earlier joining wins, so the editor from 200 stands before the one from 900.
    EXPECT_EQ(userIds(model->filteredMembers()),
              (std::vector<Uuid>{admin.userId, earlyEditor.userId, lateEditor.userId, viewer.userId}));
    EXPECT_EQ(model->header().memberCountText, "4 members");
    // The tile counts all five stored entries, the inactive one included, while the header counts
    // the four that are listed.
    EXPECT_EQ(model->statTiles()[0].value, "5");

    // The lower-case search matches the upper-case ids. With a search set the sorting by role and
    // date no longer applies, so the late editor comes before the early one, as stored.
    model->setSearchText("0a1b");
    EXPECT_EQ(userIds(model->filteredMembers()),
              (std::vector<Uuid>{lateEditor.userId, earlyEditor.userId, viewer.userId}));
    EXPECT_EQ(model->header().memberCountText, "3 members");
    EXPECT_EQ(model->statTiles()[0].value, "5");
}

TEST_F(MemberManagementModelTest, CountsAsActiveOnlyActivityWithinTheLastFiveMinutes) {
    struct Case {
        const char* name;
        std::optional<double> secondsAgo;
        bool isActive;
        bool counts;
    };
    // The window is open at its far end: 299 seconds counts and exactly 300 does not. A time
    // slightly ahead of the clock counts too, and an inactive entry is left out however recent its
    // activity.
    const std::vector<Case> cases{
        {"299 seconds ago", 299, true, true},        {"exactly 300 seconds ago", 300, true, false},
        {"never active", std::nullopt, true, false}, {"in the future", -30, true, true},
        {"an inactive entry", 10, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedPinboard pinboard = pinboardBy(ada);
        PinboardMember member = memberFor(bo, PinboardRole::editor, c.isActive);
        // The sign is turned, so -30 gives an activity 30 seconds in the future; without a value
        // the member keeps no activity at all.
        if (c.secondsAgo) member.lastActivity = now().addingTimeInterval(-*c.secondsAgo);
        pinboard.members = {member};
        auto model = sheet(pinboard);
        EXPECT_EQ(model->activeMembers().size(), c.counts ? 1u : 0u);
        EXPECT_EQ(model->statTiles()[1].value, c.counts ? "1" : "0");
    }
}

TEST_F(MemberManagementModelTest, ListsTheSentPendingInvitationsOfThisPinboardNewestFirst) {
    signIn(ada);
    const SharedPinboard pinboard = pinboardBy(ada);
    const SharedPinboard other = pinboardBy(ada, "Other");
    storedInvitation(pinboard, ada, "old@example.org", 3000);
    storedInvitation(pinboard, ada, "new@example.org", 10);
    storedInvitation(other, ada, "elsewhere@example.org");
    auto answered = storedInvitation(pinboard, ada, "answered@example.org");
    // Storing the changed invitation again replaces its pending record, so loading finds it as
    // accepted and leaves it out.
    answered.status = InvitationStatus::accepted;
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(answered));
    auto lapsed = storedInvitation(pinboard, ada, "LAPSED@0A1B.example.org", 500);
    // The status stays pending and only the end date has passed. Such an invitation is still
    // listed and counted, and its row reads "Expired".
    lapsed.expiresAt = now().addingTimeInterval(-5);
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(lapsed));
    auto model = sheet(pinboard);
    EXPECT_TRUE(model->pendingInvitations().empty());

    run(model->loadMembers());

    EXPECT_EQ(model->pendingInvitations().size(), 3u);
    // Newest first by sending time: 10, 500 and 3000 seconds ago. The invitation to the other
    // pinboard is absent although the same user sent it.
    EXPECT_EQ(emails(model->filteredInvitations()),
              (std::vector<std::string>{"new@example.org", "LAPSED@0A1B.example.org", "old@example.org"}));
    EXPECT_EQ(model->statTiles()[2].value, "3");
    const auto rows = model->listContent().invitations;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].expiryText, "Expired");

    model->setSearchText("0a1b");
    EXPECT_EQ(emails(model->filteredInvitations()), (std::vector<std::string>{"LAPSED@0A1B.example.org"}));
    // The tile ignores the search and keeps counting all pending invitations, as the member tile
    // does.
    EXPECT_EQ(model->statTiles()[2].value, "3");
}

TEST_F(MemberManagementModelTest, WhoMayManageAndTheBadgeFollowTheSignedInUsersEntry) {
    struct Case {
        const char* name;
        std::optional<PinboardRole> role; // bo's entry; none: no entry
        bool active;
        bool signedIn;
        std::string_view badge;
        std::string_view color;
        bool canManage;
    };
    // There are fewer badges than roles: a contributor shares the "Editor" badge and a guest gets
    // "Restricted". An inactive entry gives no rights, whatever its role, and neither does being
    // signed out.
    const std::vector<Case> cases{
        {"the creator", std::nullopt, true, true, "Owner", "purple", true},
        {"an administrator", PinboardRole::admin, true, true, "Administrator", "orange", true},
        {"an editor", PinboardRole::editor, true, true, "Editor", "blue", false},
        {"a contributor", PinboardRole::contributor, true, true, "Editor", "blue", false},
        {"a viewer", PinboardRole::viewer, true, true, "Viewer", "green", false},
        {"a guest", PinboardRole::guest, true, true, "Restricted", "gray", false},
        {"an inactive administrator", PinboardRole::admin, false, true, "Restricted", "gray", false},
        {"nobody signed in", std::nullopt, true, false, "Restricted", "gray", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a role in the case, ada creates the pinboard and bo has just an entry in it.
        // Without one, bo is the creator and has no entry, so "Owner" has to come from the creator
        // and not from the member list.
        SharedPinboard pinboard = pinboardBy(c.role ? ada : bo);
        if (c.role) pinboard.members.push_back(memberFor(bo, *c.role, c.active));
        manager->setCurrentUser(c.signedIn ? std::optional<User>(bo) : std::nullopt);
        auto model = sheet(pinboard);
        const auto header = model->header();
        EXPECT_EQ(header.badgeText, c.badge);
        EXPECT_EQ(header.badgeColor, c.color);
        EXPECT_EQ(model->canManageMembers(), c.canManage);
        EXPECT_EQ(header.inviteButtonEnabled, c.canManage);
    }
}

TEST_F(MemberManagementModelTest, TheEmptyStateNamesTheSearchAndOffersInvitingOnlyToManagers) {
    struct Case {
        bool signedInAsCreator;
        std::string search;
        std::string_view title;
        bool button;
    };
    // The invite button needs both a user who may manage and an empty search: the creator loses it
    // as soon as "zz" is typed.
    const std::vector<Case> cases{
        {true, "", "No members yet", true},
        {false, "", "No members yet", false},
        {true, "zz", "No matching members", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search + (c.signedInAsCreator ? " creator" : " nobody"));
        manager->setCurrentUser(c.signedInAsCreator ? std::optional<User>(ada) : std::nullopt);
        SharedPinboard pinboard = pinboardBy(ada);
        // The pinboard does have an entry, but an inactive one, so the empty state must depend on
        // the listed members and not on the stored ones.
        auto inactive = memberFor(bo, PinboardRole::viewer, false);
        pinboard.members = {inactive};
        auto model = sheet(pinboard);
        model->setSearchText(c.search);
        const auto content = model->listContent();
        EXPECT_TRUE(content.showsEmptyState);
        EXPECT_EQ(content.emptyTitle, c.title);
        EXPECT_EQ(content.showsInviteButton, c.button);
    }
}

TEST_F(MemberManagementModelTest, RowsOfferManagingOnlyToManagersAndNeverOnTheOwner) {
    SharedPinboard pinboard = pinboardBy(ada);
    const User cy = makeUser("cy@example.org");
    pinboard.members = {memberFor(ada, PinboardRole::owner), memberFor(bo, PinboardRole::editor),
                        memberFor(cy, PinboardRole::admin)};
    for (const bool manages : {true, false}) {
        SCOPED_TRACE(manages);
        manager->setCurrentUser(manages ? ada : bo);
        auto model = sheet(pinboard);
        const auto rows = model->listContent().members;
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_TRUE(rows[0].showsCrown);
        EXPECT_FALSE(rows[0].showsMenu);
        // The two rows below the owner are expected to agree, so the check holds whichever of the
        // editor and the administrator comes first.
        EXPECT_EQ(rows[1].showsMenu, manages);
        EXPECT_EQ(rows[2].showsMenu, manages);
    }
}

TEST_F(MemberManagementModelTest, RemovingAsksFirstAndCancellingLeavesTheMembers) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    const PinboardMember member = memberFor(bo, PinboardRole::viewer);
    pinboard.members = {member};
    // The removal works on the manager's pinboards, so this one is stored and synced before the
    // model is used.
    hold(pinboard);
    auto model = sheet(pinboard);

    model->requestRemoval(member);
    auto confirmation = model->removeConfirmation();
    EXPECT_TRUE(confirmation.isShown);
    EXPECT_EQ(confirmation.title, "Remove Member");
    EXPECT_EQ(confirmation.message, MemberManagementModel::removeConfirmationMessage);

    model->cancelRemoval();
    EXPECT_FALSE(model->removeConfirmation().isShown);
    EXPECT_FALSE(model->state().memberToRemove.has_value());
    // Cancelling cleared the member to remove, so confirming now has nothing to act on; both the
    // list and the stored record keep their one member.
    run(model->confirmRemoval());
    EXPECT_EQ(model->filteredMembers().size(), 1u);
    EXPECT_EQ(storedPinboard(pinboard.id)->members.size(), 1u);
}

TEST_F(MemberManagementModelTest, ASecondRemovalDoesNotBringTheFirstRemovedMemberBack) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    const User cy = makeUser("cy@example.org");
    const PinboardMember first = memberFor(bo, PinboardRole::viewer);
    const PinboardMember second = memberFor(cy, PinboardRole::editor);
    // Stays throughout, so the final comparison also fails if a removal takes away more than the
    // member asked for.
    const PinboardMember kept = memberFor(makeUser("dee@example.org"), PinboardRole::guest);
    pinboard.members = {first, second, kept};
    hold(pinboard);
    auto model = sheet(pinboard);

    model->requestRemoval(first);
    run(model->confirmRemoval());
    EXPECT_FALSE(model->state().memberToRemove.has_value());
    EXPECT_FALSE(model->state().errorMessage.has_value());
    // The second removal has to start from the list left by the first. Starting from the pinboard
    // the sheet was opened with would write the first member back to the cloud.
    model->requestRemoval(second);
    run(model->confirmRemoval());

    EXPECT_EQ(userIds(storedPinboard(pinboard.id)->members), std::vector<Uuid>{kept.userId});
    EXPECT_EQ(userIds(model->filteredMembers()), std::vector<Uuid>{kept.userId});
}

TEST_F(MemberManagementModelTest, AnAdministratorsSecondRemovalDoesNotBringTheFirstBackEither) {
    // bo manages a pinboard ada created: it is one shared with bo, not one of bo's own.
    SharedPinboard pinboard = pinboardBy(ada);
    const User cy = makeUser("cy@example.org");
    const PinboardMember admin = memberFor(bo, PinboardRole::admin);
    const PinboardMember first = memberFor(cy, PinboardRole::viewer);
    const PinboardMember second = memberFor(makeUser("dee@example.org"), PinboardRole::editor);
    pinboard.members = {admin, first, second};
    signIn(bo);
    hold(pinboard);
    // Makes sure the removals cannot find the pinboard among the user's own ones, so the test
    // really covers one shared with the user.
    ASSERT_TRUE(manager->ownedPinboards().empty());
    auto model = sheet(pinboard);

    model->requestRemoval(first);
    run(model->confirmRemoval());
    EXPECT_EQ(userIds(model->filteredMembers()), (std::vector<Uuid>{admin.userId, second.userId}));
    model->requestRemoval(second);
    run(model->confirmRemoval());

    EXPECT_FALSE(model->state().errorMessage.has_value());
    EXPECT_EQ(userIds(storedPinboard(pinboard.id)->members), std::vector<Uuid>{admin.userId});
    EXPECT_EQ(userIds(model->filteredMembers()), std::vector<Uuid>{admin.userId});
}

TEST_F(MemberManagementModelTest, ARefusedRemovalShowsTheServicesReasonAndKeepsTheMember) {
    struct Case {
        const char* name;
        std::function<CollaborationManager*()> arrange;
        PinboardRole role;
        std::string message;
    };
    // Declared outside the loop and the lambda because the model receives a raw pointer; this
    // owner keeps the manager alive while the model is used.
    std::shared_ptr<CollaborationManager> withoutCloud;
    const std::vector<Case> cases{
        {"the owner", [&] { return manager.get(); }, PinboardRole::owner, "Cannot remove owner"},
        {"no right to manage",
         [&] {
             signIn(bo);
             return manager.get();
         },
         PinboardRole::viewer, "Insufficient permissions"},
        {"no cloud container",
         [&] {
             withoutCloud = make(std::nullopt);
             withoutCloud->setCurrentUser(ada);
             return withoutCloud.get();
         },
         PinboardRole::viewer, "CloudKit is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(ada);
        SharedPinboard pinboard = pinboardBy(ada);
        const PinboardMember member = memberFor(bo, c.role);
        pinboard.members = {member};
        // The arrangement runs here, after ada has been signed in, so a case that signs bo in
        // takes effect for the removal. Each round begins with ada again.
        auto model = sheet(pinboard, c.arrange());

        model->requestRemoval(member);
        run(model->confirmRemoval());

        EXPECT_FALSE(model->removeConfirmation().isShown);
        const auto alert = model->errorAlert();
        EXPECT_TRUE(alert.isShown);
        EXPECT_EQ(alert.title, "Error");
        EXPECT_EQ(alert.message, "Failed to remove member: " + c.message);
        // Unlike a successful removal, a refused one keeps the member to remove, although the
        // confirmation is closed. The two are therefore separate pieces of state.
        EXPECT_EQ(model->state().memberToRemove, member);
        EXPECT_EQ(model->filteredMembers().size(), 1u);
        model->acknowledgeError();
        EXPECT_FALSE(model->errorAlert().isShown);
    }
}

TEST_F(MemberManagementModelTest, CancellingAnInvitationDropsItOrShowsWhyNot) {
    signIn(ada);
    const SharedPinboard pinboard = pinboardBy(ada);
    const auto mine = storedInvitation(pinboard, ada, "cy@example.org");
    auto model = sheet(pinboard);
    run(model->loadMembers());
    ASSERT_EQ(model->pendingInvitations().size(), 1u);

    run(model->cancelInvitation(model->pendingInvitations().front()));
    // The invitation leaves the model's list without another call to load.
    EXPECT_TRUE(model->pendingInvitations().empty());
    EXPECT_FALSE(model->state().errorMessage.has_value());

    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool withInvitations;
        std::string message;
    };
    // A copy with another sender, changed in memory and not stored. Ada is signed in, so the
    // service sees an invitation that is not hers.
    PinboardInvitation foreign = mine;
    foreign.invitedBy = bo.id;
    const std::vector<Case> cases{
        {"sent by someone else", [] {}, true, "Cannot cancel this invitation"},
        {"collaboration switched off", [&] { variables["ENABLE_CLOUDKIT"] = "0"; }, true,
         "Collaboration features are disabled"},
        {"no invitation service", [] {}, false, "Collaboration features are disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto refused = sheet(pinboard, nullptr, c.withInvitations);
        run(refused->cancelInvitation(foreign));
        EXPECT_EQ(refused->errorAlert().message, "Failed to cancel invitation: " + c.message);
    }
}

TEST_F(MemberManagementModelTest, ATapOpensTheDetailOfThatMemberWhoeverLooks) {
    SharedPinboard pinboard = pinboardBy(ada);
    const PinboardMember member = memberFor(bo, PinboardRole::editor);
    pinboard.members = {member};
    auto model = sheet(pinboard);
    // Without a selected member there is nothing to show, and the caller gets null rather than an
    // empty detail.
    EXPECT_EQ(model->makeDetailModel([] {}), nullptr);
    // Nobody is signed in here, which shows that opening a detail does not depend on the right to
    // manage.
    EXPECT_FALSE(model->canManageMembers());

    model->selectMember(member);
    EXPECT_TRUE(model->state().showingMemberDetails);
    const auto detail = model->makeDetailModel([] {});
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->member(), member);
    EXPECT_EQ(detail->state().selectedRole, PinboardRole::editor);

    // Hiding the detail leaves the selection in place, so code must read the flag, not the
    // selected member, to know whether the detail is open.
    model->setShowingMemberDetails(false);
    EXPECT_EQ(model->state().selectedMember, member);
}

TEST_F(MemberManagementModelTest, TellsTheWidgetWhenTheServicesChange) {
    signIn(ada);
    const SharedPinboard pinboard = pinboardBy(ada);
    storedInvitation(pinboard, ada, "cy@example.org");
    auto model = sheet(pinboard);
    // Subscribes before loading so that the changes made by the load are counted.
    Announcements told(*model);
    run(model->loadMembers());
    EXPECT_GT(told.count, 0);
    const int afterLoad = told.count;
    // This change goes to the manager and not through the model, so the count can grow only if the
    // model passes on what its services announce.
    manager->setCurrentUser(bo);
    EXPECT_GT(told.count, afterLoad);
}

} // namespace member_management_model_tests
} // namespace velmora::testing::collaboration_members
