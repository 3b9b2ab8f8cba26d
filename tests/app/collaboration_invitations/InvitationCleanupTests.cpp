// The clean-up: lapsed invitations move from the active list to the expired
// one, which holds them until 30 days after their end; old validation times
// are forgotten.
#include "InvitationTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::invitation_cleanup_tests {

using invitation_test_support::InvitationFixture;

// Runs the clean-up by hand, once over lists set directly and once over tokens really processed,
// and compares lists, log and validation times with exact expectations. Each test places its data
// relative to the fixture's clock and calls the clean-up twice, so that the second run shows the
// effect of nothing left to move or of one second more. The limits of 30 days and 300 seconds are
// both hit exactly. The clock counts in seconds, hence this factor for days.
constexpr double day = 86400;

using InvitationCleanupTest = InvitationFixture;

TEST_F(InvitationCleanupTest, LapsedEntriesMoveInOrderAndOldOnesAreDropped) {
    const auto entry = [&](const char* id, InvitationStatus status, double endsIn) {
        PinboardInvitation value = invitation(id);
        value.status = status;
        // An offset of 0 ends exactly now and counts as lapsed: pendingNow moves, while
        // pendingLater with 60 seconds left stays.
        value.expiresAt = now().addingTimeInterval(endsIn);
        return value;
    };
    const auto pendingLater = entry("10000000-0000-4000-8000-000000000001", InvitationStatus::pending, 60);
    const auto pendingNow = entry("10000000-0000-4000-8000-000000000002", InvitationStatus::pending, 0);
    // Moves although five days remain, because it is no longer pending; the end time alone does
    // not decide.
    const auto acceptedLater = entry("10000000-0000-4000-8000-000000000003", InvitationStatus::accepted, 5 * day);
    const auto pendingLongAgo = entry("10000000-0000-4000-8000-000000000004", InvitationStatus::pending, -31 * day);
    const auto pendingStillLater = entry("10000000-0000-4000-8000-000000000005", InvitationStatus::pending, day);
    const auto heldThirtyOneDays = entry("20000000-0000-4000-8000-000000000001", InvitationStatus::expired, -31 * day);
    // Thirty days to the second is still held, and its pending status plays no part once it is in
    // the expired list.
    const auto heldExactlyThirtyDays = entry("20000000-0000-4000-8000-000000000002", InvitationStatus::pending, -30 * day);
    const auto heldTwentyNineDays = entry("20000000-0000-4000-8000-000000000003", InvitationStatus::declined, -29 * day);

    auto manager = make();
    manager->setActiveInvitations({pendingLater, pendingNow, acceptedLater, pendingLongAgo, pendingStillLater});
    manager->setExpiredInvitations({heldThirtyOneDays, heldExactlyThirtyDays, heldTwentyNineDays});
    int announcements = 0;
    const auto observation = manager->observeChanges([&] { ++announcements; });

    testing::LogCapture log("Invitations");
    run(manager->cleanupExpiredInvitations());
    EXPECT_EQ(idsOf(manager->activeInvitations()), (std::vector<Uuid>{pendingLater.id, pendingStillLater.id}));
    // The entries already held come first, then the moved ones in list order; an
    // entry moved now but ended 31 days ago is dropped at once.
    EXPECT_EQ(idsOf(manager->expiredInvitations()),
              (std::vector<Uuid>{heldExactlyThirtyDays.id, heldTwentyNineDays.id, pendingNow.id, acceptedLater.id}));
    // The number counts moves, not drops: pendingNow, acceptedLater and pendingLongAgo make 3,
    // while heldThirtyOneDays is dropped uncounted.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Cleaned up 3 expired invitations"});
    // Both lists changed, yet observers hear of it once.
    EXPECT_EQ(announcements, 1);

    // Nothing left to move: the lists stay and nothing is announced.
    run(manager->cleanupExpiredInvitations());
    EXPECT_EQ(manager->activeInvitations().size(), 2u);
    EXPECT_EQ(manager->expiredInvitations().size(), 4u);
    EXPECT_EQ(announcements, 1);
}

TEST_F(InvitationCleanupTest, ValidationTimesAreForgottenAfterFiveMinutes) {
    collaboration.user = ada();
    const PinboardInvitation value = invitation();
    store(value);
    collaboration.pinboards = {pinboard(value)};
    auto manager = make();
    const std::string first = signedToken(value);
    (void)run(manager->processInvitationToken(first));
    main.advance(std::chrono::seconds(200));
    // The other argument gives a different token text. The cache is keyed by that text, so the
    // same token would leave one entry instead of two.
    const std::string second = signedToken(value, 2 * day);
    (void)run(manager->processInvitationToken(second));

    main.advance(std::chrono::seconds(99));
    run(manager->cleanupExpiredInvitations());
    EXPECT_EQ(manager->tokenValidationCache().size(), 2u) << "299 seconds old";
    main.advance(std::chrono::seconds(1));
    run(manager->cleanupExpiredInvitations());
    // The first token is now 200 + 99 + 1 = 300 seconds old and goes; the second is 100 seconds
    // old and keeps its original time.
    EXPECT_EQ(manager->tokenValidationCache(), (std::map<std::string, Date>{{second, now().addingTimeInterval(-100)}}));
}

} // namespace velmora::invitation_cleanup_tests
