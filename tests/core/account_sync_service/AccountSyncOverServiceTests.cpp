// Two computers of one account sync through the test account service over the account
// transport: the engine's everyday scenarios, with every request a real HTTPS exchange.

#include "tests/support/AccountSyncComputers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

class AccountSyncOverServiceTest : public ::testing::Test {
protected:
    AccountSyncWorld world;
    AccountSyncComputer a = world.computer("device-A");
    AccountSyncComputer b = world.computer("device-B");
};

TEST_F(AccountSyncOverServiceTest, ACopyAnEditAndADeleteTravelBothWaysThenBothRest) {
    a.store->write("clip", accountSyncText("first words"));
    EXPECT_EQ(world.pass(a).pushed, 1);
    EXPECT_EQ(world.pass(b).pulled, 1);
    ASSERT_TRUE(b.store->item("clip"));
    EXPECT_EQ(b.store->item("clip")->content, accountSyncText("first words"));

    b.store->write("clip", accountSyncText("second words"));
    EXPECT_EQ(world.pass(b).pushed, 1);
    EXPECT_EQ(world.pass(a).pulled, 1);
    ASSERT_TRUE(a.store->item("clip"));
    EXPECT_EQ(a.store->item("clip")->content, accountSyncText("second words"));
    EXPECT_EQ(a.store->item("clip")->version, 2);

    a.store->userDelete("clip");
    EXPECT_EQ(world.pass(a).deleted, 1);
    const SyncOutcome deleting = world.pass(b);
    EXPECT_EQ(deleting.appliedRemoteDeletionIDs, std::vector<std::string>{"clip"});
    EXPECT_EQ(deleting.refusedRemoteDeletions, 0);
    EXPECT_FALSE(b.store->item("clip"));

    // Then nothing moves; an unchanged listing costs one conditional request.
    const auto listingsBefore = world.service().requests("/functions/v1/sync/pull").size();
    for (auto* computer : {&a, &b}) {
        const SyncOutcome resting = world.pass(*computer);
        EXPECT_EQ(resting.pulled, 0);
        EXPECT_EQ(resting.pushed, 0);
        EXPECT_EQ(resting.deleted, 0);
    }
    const auto listings = world.service().requests("/functions/v1/sync/pull");
    ASSERT_EQ(listings.size(), listingsBefore + 2);
    EXPECT_TRUE(listings.back().header("If-None-Match").has_value());
}

TEST_F(AccountSyncOverServiceTest, LargeItemsGoThroughStorageAndManyTravelInBatches) {
    const Bytes large(300 * 1024, std::uint8_t{0x42});
    a.store->write("large", large);
    for (int i = 0; i < 250; ++i) a.store->write("small-" + std::to_string(i), accountSyncText("clip " + std::to_string(i)));
    EXPECT_EQ(world.pass(a).pushed, 251);
    EXPECT_EQ(world.service().requests("/functions/v1/sync/push").size(), 3u);
    EXPECT_EQ(world.service().requests("/functions/v1/sync/storage-sign").size(), 1u);

    EXPECT_EQ(world.pass(b).pulled, 251);
    ASSERT_TRUE(b.store->item("large"));
    EXPECT_EQ(b.store->item("large")->content, large);
    ASSERT_TRUE(b.store->item("small-249"));
    EXPECT_EQ(b.store->item("small-249")->content, accountSyncText("clip 249"));
}

TEST_F(AccountSyncOverServiceTest, ARefusedPushOrARestartOfTheServiceLosesNothing) {
    for (int i = 0; i < 150; ++i) a.store->write("clip-" + std::to_string(i), accountSyncText("text " + std::to_string(i)));
    world.service().failNext("/functions/v1/sync/push", 1, 503, R"({"message":"busy"})", {{"Retry-After", "7"}});
    try {
        world.pass(a);
        ADD_FAILURE() << "the pass did not fail";
    } catch (const SyncTransportError& error) {
        EXPECT_EQ(error.errorCase(), SyncTransportError::Case::unreachable);
        EXPECT_EQ(error.retryAfter(), 7.0);
    }

    const auto port = world.service().port();
    world.service().stop();
    world.service().start(port);
    EXPECT_EQ(world.pass(a).pushed, 150);
    EXPECT_EQ(world.pass(b).pulled, 150);
    EXPECT_EQ(b.store->items().size(), 150u);
}

TEST_F(AccountSyncOverServiceTest, AnExpiredTokenIsRefreshedOnceAndThePassGoesOn) {
    a.store->write("clip", accountSyncText("words"));
    world.pass(a);
    world.service().advanceClock(std::chrono::hours(2));
    b.store->write("other", accountSyncText("more words"));
    const SyncOutcome outcome = world.pass(b);
    EXPECT_EQ(outcome.pulled, 1);
    EXPECT_EQ(outcome.pushed, 1);
}

} // namespace
} // namespace velmora::testing
