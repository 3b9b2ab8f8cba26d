/*
 * Checks a policy that judges an invitation to a pinboard and a limiter that keeps the sending
 * times of each address. The policy answers by returning or by throwing a CollaborationError, so
 * its main test is a table of inputs, each with the expected error or none. The limiter is given a
 * history and a time and returns a new history, which the caller carries on to the next call. Time
 * is passed in as a plain value, so the tests cross the hour by arithmetic on dates and never
 * wait.
 */
#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationInvitationRateLimiter.hpp"
#include "app/collaboration/CollaborationPinboardPolicy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace invitation_policy_tests {

using P = Permission;

User makeUser(const std::string& email) {
    User user;
    user.id = Uuid::random();
    user.email = email;
    return user;
}

PinboardMember entry(const User& user, std::set<Permission> permissions, bool active) {
    PinboardMember member;
    member.id = Uuid::random();
    member.userId = user.id;
    // The role is never consulted: an admin without the right cannot invite.
    member.role = PinboardRole::admin;
    member.permissions = std::move(permissions);
    member.isActive = active;
    return member;
}

// Names a person by part because the case table is built before the boards. Every board makes its
// own users with random ids, so a case cannot point at one of them in advance.
enum class Inviter { creator, invitingMember, memberWithoutRight, inactiveMember, stranger };

// A pinboard whose creator is listed as inactive, with a known member
// "bo@example.org", three more members (one inviting, one without the right,
// one inactive with every right) and `fillers` inactive entries of unknown users.
struct Board {
    User creator = makeUser("creator@example.org");
    User bo = makeUser("bo@example.org");
    User inviting = makeUser("inviting@example.org");
    User withoutRight = makeUser("without@example.org");
    User inactive = makeUser("inactive@example.org");
    User stranger = makeUser("stranger@example.org");
    SharedPinboard pinboard;
    // Member entries hold a user id and no address, so the policy needs this map to tell whether
    // an address belongs to a member.
    std::map<Uuid, User> userCache;

    Board(int fillers, std::optional<std::int64_t> maxMembers, bool boKnown) {
        const std::set<Permission> all(allPermissions.begin(), allPermissions.end());
        std::set<Permission> allButInviting = all;
        // One permission is missing from an otherwise full set, so a refusal can have no other
        // cause.
        allButInviting.erase(P::manageInvitations);
        pinboard.createdBy = creator;
        pinboard.members = {entry(creator, {}, false), entry(bo, {P::read}, true),
                            entry(inviting, {P::manageInvitations}, true), entry(withoutRight, allButInviting, true),
                            entry(inactive, all, false)};
        for (int index = 0; index < fillers; ++index) {
            // These users are not put in the cache. The entries therefore count towards the cap,
            // but their addresses cannot be recognised as members.
            pinboard.members.push_back(entry(makeUser("filler" + std::to_string(index) + "@example.org"), {}, false));
        }
        pinboard.shareSettings.maxMembers = maxMembers;
        // The stranger is known here without having an entry, which keeps being known apart from
        // being a member. Bo is left out and added below on request, so that a member can also be
        // unknown.
        for (const User* user : {&creator, &inviting, &withoutRight, &inactive, &stranger}) {
            userCache[user->id] = *user;
        }
        if (boKnown) userCache[bo.id] = bo;
    }

    // The reference points into this board, so the board has to outlive its use.
    const User& inviter(Inviter who) const {
        switch (who) {
        case Inviter::creator:
            return creator;
        case Inviter::invitingMember:
            return inviting;
        case Inviter::memberWithoutRight:
            return withoutRight;
        case Inviter::inactiveMember:
            return inactive;
        case Inviter::stranger:
            return stranger;
        }
        // Each enumerator returns above. This covers a value outside them, since the function must
        // return a user on every path.
        return stranger;
    }
};

// Must equal the number of entries the Board constructor lists before the fillers: creator, bo,
// inviting, withoutRight and inactive. The cap cases are computed from it, so an entry added there
// without a change here shifts them all.
constexpr int baseMembers = 5;

// The order is pinned by rows that break several rules at once. The address "bad" from a stranger
// on a board with cap 0 offends against address, right and cap, and the address error must be the
// one reported.
TEST(CollaborationInvitationPolicy, ChecksAddressRightMembershipAndCapInThatOrder) {
    const std::optional<CollaborationError> allowed;
    const CollaborationError badAddress = CollaborationError::invalidInput("Invalid email address");
    const CollaborationError noRight = CollaborationError::insufficientPermissions();
    const CollaborationError member = CollaborationError::userAlreadyMember();
    const CollaborationError full = CollaborationError::quotaExceeded("Maximum members reached");
    struct Case {
        const char* name;
        std::string email;
        Inviter inviter;
        int fillers;
        std::optional<std::int64_t> maxMembers;
        bool boKnown;
        std::optional<CollaborationError> expected;
    };
    // As a cap this means that the pinboard sets none and the policy's limit applies. It differs
    // from 0, which is a cap of its own and admits nobody.
    const auto none = std::nullopt;
    // In the cap rows the number of entries must be below the cap: 5 entries against a cap of 5
    // are refused, and against 6 allowed. For the default limit, 94 fillers give 99 entries, which
    // leaves room for one, and 95 give 100, which is full. The same 100 entries pass under an own
    // cap of 101, so 100 is a default and not a ceiling.
    const Case cases[] = {
        // The address, matched as a whole.
        {"plain address", "new@example.org", Inviter::creator, 0, none, true, allowed},
        {"capitals", "New.Person@Example.ORG", Inviter::creator, 0, none, true, allowed},
        {"tag, digits and a long label", "new+clips_2%x-y@mail-1.example.museum", Inviter::creator, 0, none, true,
         allowed},
        {"two-letter label", "a@b.co", Inviter::creator, 0, none, true, allowed},
        {"capitals, dot and plus, three labels", "Ada.Lovelace+Clips@mail.example.org", Inviter::creator, 0, none,
         true, allowed},
        {"no dot after the at sign", "new@localhost", Inviter::creator, 0, none, true, badAddress},
        {"no at sign", "new.example.org", Inviter::creator, 0, none, true, badAddress},
        {"a space", "new person@example.org", Inviter::creator, 0, none, true, badAddress},
        {"single-letter top label", "new@example.o", Inviter::creator, 0, none, true, badAddress},
        {"letter outside ASCII", "n\xc3\xa9w@example.org", Inviter::creator, 0, none, true, badAddress},
        {"nothing before the at sign", "@example.org", Inviter::creator, 0, none, true, badAddress},
        {"two at signs", "new@old@example.org", Inviter::creator, 0, none, true, badAddress},
        {"digits as top label", "new@example.123", Inviter::creator, 0, none, true, badAddress},
        {"trailing line break", "new@example.org\n", Inviter::creator, 0, none, true, badAddress},
        {"leading space", " new@example.org", Inviter::creator, 0, none, true, badAddress},
        {"empty", "", Inviter::creator, 0, none, true, badAddress},
        {"bad address before no right", "bad", Inviter::stranger, 0, 0, true, badAddress},
        // The right to invite: the permission set of the first, active entry.
        {"inviting member", "new@example.org", Inviter::invitingMember, 0, none, true, allowed},
        {"member without the right", "new@example.org", Inviter::memberWithoutRight, 0, none, true, noRight},
        {"inactive member with every right", "new@example.org", Inviter::inactiveMember, 0, none, true, noRight},
        {"stranger", "new@example.org", Inviter::stranger, 0, none, true, noRight},
        {"no right before membership", "bo@example.org", Inviter::memberWithoutRight, 0, none, true, noRight},
        // Membership: exact addresses of members whose user is known.
        {"existing member", "bo@example.org", Inviter::creator, 0, none, true, member},
        {"inactive member's address", "inactive@example.org", Inviter::invitingMember, 0, none, true, member},
        {"member in other capitals", "Bo@example.org", Inviter::creator, 0, none, true, allowed},
        {"member not in the cache", "bo@example.org", Inviter::creator, 0, none, false, allowed},
        {"membership before the cap", "bo@example.org", Inviter::creator, 0, 0, true, member},
        // The cap: the pinboard's own, else the policy's 100; inactive entries count.
        {"cap 0", "new@example.org", Inviter::creator, 0, 0, true, full},
        {"cap 3, over it", "new@example.org", Inviter::creator, 0, 3, true, full},
        {"cap at the member count", "new@example.org", Inviter::creator, 0, baseMembers, true, full},
        {"cap one above", "new@example.org", Inviter::creator, 0, baseMembers + 1, true, allowed},
        {"no cap, 99 entries", "new@example.org", Inviter::creator, 99 - baseMembers, none, true, allowed},
        {"no cap, 100 entries", "new@example.org", Inviter::creator, 100 - baseMembers, none, true, full},
        {"own cap above 100", "new@example.org", Inviter::creator, 100 - baseMembers, 101, true, allowed},
    };
    const CollaborationPinboardPolicy policy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Board board(c.fillers, c.maxMembers, c.boKnown);
        try {
            policy.validateInvitation(c.email, board.pinboard, board.inviter(c.inviter), board.userCache);
            // Reached when nothing was thrown, so a row that expects an error fails here.
            EXPECT_FALSE(c.expected.has_value()) << "allowed";
        } catch (const CollaborationError& error) {
            // This has to be an ASSERT because the next line dereferences the optional. A failure
            // ends the whole test, and the rows after it do not run.
            ASSERT_TRUE(c.expected.has_value()) << error.what();
            EXPECT_EQ(error, *c.expected) << error.what();
        }
    }
}

TEST(CollaborationInvitationPolicy, ThePolicysMemberLimitIsTheCapOfPinboardsWithout) {
    CollaborationPinboardPolicy policy;
    // The limit becomes 6. The board without fillers has 5 entries and takes one more; one filler
    // brings it to 6 and it is full. Neither board sets a cap, which would take precedence over
    // this limit.
    policy.maxMembersPerPinboard = baseMembers + 1;
    const Board under(0, std::nullopt, true);
    EXPECT_NO_THROW(policy.validateInvitation("new@example.org", under.pinboard, under.creator, under.userCache));
    const Board full(1, std::nullopt, true);
    EXPECT_THROW(policy.validateInvitation("new@example.org", full.pinboard, full.creator, full.userCache),
                 CollaborationError);
}

TEST(CollaborationInvitationRateLimiter, PruningKeepsOnlyTheLastHourOfTheAddress) {
    const Date now(800000000.0);
    // The ages lie on both sides of the limit. An entry exactly 3600 s old is dropped and one of
    // 3599.5 s is kept, so the comparison is strict. The survivors must keep their order, oldest
    // first.
    const std::vector<double> ages{3601, 3600, 3599.5, 3599, 60, 0};
    InvitationHistory history;
    for (double age : ages) {
        history["ada@example.org"].push_back(now.addingTimeInterval(-age));
    }
    history["Ada@example.org"] = {now.addingTimeInterval(-7200)};
    // The entry of 9000 s is well past the hour, so it would vanish if pruning reached beyond the
    // address asked for.
    history["bo@example.org"] = {now.addingTimeInterval(-9000), now.addingTimeInterval(-10)};

    const InvitationHistory pruned = CollaborationInvitationRateLimiter::prunedHistory(history, "ada@example.org", now);
    EXPECT_EQ(pruned.at("ada@example.org"),
              (std::vector<Date>{now.addingTimeInterval(-3599.5), now.addingTimeInterval(-3599),
                                 now.addingTimeInterval(-60), now}));
    // Other addresses, including the same one in other capitals, are left alone.
    EXPECT_EQ(pruned.at("Ada@example.org"), history.at("Ada@example.org"));
    EXPECT_EQ(pruned.at("bo@example.org"), history.at("bo@example.org"));
    EXPECT_EQ(pruned.size(), 3u);

    // An address without history gets an empty list of its own, so the result can be read with
    // at() without a check.
    const InvitationHistory fresh = CollaborationInvitationRateLimiter::prunedHistory({}, "cy@example.org", now);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(fresh.at("cy@example.org").empty());
}

TEST(CollaborationInvitationRateLimiter, RecordingAppendsAndAnHourFreesTheOldest) {
    const Date start(800000000.0);
    InvitationHistory history;
    for (int sent = 0; sent < 10; ++sent) {
        // The returned history replaces the one passed in, which is how the entries add up. The
        // ten times lie a minute apart, from 0 to 540 s after the start.
        history = CollaborationInvitationRateLimiter::record("ada@example.org", history,
                                                             start.addingTimeInterval(60.0 * sent));
    }
    ASSERT_EQ(history.at("ada@example.org").size(), 10u);
    EXPECT_EQ(history.at("ada@example.org").front(), start);
    EXPECT_EQ(history.at("ada@example.org").back(), start.addingTimeInterval(540));

    // 3599 s after the first all ten still count; at 3600 s the first is dropped.
    const struct {
        // Seconds after the start. At 3660 the entry sent at 60 is 3600 s old and goes too,
        // leaving 8. At 4139 the last one, sent at 540, is 3599 s old and stands alone; one second
        // later it is dropped as well, yet the address keeps its empty list.
        double at;
        std::size_t kept;
    } checks[] = {{3599, 10}, {3600, 9}, {3660, 8}, {4139, 1}, {4140, 0}};
    for (const auto& check : checks) {
        SCOPED_TRACE(check.at);
        // Each check prunes the full history again and not the previous result, so the rows do not
        // depend on their order.
        const InvitationHistory pruned = CollaborationInvitationRateLimiter::prunedHistory(
            history, "ada@example.org", start.addingTimeInterval(check.at));
        EXPECT_EQ(pruned.at("ada@example.org").size(), check.kept);
    }
}

} // namespace invitation_policy_tests
} // namespace velmora
