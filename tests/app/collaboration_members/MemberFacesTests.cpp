/*
 * Pins the wording, tints and visibility flags that the member and invitation rows show for given
 * roles, statuses and dates. Plain member or invitation values go into the row builders together
 * with a manager flag, a fixed time and in places a locale, and the returned fields are compared
 * with literals or with text from the shared relative date formatter. The text tables are checked
 * on their own first, so the row tests can lean on them for role titles. No test shares mutable
 * state with another, so they can run in any order.
 */
#include "app/collaboration/MemberRowFaces.hpp"
#include "app/collaboration/MemberTexts.hpp"
#include "app/sync/SyncRelativeDateText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace member_faces_tests {

// Every date below is an offset from this fixed instant, so no expected text depends on the wall
// clock.
const Date now(800000000);

TEST(MemberTextsTest, EachRoleHasItsTitleDescriptionAndTint) {
    struct Case {
        PinboardRole role;
        std::string_view title;
        std::string_view description;
        std::string_view color;
    };
    const std::vector<Case> cases{
        {PinboardRole::owner, "Owner", "Full control over the pinboard and its members", "purple"},
        {PinboardRole::admin, "Administrator", "Can manage members and all content", "orange"},
        {PinboardRole::editor, "Editor", "Can add, edit, and delete content", "blue"},
        {PinboardRole::contributor, "Contributor", "Can add and edit their own content", "cyan"},
        {PinboardRole::viewer, "Viewer", "Can view content but not make changes", "green"},
        {PinboardRole::guest, "Guest", "Limited access to specific content", "gray"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemberTexts::roleTitle(c.role), c.title);
        EXPECT_EQ(MemberTexts::roleDescription(c.role), c.description);
        EXPECT_EQ(MemberTexts::roleColor(c.role), c.color);
    }
}

TEST(MemberTextsTest, ARolesDefaultPermissionsAreListedByRawValue) {
    struct Case {
        PinboardRole role;
        std::vector<std::string_view> labels;
    };
    // The order follows the permissions' raw values and not their labels: "Add/Edit Content" comes
    // last although it would sort first alphabetically. A change of a raw value can therefore
    // reorder these lists without any label changing.
    const std::vector<Case> cases{
        {PinboardRole::owner,
         {"Delete Content", "Export Data", "Manage Invitations", "Manage Members", "Manage Settings", "View Content",
          "View Activity", "Add/Edit Content"}},
        {PinboardRole::admin,
         {"Delete Content", "Export Data", "Manage Members", "Manage Settings", "View Content", "Add/Edit Content"}},
        {PinboardRole::editor, {"Delete Content", "Export Data", "View Content", "Add/Edit Content"}},
        {PinboardRole::contributor, {"Export Data", "View Content", "Add/Edit Content"}},
        {PinboardRole::viewer, {"Export Data", "View Content"}},
        {PinboardRole::guest, {"View Content"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> labels;
        for (const Permission permission : MemberTexts::permissionsByRawValue(defaultPermissions(c.role))) {
            labels.push_back(MemberTexts::permissionLabel(permission));
        }
        // The vectors are compared whole, so a missing, extra or misplaced label fails; the role
        // title tells which row of the table it was.
        EXPECT_EQ(labels, c.labels) << MemberTexts::roleTitle(c.role);
    }
}

TEST(MemberTextsTest, EachPermissionHasItsSentence) {
    const std::vector<std::pair<Permission, std::string_view>> cases{
        {Permission::read, "Can view pinboard content"},
        {Permission::write, "Can add and edit clipboard items"},
        {Permission::delete_, "Can delete clipboard items"},
        {Permission::manageMembers, "Can add/remove members and change roles"},
        {Permission::manageSettings, "Can modify pinboard settings"},
        {Permission::exportData, "Can export pinboard data"},
        {Permission::viewActivity, "Can view activity feed and audit logs"},
        {Permission::manageInvitations, "Can send and manage invitations"},
    };
    for (const auto& [permission, sentence] : cases) {
        EXPECT_EQ(MemberTexts::permissionDescription(permission), sentence) << rawValue(permission);
    }
}

TEST(MemberRowFaceTest, ShowsTheUserIdNotANameAndTheLatestActivity) {
    PinboardMember member;
    member.id = Uuid::random();
    // The visible texts come from the front of this id in upper case: the first two digits give
    // the avatar "0A" and the first eight give "User 0A1B2C3D".
    member.userId = *Uuid::parse("0a1b2c3d-9999-4000-8000-000000000000");
    member.role = PinboardRole::contributor;
    member.joinedAt = now.addingTimeInterval(-7200);

    auto face = MemberRowFace::of(member, true, now, "en_US");
    EXPECT_EQ(face.avatarText, "0A");
    EXPECT_EQ(face.displayName, "User 0A1B2C3D");
    // The expected date part comes from the same formatter as the row, so this checks the prefix
    // and the choice of date, not the formatter's wording.
    EXPECT_EQ(face.activityText, "Joined " + SyncRelativeDateText::format(member.joinedAt, now, "en_US"));
    EXPECT_EQ(face.roleText, "Contributor");
    EXPECT_EQ(face.roleColor, "cyan");

    // Once a last activity exists it replaces the joining date, and the prefix changes from
    // "Joined" to "Active".
    member.lastActivity = now.addingTimeInterval(-60);
    face = MemberRowFace::of(member, true, now, "en_US");
    EXPECT_EQ(face.activityText, "Active " + SyncRelativeDateText::format(*member.lastActivity, now, "en_US"));
    // Guards the check above: if one minute ago and two hours ago read the same, a row that still
    // used the joining date would pass unnoticed.
    EXPECT_NE(face.activityText, "Active " + SyncRelativeDateText::format(member.joinedAt, now, "en_US"));
}

TEST(MemberRowFaceTest, TheMenuIsForManagersAndNeverOnTheOwnersRow) {
    for (const PinboardRole role : allPinboardRoles) {
        PinboardMember member;
        member.role = role;
        const bool owner = role == PinboardRole::owner;
        EXPECT_EQ(MemberRowFace::of(member, true, now).showsMenu, !owner) << rawValue(role);
        EXPECT_FALSE(MemberRowFace::of(member, false, now).showsMenu) << rawValue(role);
        // The crown marks the owner even for a viewer who may not manage, while the menu needs
        // both a managing viewer and a row that is not the owner's.
        EXPECT_EQ(MemberRowFace::of(member, false, now).showsCrown, owner) << rawValue(role);
    }
}

TEST(InvitationRowFaceTest, OnlyAPendingInvitationBeforeItsEndExpiresLater) {
    struct Case {
        InvitationStatus status;
        double endsIn;
        bool expired;
    };
    // Both conditions must hold for a later expiry: a pending invitation with 0 seconds left
    // already counts as expired, and an answered or cancelled one does so with an hour still to
    // go.
    const std::vector<Case> cases{
        {InvitationStatus::pending, 3600, false},   {InvitationStatus::pending, 0, true},
        {InvitationStatus::pending, -1, true},      {InvitationStatus::accepted, 3600, true},
        {InvitationStatus::declined, 3600, true},   {InvitationStatus::expired, 3600, true},
        {InvitationStatus::cancelled, 3600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.status)) + " " + std::to_string(c.endsIn));
        PinboardInvitation invitation;
        invitation.email = "cy@example.org";
        invitation.status = c.status;
        invitation.expiresAt = now.addingTimeInterval(c.endsIn);
        const auto face = InvitationRowFace::of(invitation, false, now, "en_US");
        EXPECT_EQ(face.expiryText, c.expired ? "Expired"
                                             : "Expires " + SyncRelativeDateText::format(invitation.expiresAt, now,
                                                                                         "en_US"));
        EXPECT_EQ(face.expiryColor, c.expired ? "red" : "secondary");
        EXPECT_FALSE(face.showsCancel);
    }
}

TEST(InvitationRowFaceTest, TheBadgeIsOrangeForEveryRoleAndCancelIsForManagers) {
    for (const PinboardRole role : allPinboardRoles) {
        PinboardInvitation invitation;
        invitation.role = role;
        const auto face = InvitationRowFace::of(invitation, true, now);
        EXPECT_EQ(face.roleText, MemberTexts::roleTitle(role));
        // The badge does not follow the role's own tint: a viewer has green in the role table but
        // an orange badge here.
        EXPECT_EQ(face.badgeColor, "orange");
        EXPECT_TRUE(face.showsCancel);
    }
}

TEST(MemberTextsTest, AccessLevelsHaveTheirBadge) {
    const std::vector<std::tuple<AccessLevel, std::string_view, std::string_view>> cases{
        {AccessLevel::owner, "Owner", "purple"},   {AccessLevel::admin, "Administrator", "orange"},
        {AccessLevel::editor, "Editor", "blue"},   {AccessLevel::viewer, "Viewer", "green"},
        {AccessLevel::restricted, "Restricted", "gray"},
    };
    for (const auto& [level, title, color] : cases) {
        EXPECT_EQ(MemberTexts::accessLevelTitle(level), title);
        EXPECT_EQ(MemberTexts::accessLevelColor(level), color);
    }
}

} // namespace member_faces_tests
} // namespace velmora
