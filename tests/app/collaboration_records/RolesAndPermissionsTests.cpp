/*
 * Checks what a role grants, what an access level allows, how the text names of these enums are
 * read back, and how a new member entry picks its permissions. The first two tests compare
 * functions with tables written out by hand, so a change to a default has to be made in the table
 * as well. The last test builds on the role defaults: a member made with an empty set receives
 * them, while one made with its own set keeps exactly that set.
 */
#include "app/collaboration/AccessLevel.hpp"
#include "app/collaboration/PinboardMember.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmora {
namespace roles_and_permissions_tests {

using P = Permission;

TEST(PinboardRolePermissions, DefaultPermissionsFollowTheRoleTable) {
    // Rows: roles; columns: read, write, delete, manage_members, manage_settings,
    // export_data, view_activity, manage_invitations.
    struct Row {
        PinboardRole role;
        // One character per permission, '1' for granted. For editor, "11100100" sets columns 0, 1,
        // 2 and 5, which are read, write, delete and export_data.
        std::string granted;
    };
    const Row matrix[] = {
        {PinboardRole::owner, "11111111"},       {PinboardRole::admin, "11111100"},  {PinboardRole::editor, "11100100"},
        {PinboardRole::contributor, "11000100"}, {PinboardRole::viewer, "10000100"}, {PinboardRole::guest, "10000000"},
    };
    for (const Row& row : matrix) {
        SCOPED_TRACE(std::string(rawValue(row.role)));
        const auto granted = defaultPermissions(row.role);
        // The column indexes both allPermissions and the string, so reordering that list shifts
        // the meaning of every row. A ninth permission would read the string's terminating null
        // and so be expected as not granted.
        for (std::size_t column = 0; column < allPermissions.size(); ++column) {
            EXPECT_EQ(granted.count(allPermissions[column]) == 1, row.granted[column] == '1')
                << rawValue(allPermissions[column]);
        }
    }
}

TEST(PinboardRolePermissions, AccessLevelQuestionsFollowTheLevelTable) {
    struct Row {
        AccessLevel level;
        bool manages;
        bool edits;
    };
    const Row matrix[] = {
        {AccessLevel::owner, true, true},        {AccessLevel::admin, true, true},
        {AccessLevel::editor, false, true},      {AccessLevel::viewer, false, false},
        {AccessLevel::restricted, false, false},
    };
    for (const Row& row : matrix) {
        SCOPED_TRACE(std::string(rawValue(row.level)));
        EXPECT_EQ(canManageMembers(row.level), row.manages);
        EXPECT_EQ(canEditContent(row.level), row.edits);
    }
}

TEST(PinboardRolePermissions, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(fromRawValue<Permission>("manage_members"), P::manageMembers);
    for (const char* text : {"manageMembers", "Manage_Members", "MANAGE_MEMBERS", ""}) {
        EXPECT_EQ(fromRawValue<Permission>(text), std::nullopt) << text;
    }
    EXPECT_EQ(fromRawValue<PinboardRole>("contributor"), PinboardRole::contributor);
    // Roles and levels are separate vocabularies: contributor and guest name roles, but no level
    // answers to them.
    EXPECT_EQ(fromRawValue<AccessLevel>("contributor"), std::nullopt);
    EXPECT_EQ(fromRawValue<AccessLevel>("guest"), std::nullopt);
    EXPECT_EQ(fromRawValue<AccessLevel>("restricted"), AccessLevel::restricted);
    for (AccessLevel level : allAccessLevels) {
        EXPECT_EQ(fromRawValue<AccessLevel>(rawValue(level)), level);
    }
}

TEST(PinboardRolePermissions, ANewMemberEntryTakesTheRoleDefaultsOnlyForAnEmptySet) {
    const Uuid user = Uuid::random();
    const Uuid inviter = Uuid::random();
    const PinboardMember editor = PinboardMember::make(user, PinboardRole::editor, {}, std::nullopt, Date(100.0));
    EXPECT_EQ(editor.permissions, (std::set<Permission>{P::read, P::write, P::delete_, P::exportData}));
    EXPECT_TRUE(editor.isActive);
    EXPECT_EQ(editor.lastActivity, std::nullopt);
    EXPECT_EQ(editor.invitedBy, std::nullopt);
    EXPECT_EQ(editor.userId, user);
    EXPECT_EQ(editor.joinedAt, Date(100.0));

    const PinboardMember given = PinboardMember::make(user, PinboardRole::guest, {P::write}, inviter, Date(100.0));
    // The guest default would be read alone. The set passed in replaces the default instead of
    // adding to it, so read is absent here.
    EXPECT_EQ(given.permissions, (std::set<Permission>{P::write}));
    EXPECT_EQ(given.invitedBy, inviter);
    EXPECT_NE(given.id, editor.id);

    // A later change of role keeps the permissions the entry was made with.
    PinboardMember promoted = given;
    promoted.role = PinboardRole::owner;
    EXPECT_EQ(promoted.permissions, (std::set<Permission>{P::write}));
}

} // namespace roles_and_permissions_tests
} // namespace velmora
