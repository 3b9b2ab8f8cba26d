// Two computers of one account sync through the test account service over the account
// transport: the engine's everyday scenarios, with every request a real HTTPS exchange.

#include "tests/support/AccountSyncComputers.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

// Each test gets a fresh world with two computers of one account, since googletest builds a new
// fixture per test. Writes and deletions change only one computer's own store; a call to
// world.pass syncs that computer with the service and returns what it moved. The order of the
// passes is therefore the scenario: a change on A shows on B after A's pass and then B's. Most
// checks compare the counts in a SyncOutcome with the stores and with the service's log of
// requests.
class AccountSyncOverServiceTest : public ::testing::Test {
protected:
    // Declared before a and b because both are built from it; members are destroyed in reverse
    // order, so the world also outlives them.
    AccountSyncWorld world;
    AccountSyncComputer a = world.computer("device-A");
    AccountSyncComputer b = world.computer("device-B");
};

TEST_F(AccountSyncOverServiceTest, ACopyAnEditAndADeleteTravelBothWaysThenBothRest) {
    a.store->write("clip", accountSyncText("first words"));
    EXPECT_EQ(world.pass(a).pushed, 1);
    EXPECT_EQ(world.pass(b).pulled, 1);
    // ASSERT rather than EXPECT: the next line dereferences the optional, so the test has to stop
    // here if the item is absent.
    ASSERT_TRUE(b.store->item("clip"));
    EXPECT_EQ(b.store->item("clip")->content, accountSyncText("first words"));

    b.store->write("clip", accountSyncText("second words"));
    EXPECT_EQ(world.pass(b).pushed, 1);
    EXPECT_EQ(world.pass(a).pulled, 1);
    ASSERT_TRUE(a.store->item("clip"));
    EXPECT_EQ(a.store->item("clip")->content, accountSyncText("second words"));
    // The version travels with the item. B edited the copy it had pulled, so A's first write and
    // B's edit add up to 2 instead of B starting a count of its own.
    EXPECT_EQ(a.store->item("clip")->version, 2);

    a.store->userDelete("clip");
    EXPECT_EQ(world.pass(a).deleted, 1);
    const SyncOutcome deleting = world.pass(b);
    // The outcome names the ids it removed, and a refused count of 0 shows that B accepted the
    // deletion A made through its normal pass.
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
    // The log runs from the start of the test, so only its growth counts: one listing for each of
    // the two resting passes. The last entry is B's, and its If-None-Match header is what lets the
    // service answer that nothing changed.
    const auto listings = world.service().requests("/functions/v1/sync/pull");
    ASSERT_EQ(listings.size(), listingsBefore + 2);
    EXPECT_TRUE(listings.back().header("If-None-Match").has_value());
}

TEST_F(AccountSyncOverServiceTest, LargeItemsGoThroughStorageAndManyTravelInBatches) {
    // 300 * 1024 is 307,200 bytes, enough to send this item through storage, while the short texts
    // below travel inside the push requests.
    const Bytes large(300 * 1024, std::uint8_t{0x42});
    a.store->write("large", large);
    for (int i = 0; i < 250; ++i) a.store->write("small-" + std::to_string(i), accountSyncText("clip " + std::to_string(i)));
    EXPECT_EQ(world.pass(a).pushed, 251);
    // 251 items in 3 requests means that at least one request carried 84 or more. Both counts are
    // read before B's pass, so they cover A's upload alone, and the single signing request belongs
    // to the one large item. A change to the batch size or to the storage threshold changes these
    // numbers.
    EXPECT_EQ(world.service().requests("/functions/v1/sync/push").size(), 3u);
    EXPECT_EQ(world.service().requests("/functions/v1/sync/storage-sign").size(), 1u);

    EXPECT_EQ(world.pass(b).pulled, 251);
    ASSERT_TRUE(b.store->item("large"));
    EXPECT_EQ(b.store->item("large")->content, large);
    // The highest-numbered small item, checked by content as well as by count.
    ASSERT_TRUE(b.store->item("small-249"));
    EXPECT_EQ(b.store->item("small-249")->content, accountSyncText("clip 249"));
}

TEST_F(AccountSyncOverServiceTest, TheServiceRestartedMidPassLosesNothing) {
    for (int i = 0; i < 150; ++i) a.store->write("clip-" + std::to_string(i), accountSyncText("text " + std::to_string(i)));
    const std::string route = "/functions/v1/sync/push";
    // The service takes the request but keeps back its answer, which holds the pass at a known
    // point in the middle of its push.
    world.service().holdAnswers(route);
    // The pass needs its own thread because it waits for the held answer, while this thread
    // restarts the service. The catch inside matters: an exception leaving a thread's function
    // ends the whole process.
    std::thread passing([&] {
        try {
            world.pass(a);
        } catch (const std::exception&) {
            // The interrupted batch may fail on the way back: the next pass is the one that counts.
        }
    });
    testing::pollUntil([&] { return world.service().heldRequests(route) > 0; }, std::chrono::seconds(20));
    ASSERT_EQ(world.service().heldRequests(route), 1) << "the first push batch never reached the service";
    // The port is read before the stop so that the service comes back at the address the computers
    // already use.
    const auto port = world.service().port();
    world.service().stop();
    // Released only after the stop. If the answer went out while the service was still up, the
    // batch would finish as an ordinary push and nothing would be interrupted.
    world.service().releaseAnswers(route);
    world.service().start(port);
    // Joined before the next pass, so two passes never work on A's store at once.
    passing.join();
    // Whether the interrupted pass failed or saw its batch through, the next one completes the push.
    world.pass(a);
    // Counts the service's records, not the second pass's pushed value, which depends on how much
    // of the interrupted pass got through. Exactly 150 also shows that a batch sent twice makes no
    // duplicates.
    EXPECT_EQ(world.service().syncRecords(*world.service().accountID(AccountSyncWorld::email)).size(), 150u);
    EXPECT_EQ(world.pass(b).pulled, 150);
    EXPECT_EQ(b.store->items().size(), 150u);
    EXPECT_EQ(world.pass(a).pushed, 0) << "nothing is left to send";
}

TEST_F(AccountSyncOverServiceTest, ARefusedPushOrARestartOfTheServiceLosesNothing) {
    for (int i = 0; i < 150; ++i) a.store->write("clip-" + std::to_string(i), accountSyncText("text " + std::to_string(i)));
    // One refusal only, so it meets the first push request of the pass, and any later request
    // would be answered normally.
    world.service().failNext("/functions/v1/sync/push", 1, 503, R"({"message":"busy"})", {{"Retry-After", "7"}});
    try {
        world.pass(a);
        // Reached only when nothing was thrown; without it, a pass that swallowed the 503 would
        // skip the checks in the catch block unnoticed.
        ADD_FAILURE() << "the pass did not fail";
    } catch (const SyncTransportError& error) {
        EXPECT_EQ(error.errorCase(), SyncTransportError::Case::unreachable);
        // The header's text "7" arrives as a number of seconds.
        EXPECT_EQ(error.retryAfter(), 7.0);
    }

    const auto port = world.service().port();
    world.service().stop();
    world.service().start(port);
    // All 150 are still to be sent: the refused batch was not marked as pushed, and the pass
    // stopped there instead of going on to the next batch, which would have left fewer for this
    // one.
    EXPECT_EQ(world.pass(a).pushed, 150);
    EXPECT_EQ(world.pass(b).pulled, 150);
    EXPECT_EQ(b.store->items().size(), 150u);
}

TEST_F(AccountSyncOverServiceTest, AnExpiredTokenIsRefreshedOnceAndThePassGoesOn) {
    a.store->write("clip", accountSyncText("words"));
    world.pass(a);
    // Moves the service's clock, so that tokens it issued earlier are past their lifetime when B
    // makes its requests.
    world.service().advanceClock(std::chrono::hours(2));
    b.store->write("other", accountSyncText("more words"));
    // One pass does both halves: it takes A's "clip" and sends B's "other". An authentication
    // error that reached the engine would throw here.
    const SyncOutcome outcome = world.pass(b);
    EXPECT_EQ(outcome.pulled, 1);
    EXPECT_EQ(outcome.pushed, 1);
}


// What the service answers, through the transport, as the engine sees it.
class AccountTransportOverServiceTest : public AccountSyncOverServiceTest {
protected:
    // These tests call the transport without the engine, so the ciphertext is only filler of the
    // wanted size. Id and size are the only parts that vary.
    SyncBlob blob(const std::string& id, std::size_t size) {
        SyncBlob made;
        made.id = id;
        made.ciphertext = Bytes(size, std::uint8_t{0x17});
        made.modifiedAt = Date::fromTimeIntervalSince1970(1'790'000'000);
        made.version = 1;
        made.deviceID = "device-A";
        return made;
    }

    // Runs the operation and answers the transport error it threw.
    template <typename Operation>
    std::optional<SyncTransportError> errorOf(Operation operation) {
        // Only a SyncTransportError is caught; another exception type passes through and fails the
        // test. An empty result means that the operation succeeded.
        try {
            operation();
        } catch (const SyncTransportError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(AccountTransportOverServiceTest, TheServicesRefusalsBecomeTheTransportsErrors) {
    using Case = SyncTransportError::Case;
    struct Row {
        const char* name;
        std::string route;
        // How many requests in a row fail. It is 2 where the transport tries again by itself,
        // after a token refresh or with a new storage URL: with 1, the second try would succeed
        // and there would be no error to check.
        int count;
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // "push", "large push", "listing", "hydrate", "delete"
        std::string operation;
        Case expected;
        // Compared in every row, so nullopt asserts that no delay is reported. In contrast,
        // limitBytes is compared only for the quota case, and detail only when it is not empty.
        std::optional<double> retryAfter;
        std::int64_t limitBytes;
        std::string detail;
    };
    const std::vector<Row> rows{
        {"a second 401 after the refresh", "/functions/v1/sync/push", 2, 401, R"({"error":"unauthorized"})", {},
         "push", Case::authenticationFailed, std::nullopt, 0, ""},
        {"429 with a Retry-After", "/functions/v1/sync/push", 1, 429, "{}", {{"Retry-After", "120"}}, "push",
         Case::unreachable, 120.0, 0, "HTTP 429"},
        {"the account's storage is full", "/functions/v1/sync/push", 1, 413,
         R"({"code":"storage_quota_exceeded","limitBytes":5000})", {}, "push", Case::accountStorageQuotaExceeded,
         std::nullopt, 5000, ""},
        {"an older client", "/functions/v1/sync/pull", 1, 426, R"({"error":"client_upgrade_required"})", {},
         "listing", Case::clientUpgradeRequired, std::nullopt, 0, ""},
        {"a refused deletion", "/functions/v1/sync/delete", 1, 400, R"({"message":"bad ids"})", {}, "delete",
         Case::rejected, std::nullopt, 0, "bad ids"},
        {"a failing hydrate", "/functions/v1/sync/hydrate", 1, 500, "{}", {}, "hydrate", Case::unreachable,
         std::nullopt, 0, "HTTP 500"},
        {"storage refusing a fresh URL too", "PUT /storage/v1/object", 2, 403, "{}", {}, "large push",
         Case::authenticationFailed, std::nullopt, 0, ""},
    };
    // Gives the delete and hydrate rows a record that exists on the service.
    syncWait(a.transport->push({blob("present", 16)}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has to use up its own failures. Several rows share the push route, and a
        // failure left over would answer the next row's request.
        world.service().failNext(row.route, row.count, row.status, row.body, row.headers);
        const auto error = errorOf([&] {
            if (row.operation == "push") syncWait(a.transport->push({blob("small", 16)}));
            // Has to be large: a 16-byte blob would not go to storage and so would never meet the
            // failing PUT.
            if (row.operation == "large push") syncWait(a.transport->push({blob("large", 300 * 1024)}));
            if (row.operation == "listing") syncWait(a.transport->pullPage());
            if (row.operation == "delete") syncWait(a.transport->deleteIDs({"present"}));
            // The listing before the hydrate is not set to fail, so the error that comes back is
            // the hydrate's own.
            if (row.operation == "hydrate") {
                syncWait(a.transport->pullPage());
                syncWait(a.transport->hydrate({"present"}));
            }
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), row.expected) << error->what();
        EXPECT_EQ(error->retryAfter(), row.retryAfter);
        if (row.expected == Case::accountStorageQuotaExceeded) {
            EXPECT_EQ(error->limitBytes(), row.limitBytes);
        }
        if (!row.detail.empty()) {
            EXPECT_EQ(error->detail(), row.detail);
        }
    }
}

TEST_F(AccountTransportOverServiceTest, TheServicesOwnQuotaAndHealthReachTheEngine) {
    // The limit is 102,400 bytes and the blob has 307,200, so here the service refuses by its own
    // accounting, without a scripted failure.
    world.service().setSyncStorageQuota(100 * 1024);
    const auto error = errorOf([&] { syncWait(a.transport->push({blob("large", 300 * 1024)})); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), SyncTransportError::Case::accountStorageQuotaExceeded);
    EXPECT_EQ(error->limitBytes(), 100 * 1024);

    const SyncTransportHealth healthy = syncWait(a.transport->ping());
    EXPECT_TRUE(healthy.isReachable);
    // Unlike the other operations, ping does not throw on a 503: it returns a health value with
    // isReachable false and the status in its detail.
    world.service().failNext("/functions/v1/health", 1, 503, "{}");
    const SyncTransportHealth down = syncWait(a.transport->ping());
    EXPECT_FALSE(down.isReachable);
    ASSERT_TRUE(down.detail);
    EXPECT_NE(down.detail->find("HTTP 503"), std::string::npos);
}

TEST_F(AccountSyncOverServiceTest, ADeletionWithoutAWitnessIsRefusedAndTheCopyGoesBack) {
    a.store->write("clip", accountSyncText("kept words"));
    world.pass(a);
    world.pass(b);
    // A client that holds a token but not the vault key deletes the record with no witness.
    VelmoraSyncTransport::Dependencies rogue = world.transportDependencies();
    rogue.witnessProvider = {};
    VelmoraSyncTransport stranger(std::move(rogue));
    syncWait(stranger.deleteIDs({"clip"}));
    // The service does record the deletion, which shows that the refusal below is B's decision and
    // not the service's.
    ASSERT_EQ(world.service().syncDeletions(*world.service().accountID(AccountSyncWorld::email)).size(), 1u);

    const SyncOutcome onB = world.pass(b);
    EXPECT_EQ(onB.refusedRemoteDeletions, 1);
    EXPECT_TRUE(b.store->item("clip"));
    EXPECT_EQ(onB.pushed, 1) << "the copy kept here goes back over the deletion";
    // Pushing the kept copy also clears the deletion record, so later passes do not meet it again.
    EXPECT_TRUE(world.service().syncDeletions(*world.service().accountID(AccountSyncWorld::email)).empty());
}

// The service lists a deleted id without its version. A deletion takes the copy it was made
// against and older ones; a copy changed after it (before the deletion was seen) is kept on
// both computers.
TEST_F(AccountSyncOverServiceTest, AnEditMadeAfterADeletionOutlivesItAndAnOlderOneDoesNot) {
    // With the first write as version 1 and the edit as version 2, the deletion is made against
    // version 1 in the first two orders, so the edit is newer and stays. In the third, A has
    // pulled version 2 before deleting, so the deletion covers the edit too.
    enum class Order { deletionFirst, editFirst, editBeforeTheDeletion };
    struct Case {
        const char* name;
        Order order;
        bool editSurvives;
    };
    const Case cases[] = {
        {"the deletion reaches the service, then the edit made after it", Order::deletionFirst, true},
        {"the edit made after the deletion reaches the service first", Order::editFirst, true},
        {"the edit reached A before A deleted it", Order::editBeforeTheDeletion, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, because a case leaves records or deletions behind; the
        // fixture's own computers are not used here.
        AccountSyncWorld here;
        AccountSyncComputer onA = here.computer("device-A");
        AccountSyncComputer onB = here.computer("device-B");
        onA.store->write("clip", accountSyncText("shared words"));
        here.pass(onA);
        here.pass(onB);
        ASSERT_TRUE(onB.store->item("clip"));

        switch (c.order) {
        case Order::deletionFirst:
            onA.store->userDelete("clip");
            EXPECT_EQ(here.pass(onA).deleted, 1);
            // B edits after A's deletion has reached the service but before B's next pass, so B
            // has not yet seen it.
            onB.store->write("clip", accountSyncText("edited words"));
            here.pass(onB);
            break;
        case Order::editFirst:
            onA.store->userDelete("clip");
            onB.store->write("clip", accountSyncText("edited words"));
            EXPECT_EQ(here.pass(onB).pushed, 1);
            // A's pending deletion is dropped, not sent: the service already holds an edit newer
            // than the copy A deleted.
            EXPECT_EQ(here.pass(onA).deleted, 0);
            break;
        case Order::editBeforeTheDeletion:
            onB.store->write("clip", accountSyncText("edited words"));
            here.pass(onB);
            EXPECT_EQ(here.pass(onA).pulled, 1);
            onA.store->userDelete("clip");
            EXPECT_EQ(here.pass(onA).deleted, 1);
            EXPECT_EQ(here.pass(onB).appliedRemoteDeletionIDs, std::vector<std::string>{"clip"});
            break;
        }
        // Two more rounds settle both computers.
        for (int round = 0; round < 2; ++round) {
            here.pass(onA);
            here.pass(onB);
        }
        const auto deletions = here.service().syncDeletions(*here.service().accountID(AccountSyncWorld::email));
        for (auto* computer : {&onA, &onB}) {
            SCOPED_TRACE(computer->deviceID);
            // Both computers must agree, including A, which deleted its copy and gets the edited
            // one back when the edit survives.
            ASSERT_EQ(computer->store->item("clip").has_value(), c.editSurvives);
            if (c.editSurvives) {
                EXPECT_EQ(computer->store->item("clip")->content, accountSyncText("edited words"));
            }
        }
        // A surviving edit leaves no deletion on the service; a deletion that won stays recorded
        // there.
        EXPECT_EQ(deletions.empty(), c.editSurvives);
    }
}

} // namespace
} // namespace velmora::testing
