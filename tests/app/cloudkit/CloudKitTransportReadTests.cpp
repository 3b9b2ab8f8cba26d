/*
 * Covers zone set-up, the closed gate, ping, hydration and full pulls of CloudKitSyncTransport
 * over the in-memory database. Records are stored by a push or planted with putRecord, some are
 * made unreadable, and the results are compared along with call counts and exact log lines. Set-up
 * state and hydration totals belong to one transport, so a test that checks them must use the same
 * transport throughout. Hydration reports unreadable records as item issues, while a pull leaves
 * them out silently.
 */
#include "CloudKitTestSupport.hpp"

#include "support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using testing::makeBlob;
using testing::TransportHarness;
using Op = InMemoryCloudKitDatabase::Operation;

bool readLogged(const testing::LogCapture& log, const std::string& line) {
    // Taken once, because both iterators given to find must belong to the same list.
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CloudKitZoneSetUp, TheZoneAndSubscriptionAreMadeOncePerProcess) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    syncWait(h.transport->pullPage());
    EXPECT_EQ(h.database->callCount(Op::modifyRecordZones), 1u);
    EXPECT_EQ(h.database->subscriptions(),
              (std::vector<CKDatabaseSubscription>{{"vx-cloudkit-sync-subscription", true}}));

    // A zone save refused as already there (11 or 14) still counts as done.
    for (int code : {11, 14}) {
        TransportHarness benign;
        benign.database->failNext(Op::modifyRecordZones, CKError(code, "exists"));
        benign.database->failNext(Op::saveSubscription, CKError(15, "exists"));
        syncWait(benign.transport->hydrate({"x"}));
        syncWait(benign.transport->hydrate({"x"}));
        EXPECT_EQ(benign.database->callCount(Op::modifyRecordZones), 1u);
    }

    // Any other failure is mapped and tried again next time.
    TransportHarness failing;
    // The failure applies to one call only. Set-up counts as done only once it succeeds, so the
    // second deleteIDs tries the zone again and gets through, which makes two calls.
    failing.database->failNext(Op::modifyRecordZones, CKError(9, "Not authenticated"));
    auto error = testing::transportErrorOf(failing.transport->deleteIDs({"a"}));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SyncTransportError::authenticationFailed());
    syncWait(failing.transport->deleteIDs({"a"}));
    EXPECT_EQ(failing.database->callCount(Op::modifyRecordZones), 2u);
}

TEST(CloudKitZoneSetUp, AClosedGateRefusesEveryOperationWithoutTouchingTheCloud) {
    TransportHarness h;
    *h.allowed = false;
    // Each task is run to its end here, in the order listed, before any result is checked.
    const std::vector<std::optional<SyncTransportError>> errors{
        testing::transportErrorOf(h.transport->push({makeBlob("a", 1)})),
        testing::transportErrorOf(h.transport->pull()), testing::transportErrorOf(h.transport->hydrate({"a"})),
        testing::transportErrorOf(h.transport->pullPage()), testing::transportErrorOf(h.transport->deleteIDs({"a"}))};
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, SyncTransportError::notConfigured());
    }
    // Ping does not throw like the others: it answers with an unreachable health and the reason.
    // Its second field is empty here, where it holds 0.0 whenever the account was asked.
    auto health = syncWait(h.transport->ping());
    EXPECT_EQ(health, (SyncTransportHealth{false, std::nullopt, std::string("cloud sync blocked by admin policy")}));
    // The gate is consulted before the account status, so a blocked transport does not even reach
    // the container.
    EXPECT_EQ(h.container->calls, 0);
    EXPECT_EQ(h.database->callCount(Op::modifyRecordZones), 0u);
}

TEST(CloudKitPing, ReportsTheAccountStatusAndTheHydrationCost) {
    struct PingCase {
        CKAccountStatus status;
        bool hydrated;
        SyncTransportHealth expected;
    };
    // Matches the three blobs hydrated below: 1000 + 1000 + 48 = 2048 bytes.
    const std::string cost = "hydrated 3 asset(s) / 2048 bytes since launch";
    const PingCase cases[] = {
        {CKAccountStatus::available, false, {true, 0.0, std::nullopt}},
        {CKAccountStatus::available, true, {true, 0.0, cost}},
        {CKAccountStatus::noAccount, false, {false, 0.0, std::string("iCloud account status: 3")}},
        {CKAccountStatus::restricted, true, {false, 0.0, "iCloud account status: 2; " + cost}},
    };
    for (const auto& c : cases) {
        TransportHarness h;
        auto transport = h.makeTransport(std::make_shared<testing::FixedStatusContainer>(c.status));
        if (c.hydrated) {
            // Must run on this transport and not on the harness's own, since the totals that ping
            // reports are kept per transport.
            syncWait(transport->push({makeBlob("a", 1000), makeBlob("b", 1000), makeBlob("c", 48)}));
            EXPECT_EQ(syncWait(transport->hydrate({"a", "b", "c"})).size(), 3u);
        }
        EXPECT_EQ(syncWait(transport->ping()), c.expected);
    }
    // The unavailable container of a desktop without a cloud account.
    TransportHarness none;
    auto transport = none.makeTransport(std::make_shared<UnavailableCloudKitContainer>());
    EXPECT_FALSE(syncWait(transport->ping()).isReachable);
}

TEST(CloudKitHydration, FetchesInBatchesOfEightAndReportsWhatCannotBeRead) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    std::vector<SyncBlob> blobs;
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        blobs.push_back(makeBlob("h-" + std::to_string(10 + i), 100));
        ids.push_back("h-" + std::to_string(10 + i));
    }
    blobs.push_back(makeBlob("empty", 0));
    // Above the inline limit, so this body comes back through an asset file while the others are
    // read from the record itself.
    blobs.push_back(makeBlob("large", 1000000));
    syncWait(h.transport->push(blobs));
    CKRecord noDevice = h.remoteRecord("nodev", 1, 1, "D");
    // The ciphertext is still there, but a record without its device field cannot be turned into a
    // blob, and the issue gives the same text as for a lost body.
    noDevice.remove("dev");
    h.database->putRecord(noDevice);
    h.database->failReads("h-12", CKError(4, "The network connection was lost."));
    ids.insert(ids.end(), {"empty", "large", "nodev", "never-there"});

    const auto before = h.database->callCount(Op::record);
    std::vector<SyncBlob> got = syncWait(h.transport->hydrate(ids));
    // One fetch for each of the 24 ids: the one that fails is not tried again.
    EXPECT_EQ(h.database->callCount(Op::record) - before, ids.size());
    EXPECT_EQ(got.size(), 21u); // 20 + empty + large - h-12 - nodev - never-there
    auto large = std::find_if(got.begin(), got.end(), [](const SyncBlob& b) { return b.id == "large"; });
    ASSERT_NE(large, got.end());
    EXPECT_EQ(large->ciphertext, blobs.back().ciphertext);
    auto issues = syncWait(h.transport->itemIssues());
    // "never-there" is missing from the result but is not an issue: a record that does not exist
    // is normal, one that exists and cannot be read is reported.
    EXPECT_EQ(issues,
              (std::vector<SyncItemIssue>{
                  {"h-12", SyncItemIssue::Reason::remoteUnreadable("The network connection was lost.")},
                  {"nodev", SyncItemIssue::Reason::remoteUnreadable("the record's ciphertext could not be read")}}));
    // 19 readable bodies of 100 bytes, the empty one and the large one give 1900 + 0 + 1000000 =
    // 1001900 bytes in 21 assets.
    EXPECT_TRUE(readLogged(log, "sync hydrated 21 of 24 requested asset(s), 1001900 bytes this pass; 21 assets / "
                                "1001900 bytes since launch"));

    // Nothing asked, nothing fetched, nothing counted.
    const auto calls = h.database->callCount(Op::record);
    const auto lines = log.lines().size();
    EXPECT_TRUE(syncWait(h.transport->hydrate({})).empty());
    EXPECT_EQ(h.database->callCount(Op::record), calls);
    EXPECT_EQ(log.lines().size(), lines);
}

TEST(CloudKitHydration, AnEmptyBodyCountsAsAnAssetOfNoBytes) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    syncWait(h.transport->push({makeBlob("empty", 0)}));
    EXPECT_EQ(syncWait(h.transport->hydrate({"empty"})).size(), 1u);
    EXPECT_TRUE(readLogged(log, "sync hydrated 1 of 1 requested asset(s), 0 bytes this pass; 1 assets / 0 bytes "
                                "since launch"));
    // The count decides whether ping shows the cost, not the bytes, so one empty asset is enough.
    EXPECT_EQ(syncWait(h.transport->ping()).detail, "hydrated 1 asset(s) / 0 bytes since launch");
}

TEST(CloudKitPull, ReadsEveryRecordInPagesAndLeavesOutWhatCannotBeRead) {
    TransportHarness h;
    std::vector<SyncBlob> blobs;
    for (int i = 0; i < 250; ++i) blobs.push_back(makeBlob("p-" + std::to_string(100 + i), 8));
    syncWait(h.transport->push(blobs));
    h.database->failReads("p-101", CKError(4, "Network"));
    CKRecord noDevice = h.remoteRecord("nodev", 1, 1, "D");
    noDevice.remove("dev");
    h.database->putRecord(noDevice);
    const auto before = h.database->callCount(Op::queryRecords);
    std::vector<SyncBlob> pulled = syncWait(h.transport->pull());
    // 251 records are stored; "p-101" and "nodev" cannot be read, which leaves 249.
    EXPECT_EQ(pulled.size(), 249u);
    // Three queries for 251 records show that the cursor is followed until no page is left.
    EXPECT_EQ(h.database->callCount(Op::queryRecords) - before, 3u);
    // Unlike hydration, a pull records no issue for what it leaves out, so a caller cannot learn
    // of the gap from this list.
    EXPECT_TRUE(syncWait(h.transport->itemIssues()).empty());

    // A record type the server does not know yet reads as nothing.
    TransportHarness fresh;
    EXPECT_TRUE(syncWait(fresh.transport->pull()).empty());

    // A later page failing fails the pull.
    h.database->failNext(Op::queryRecords, CKError(6, "Service unavailable"), 1);
    auto error = testing::transportErrorOf(h.transport->pull());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SyncTransportError::unreachable("CKError.6"));
}

TEST(CloudKitTransport, DeletionRelaysDoNothing) {
    TransportHarness h;
    SyncBlobMetadata row;
    row.id = "a";
    syncWait(h.transport->acknowledgeRemoteDeletions({row}));
    syncWait(h.transport->relayRemoteDeletions({row}));
    // No limit is given to callers, as deleteIDs splits long lists into batches itself.
    EXPECT_EQ(h.transport->maxDeleteBatchSize(), std::nullopt);
    EXPECT_EQ(h.transport->kind(), SyncTransportKind::cloudKit);
    // The zone was not set up either, so these two calls end before any work on the database.
    EXPECT_EQ(h.database->callCount(Op::modifyRecordZones), 0u);
}

} // namespace
} // namespace velmora
