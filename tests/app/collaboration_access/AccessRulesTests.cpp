/*
 * Checks which level and which permissions a user has on a pinboard, using boards built in memory.
 * The creator ranks as owner with every permission, whatever the member list says; for other users
 * the first entry with their user id decides alone. The level follows from that entry's role and
 * the permissions from its set, and neither affects the other. Both tests hand their boards to one
 * shared check, which also holds the invitation policy to the same answers.
 */
#include "app/collaboration/CollaborationAccessControl.hpp"
#include "app/collaboration/CollaborationPinboardPolicy.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace access_rules_tests {

using P = Permission;

// The id is random on each call, so two users made from one address are different people to rules
// that match by id. The name is the part before the at sign, or the whole text if there is none.
User makeUser(const std::string& email) {
    User user;
    user.id = Uuid::random();
    user.email = email;
    user.name = email.substr(0, email.find('@'));
    return user;
}

// The entry's own id is unrelated to the user's. Matching goes by userId, so one user can have
// several entries, which the cases on the first entry depend on.
PinboardMember entry(const User& user, PinboardRole role, std::set<Permission> permissions, bool active) {
    PinboardMember member;
    member.id = Uuid::random();
    member.userId = user.id;
    member.role = role;
    member.permissions = std::move(permissions);
    member.isActive = active;
    return member;
}

SharedPinboard pinboardBy(const User& creator, std::vector<PinboardMember> members) {
    SharedPinboard pinboard;
    pinboard.id = Uuid::random();
    pinboard.name = "Board";
    pinboard.createdBy = creator;
    pinboard.members = std::move(members);
    // Never read by the rules: a stored level that disagrees shows it.
    pinboard.accessLevel = AccessLevel::admin;
    return pinboard;
}

std::set<Permission> every() { return {allPermissions.begin(), allPermissions.end()}; }

// What each rule grants, checked over every permission; the invitation
// policy's permission rule must agree with the access rule.
void expectJudgement(const SharedPinboard& pinboard, const User& user, AccessLevel level,
                     const std::set<Permission>& granted) {
    EXPECT_EQ(CollaborationAccessControl::accessLevel(pinboard, user), level) << rawValue(level);
    // Asking about the permissions outside the set also catches a rule that grants too much. With
    // a set of just write, the answer must be true for write and false for the rest.
    for (Permission permission : allPermissions) {
        const bool expected = granted.contains(permission);
        EXPECT_EQ(CollaborationAccessControl::hasPermission(permission, pinboard, user), expected)
            << rawValue(permission);
        EXPECT_EQ(CollaborationPinboardPolicy::hasPermission(permission, pinboard, user), expected)
            << "policy: " << rawValue(permission);
    }
}

TEST(CollaborationAccessRules, AnActiveEntryGrantsItsSetAndRanksByItsRole) {
    // The mapping is not one to one: editor and contributor both rank as editor, so a level cannot
    // be turned back into a role.
    const std::pair<PinboardRole, AccessLevel> roleLevels[] = {
        {PinboardRole::owner, AccessLevel::owner},         {PinboardRole::admin, AccessLevel::admin},
        {PinboardRole::editor, AccessLevel::editor},       {PinboardRole::contributor, AccessLevel::editor},
        {PinboardRole::viewer, AccessLevel::viewer},       {PinboardRole::guest, AccessLevel::restricted},
    };
    // A role added to the enumeration's list without a row here fails at once instead of going
    // untested.
    ASSERT_EQ(std::size(roleLevels), allPinboardRoles.size());
    // The sets are crossed with every role. An owner entry with the empty set must grant nothing,
    // and a guest entry with the full set must grant everything while still ranking as restricted.
    const std::set<Permission> sets[] = {{}, {P::write}, {P::read, P::manageInvitations}, every()};

    const User creator = makeUser("creator@example.org");
    const User other = makeUser("other@example.org");
    const User member = makeUser("member@example.org");
    for (const auto& [role, level] : roleLevels) {
        for (bool active : {true, false}) {
            for (const std::set<Permission>& permissions : sets) {
                // The set sizes 0, 1, 2 and all are distinct, so role, state and size together
                // name one of the 48 boards.
                SCOPED_TRACE(std::string(rawValue(role)) + (active ? " active, " : " inactive, ") +
                             std::to_string(permissions.size()) + " permissions");
                // Someone else's entry comes first: the lookup is by user id.
                const SharedPinboard pinboard =
                    pinboardBy(creator, {entry(other, PinboardRole::owner, every(), true),
                                         entry(member, role, permissions, active)});
                if (active) {
                    expectJudgement(pinboard, member, level, permissions);
                } else {
                    // An inactive entry counts for nothing, even one with the owner role and every
                    // permission.
                    expectJudgement(pinboard, member, AccessLevel::restricted, {});
                }
            }
        }
    }
}

TEST(CollaborationAccessRules, TheCreatorAndTheFirstEntryDecide) {
    const User creator = makeUser("creator@example.org");
    const User user = makeUser("user@example.org");
    const User other = makeUser("other@example.org");
    struct Case {
        const char* name;
        // A reference to one of the users above, who must outlive the cases. The judged user has
        // to carry the same id as the entries, so a user made afresh from the same address would
        // not match.
        const User& judged;
        std::vector<PinboardMember> members;
        AccessLevel level;
        std::set<Permission> granted;
    };
    // Where a user is listed twice, the later entry never counts. With an inactive viewer first
    // and an active admin second the result is restricted with no permissions; it neither falls
    // through to the admin entry nor merges the two sets.
    const Case cases[] = {
        {"creator, no members", creator, {}, AccessLevel::owner, every()},
        {"creator listed inactive", creator, {entry(creator, PinboardRole::viewer, every(), false)},
         AccessLevel::owner, every()},
        {"creator listed as a guest with nothing", creator, {entry(creator, PinboardRole::guest, {}, true)},
         AccessLevel::owner, every()},
        {"stranger, no members", user, {}, AccessLevel::restricted, {}},
        {"stranger among others", user,
         {entry(other, PinboardRole::admin, every(), true), entry(creator, PinboardRole::owner, every(), true)},
         AccessLevel::restricted, {}},
        {"first entry inactive, second an active admin", user,
         {entry(user, PinboardRole::viewer, {P::read}, false), entry(user, PinboardRole::admin, every(), true)},
         AccessLevel::restricted, {}},
        {"first entry a viewer, second an owner", user,
         {entry(user, PinboardRole::viewer, {P::read}, true), entry(user, PinboardRole::owner, every(), true)},
         AccessLevel::viewer, {P::read}},
        {"viewer granted write", user, {entry(user, PinboardRole::viewer, {P::write}, true)}, AccessLevel::viewer,
         {P::write}},
        {"guest with a set", user, {entry(user, PinboardRole::guest, {P::delete_, P::exportData}, true)},
         AccessLevel::restricted, {P::delete_, P::exportData}},
        {"owner entry with an empty set", user, {entry(user, PinboardRole::owner, {}, true)}, AccessLevel::owner, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectJudgement(pinboardBy(creator, c.members), c.judged, c.level, c.granted);
    }
}

} // namespace access_rules_tests
} // namespace velmora
