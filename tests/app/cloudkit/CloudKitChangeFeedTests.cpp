/*
 * Drives the change feed of CloudKitSyncTransport through pullPage, against an in-memory database,
 * a replica store and a clock that the test sets. Each pull loads the stored replica, applies what
 * the feed reports, retries queued records, saves the replica and returns its index as one page.
 * The tests open with a pull on an empty database, which sets up the zone and a first replica.
 * They then change records, queue failures or edit the stored replica, pull again, and check the
 * page, the replica, the drift reports, the read issues and the log.
 */
#include "CloudKitTestSupport.hpp"

#include "support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using testing::TransportHarness;
using Op = InMemoryCloudKitDatabase::Operation;

// One day in seconds, the unit that addingTimeInterval takes.
constexpr double feedDay = 86400;

// Keeps the order of the page, so a comparison also checks the sorting.
std::vector<std::string> idsOf(const SyncPullPage& page) {
    std::vector<std::string> ids;
    for (const auto& meta : page.metadata) ids.push_back(meta.id);
    return ids;
}

// Matches a whole log line, not a part of it, so a changed message fails the test.
bool logged(const testing::LogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns a copy of what the last pass stored. A test that edits it must save it again before the
// next pull can see the change.
CloudKitZoneReplica storedReplica(TransportHarness& h) {
    return h.replicas->replica(CloudKitSyncTransport::defaultZoneName);
}

TEST(CloudKitChangeFeed, FirstPassIsABaselineSortedByIdWithoutDrift) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    h.database->putRecord(h.remoteRecord("c", 3, 1, "D"));
    h.database->putRecord(h.remoteRecord("a", 1, 2, "D"));
    h.database->putRecord(h.remoteRecord("b", 2, 3, "E"));
    // Without a stored replica the next pull has no token and must read the whole zone.
    h.replicas->discardReplica(CloudKitSyncTransport::defaultZoneName);
    // Three records at two per page need a second request, so the pull has to follow the feed to
    // its end and sort across pages.
    h.database->setChangesPageSize(2); // the feed comes in pages

    SyncPullPage page = syncWait(h.transport->pullPage());
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"a", "b", "c"}));
    // Entry 1 is b, which was put with the numbers 2 and 3. The second number is the one that
    // comes back as the version.
    EXPECT_EQ(page.metadata[1].version, 3);
    EXPECT_EQ(page.metadata[1].deviceID, "E");
    EXPECT_FALSE(page.payloads);
    EXPECT_FALSE(page.tombstoneHorizon);
    EXPECT_TRUE(h.drifts->empty());
    auto replica = storedReplica(h);
    // A baseline is itself a full read, so it stamps the reconciliation time and starts the pass
    // count at 0.
    EXPECT_EQ(replica.lastReconciledAt, *h.now);
    EXPECT_EQ(replica.passesSinceReconcile, 0);
    EXPECT_TRUE(replica.token);
}

TEST(CloudKitChangeFeed, IncrementalPassesReadOnlyChangesAndCountTowardsReconciliation) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    h.database->putRecord(h.remoteRecord("a", 1, 1, "D"));
    syncWait(h.transport->pullPage());
    *h.now = h.now->addingTimeInterval(60);
    h.database->putRecord(h.remoteRecord("b", 2, 1, "D"));
    h.database->removeRecord(h.id("a"));
    // The page holds the index as it stands after the changes: a was removed and b was added, so
    // only b is left.
    SyncPullPage page = syncWait(h.transport->pullPage());
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"b"}));
    // The baseline does not count; the two pulls after it do.
    EXPECT_EQ(storedReplica(h).passesSinceReconcile, 2);
}

TEST(CloudKitChangeFeed, ReconciliationNeedsADayAndEightPasses) {
    struct ScheduleCase {
        double sinceReconcile;
        std::int64_t passes;
        bool reconciles;
    };
    // Both limits must be met: 50 passes one second short of a day are not enough, nor are 7
    // passes after a full day. A last reconciliation that lies in the future forces one at once,
    // since waiting for the clock to catch up could take very long.
    const ScheduleCase cases[] = {
        {feedDay - 1, 50, false}, {feedDay, 7, false}, {feedDay, 8, true}, {-1, 0, true}}; // a clock moved back
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sinceReconcile) + " s, " + std::to_string(c.passes) + " passes");
        TransportHarness h;
        syncWait(h.transport->pullPage());
        auto replica = storedReplica(h);
        // The minus sign puts the stamp in the past. For the -1 case it lands one second ahead of
        // the clock.
        replica.lastReconciledAt = h.now->addingTimeInterval(-c.sinceReconcile);
        replica.passesSinceReconcile = c.passes;
        h.replicas->save(replica, CloudKitSyncTransport::defaultZoneName);
        syncWait(h.transport->pullPage());
        // A reconciling pass sets the count back to 0, and an ordinary pass adds one to what was
        // stored.
        EXPECT_EQ(storedReplica(h).passesSinceReconcile, c.reconciles ? 0 : c.passes + 1);
        // A reconciliation files a report even though nothing differs here, so the number of
        // reports shows whether one ran.
        EXPECT_EQ(h.drifts->size(), c.reconciles ? 1u : 0u);
    }
}

TEST(CloudKitChangeFeed, ReconciliationReportsWhatTheReplicaMissed) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    syncWait(h.transport->pullPage());
    for (const char* id : {"keep", "gone", "e1", "e2", "e3"}) h.database->putRecord(h.remoteRecord(id, 1, 1, "D"));
    syncWait(h.transport->pullPage());

    // Another computer's changes that this replica never saw: the stored replica
    // keeps its old view while the zone moves on.
    const auto before = storedReplica(h);
    // No pull runs between these changes and the save below, so the stored index still shows the
    // zone as it was: two records unknown, one since deleted and three outdated.
    h.database->putRecord(h.remoteRecord("new1", 1, 1, "D"));
    h.database->putRecord(h.remoteRecord("new2", 1, 1, "D"));
    h.database->removeRecord(h.id("gone"));
    // Each of the three e records differs from its stored entry in one field only: the first
    // number, the version or the device. All three have to count as stale.
    h.database->putRecord(h.remoteRecord("e1", 2, 1, "D"));
    h.database->putRecord(h.remoteRecord("e2", 1, 2, "D"));
    h.database->putRecord(h.remoteRecord("e3", 1, 1, "OTHER"));
    auto due = before;
    // Exactly one day and eight passes, the smallest values that make a reconciliation due.
    due.lastReconciledAt = h.now->addingTimeInterval(-feedDay);
    due.passesSinceReconcile = 8;
    h.replicas->save(due, CloudKitSyncTransport::defaultZoneName);

    SyncPullPage page = syncWait(h.transport->pullPage());
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"e1", "e2", "e3", "keep", "new1", "new2"}));
    ASSERT_EQ(h.drifts->size(), 1u);
    // Missing are new1 and new2, phantom is gone, and stale are e1, e2 and e3, which gives 2, 1,
    // 3.
    EXPECT_EQ(h.drifts->back(), (CloudKitReplicaDrift{2, 1, 3}));
    EXPECT_TRUE(logged(log, "replica drift repaired: 2 missing, 1 phantom, 3 stale"));

    // Nothing changed since: a forced reconciliation finds no drift and still reports it.
    auto again = storedReplica(h);
    // Without a reconciliation time a full check is due at once, whatever the pass count. The
    // index stays in place, so there is something to compare with and a report is filed, unlike
    // after a discarded replica.
    again.lastReconciledAt.reset();
    h.replicas->save(again, CloudKitSyncTransport::defaultZoneName);
    syncWait(h.transport->pullPage());
    EXPECT_EQ(h.drifts->back(), (CloudKitReplicaDrift{0, 0, 0}));
    EXPECT_TRUE(logged(log, "replica reconciliation found no drift"));
}

TEST(CloudKitChangeFeed, AnExpiredTokenDiscardsTheReplicaAndRebuildsInTheSameCall) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    syncWait(h.transport->pullPage());
    h.database->putRecord(h.remoteRecord("a", 1, 1, "D"));
    h.database->putRecord(h.remoteRecord("b", 1, 1, "D"));
    syncWait(h.transport->pullPage());
    h.database->expireChangeTokens();
    // Removed after the token expired, so the feed cannot report the deletion to this replica.
    // Only a rebuild from nothing can drop a from the index.
    h.database->removeRecord(h.id("a"));

    SyncPullPage page = syncWait(h.transport->pullPage());
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(logged(log, "CloudKit change token expired for zone VelmoraSyncZone; discarding the replica and "
                            "re-fetching a full baseline"));
    EXPECT_TRUE(h.drifts->empty()); // a baseline reports no drift
    EXPECT_EQ(storedReplica(h).passesSinceReconcile, 0);

    // When the baseline fails too, the mapped error comes out and the next pass
    // starts from nothing.
    h.database->expireChangeTokens();
    // Queued failures are used up in order: the incremental fetch gets code 21, an expired token,
    // and the rebuild that follows in the same call gets the network error.
    h.database->failNext(Op::fetchRecordZoneChanges, CKError(21, "expired"));
    h.database->failNext(Op::fetchRecordZoneChanges, CKError(4, "Network failure"));
    auto error = testing::transportErrorOf(h.transport->pullPage());
    ASSERT_TRUE(error);
    // The caller sees the error of the failed rebuild, not the expired token that led to it.
    EXPECT_EQ(*error, SyncTransportError::unreachable("CKError.4"));
    // The old replica is already gone when the rebuild fails. This way no later pass can go on
    // with a dead token.
    EXPECT_EQ(storedReplica(h), CloudKitZoneReplica::empty());
    // Both queued failures are spent, so this pull builds the baseline that the last one could
    // not.
    EXPECT_EQ(idsOf(syncWait(h.transport->pullPage())), (std::vector<std::string>{"b"}));
}

TEST(CloudKitChangeFeed, ALostZoneIsRecreatedBeforeTheBaseline) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    syncWait(h.transport->pullPage());
    h.database->putRecord(h.remoteRecord("a", 1, 1, "D"));
    syncWait(h.transport->pullPage());
    // The records go with the zone, so the page below is empty although a had been synced.
    h.database->deleteZone(CloudKitSyncTransport::defaultZoneName);
    // Counted just before the pull, so the check for plus one shows that the zone was saved again
    // exactly once.
    const auto zoneSaves = h.database->callCount(Op::modifyRecordZones);

    SyncPullPage page = syncWait(h.transport->pullPage());
    EXPECT_TRUE(page.metadata.empty());
    EXPECT_TRUE(h.database->hasZone(CloudKitSyncTransport::defaultZoneName));
    EXPECT_EQ(h.database->callCount(Op::modifyRecordZones), zoneSaves + 1);
    EXPECT_TRUE(logged(log, "CloudKit zone VelmoraSyncZone not found during change fetch; recreating the zone, "
                            "discarding the replica and re-fetching a full baseline"));
    EXPECT_TRUE(storedReplica(h).index.empty());
}

TEST(CloudKitChangeFeed, ASchemaNotReadyFeedAnswersTheStoredIndexAndSavesNothing) {
    // Codes 11 and 12 are the unknown item and invalid arguments errors. On a feed fetch both are
    // taken to mean that the schema is not ready, so the pull succeeds with what it already had.
    for (int code : {11, 12}) {
        SCOPED_TRACE(code);
        TransportHarness h;
        syncWait(h.transport->pullPage());
        h.database->putRecord(h.remoteRecord("b", 1, 1, "D"));
        h.database->putRecord(h.remoteRecord("a", 1, 1, "D"));
        syncWait(h.transport->pullPage());
        const auto before = storedReplica(h);
        h.database->putRecord(h.remoteRecord("c", 1, 1, "D"));
        h.database->failNext(Op::fetchRecordZoneChanges, CKError(code, "schema"));
        EXPECT_EQ(idsOf(syncWait(h.transport->pullPage())), (std::vector<std::string>{"a", "b"}));
        // Nothing was saved, so the token has not moved past c and a later pass can still pick it
        // up.
        EXPECT_EQ(storedReplica(h), before);
    }
}

TEST(CloudKitChangeFeed, OtherFeedFailuresAreMappedAndKeepTheStoredReplica) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    const auto before = storedReplica(h);
    // Code 9 means not authenticated. Unlike the schema codes it reaches the caller, as answering
    // from the old index would hide that syncing has stopped.
    h.database->failNext(Op::fetchRecordZoneChanges, CKError(9, "Not authenticated"));
    auto error = testing::transportErrorOf(h.transport->pullPage());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SyncTransportError::authenticationFailed());
    EXPECT_EQ(storedReplica(h), before);
}

TEST(CloudKitChangeFeed, UnreadableRecordsBecomeIssuesOrWaitForARefetch) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    h.database->putRecord(h.remoteRecord("fine", 1, 1, "D"));
    h.database->putRecord(h.remoteRecord("flaky", 1, 1, "D"));
    h.database->putRecord(h.remoteRecord("bad", 1, 1, "D"));
    h.database->putRecord(h.remoteRecord("vanished", 1, 1, "D"));
    CKRecord noDevice = h.remoteRecord("nodev", 1, 1, "D");
    // The record itself can be read, but without this field no metadata can be built from it. A
    // refetch would bring the same record, so it becomes an issue and is not queued.
    noDevice.remove("dev");
    h.database->putRecord(noDevice);
    // The error code decides what happens to a record. A network error may pass, so flaky is
    // queued for a refetch; invalid arguments become an issue that carries the message; an unknown
    // item counts as gone and leaves neither an issue nor a queue entry.
    h.database->failReads("flaky", CKError(4, "Network failure"));
    h.database->failReads("bad", CKError(12, "Invalid arguments"));
    h.database->failReads("vanished", CKError(11, "Unknown item"));

    SyncPullPage page = syncWait(h.transport->pullPage());
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"fine"}));
    auto issues = syncWait(h.transport->itemIssues());
    // Sorted here so that the comparison does not depend on the order in which issues were
    // recorded.
    std::sort(issues.begin(), issues.end(), [](const auto& l, const auto& r) { return l.id < r.id; });
    EXPECT_EQ(issues, (std::vector<SyncItemIssue>{
                          {"bad", SyncItemIssue::Reason::remoteUnreadable("Invalid arguments")},
                          {"nodev", SyncItemIssue::Reason::remoteUnreadable("missing required metadata field")}}));
    EXPECT_EQ(storedReplica(h).pendingRefetch, (std::set<std::string>{"flaky"}));

    // The next pass forgets the old issues and drains the queue once the record reads.
    h.database->failReads("flaky", std::nullopt);
    page = syncWait(h.transport->pullPage());
    // The feed does not deliver flaky a second time because its token has moved on. It arrives
    // through the refetch queue.
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"fine", "flaky"}));
    // The record bad still cannot be read, but it has not changed and is not queued, so this pass
    // never meets it and has nothing to report.
    EXPECT_TRUE(syncWait(h.transport->itemIssues()).empty());
    EXPECT_TRUE(storedReplica(h).pendingRefetch.empty());
}

TEST(CloudKitChangeFeed, ThePendingQueueHoldsAtMost500Ids) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    syncWait(h.transport->pullPage());
    auto replica = storedReplica(h);
    // 499 ids leave room for exactly one more below the cap of 500.
    for (int i = 0; i < 499; ++i) replica.pendingRefetch.insert("p-" + std::to_string(1000 + i));
    h.replicas->save(replica, CloudKitSyncTransport::defaultZoneName);
    // The queued ids must fail with an error worth retrying. Otherwise this pull would empty the
    // queue and the cap would not be reached.
    for (int i = 0; i < 499; ++i) h.database->failReads("p-" + std::to_string(1000 + i), CKError(4, "Network"));
    for (const char* id : {"new-1", "new-2"}) {
        h.database->putRecord(h.remoteRecord(id, 1, 1, "D"));
        h.database->failReads(id, CKError(4, "Network"));
    }
    syncWait(h.transport->pullPage());
    EXPECT_EQ(storedReplica(h).pendingRefetch.size(), 500u);
    // The first new id takes place 500. The second finds the queue full and becomes an issue, so
    // it is reported and not silently lost.
    EXPECT_TRUE(storedReplica(h).pendingRefetch.contains("new-1"));
    auto issues = syncWait(h.transport->itemIssues());
    EXPECT_EQ(issues,
              (std::vector<SyncItemIssue>{{"new-2", SyncItemIssue::Reason::remoteUnreadable("retry queue full")}}));
    EXPECT_TRUE(logged(log, "pendingRefetch is at its cap; refusing another id"));
}

TEST(CloudKitChangeFeed, TheDrainFetchesInSortedBatchesAndKeepsWhatAFailedBatchLeft) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    auto replica = storedReplica(h);
    for (int i = 0; i < 700; ++i) {
        // Starting at 1000 keeps each number four digits long, so text order equals number order
        // and the batch borders can be predicted.
        const std::string id = "q-" + std::to_string(1000 + i);
        replica.pendingRefetch.insert(id);
        h.database->putRecord(h.remoteRecord(id, 1, 1, "D"));
    }
    // Clearing the token makes the next pull read the whole zone again, while the queue of 700 ids
    // stays.
    replica.token.reset();
    replica.lastReconciledAt = *h.now;
    h.replicas->save(replica, CloudKitSyncTransport::defaultZoneName);
    // The feed itself cannot read them; only the drain's fetch can.
    for (int i = 0; i < 700; ++i) h.database->failReads("q-" + std::to_string(1000 + i), CKError(4, "Network"));
    syncWait(h.transport->pullPage());
    for (int i = 0; i < 700; ++i) h.database->failReads("q-" + std::to_string(1000 + i), std::nullopt);

    replica = storedReplica(h);
    // The reads failed in the feed and again in the drain, so no id has left the queue.
    ASSERT_EQ(replica.pendingRefetch.size(), 700u);
    const auto fetchesBefore = h.database->callCount(Op::fetchRecords);
    // The last argument lets one call through before the failure, as the results show: the first
    // batch of 350 arrives and the second fails.
    h.database->failNext(Op::fetchRecords, CKError(4, "Network"), 1);
    SyncPullPage page = syncWait(h.transport->pullPage());
    // Two fetches for 700 ids, so each batch holds 350.
    EXPECT_EQ(h.database->callCount(Op::fetchRecords), fetchesBefore + 2);
    EXPECT_EQ(page.metadata.size(), 350u);
    EXPECT_EQ(page.metadata.front().id, "q-1000");
    // The first batch covers q-1000 to q-1349. Its records stay in the page although the next
    // batch failed, and the pull as a whole still succeeds.
    EXPECT_EQ(page.metadata.back().id, "q-1349");
    EXPECT_EQ(storedReplica(h).pendingRefetch.size(), 350u);
    // The failed batch keeps its 350 ids queued from q-1350 on, so a later pass can resume there
    // without fetching the first half again.
    EXPECT_EQ(*storedReplica(h).pendingRefetch.begin(), "q-1350");
}

TEST(CloudKitChangeFeed, PullPageForgetsReadIssuesEvenWhenTheZoneCannotBeEnsured) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    h.database->putRecord(h.remoteRecord("bad", 1, 1, "D"));
    h.database->failReads("bad", CKError(12, "Invalid arguments"));
    syncWait(h.transport->pullPage());
    // Makes sure there is an old issue to forget; with an empty list the last check would prove
    // nothing.
    ASSERT_EQ(syncWait(h.transport->itemIssues()).size(), 1u);
    *h.allowed = false;
    // With allowed set to false the pull ends before it reads any record.
    auto error = testing::transportErrorOf(h.transport->pullPage());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SyncTransportError::notConfigured());
    // The issues are dropped before the step that fails. If they were cleared later, the caller
    // would be shown problems from an earlier pass next to the new error.
    EXPECT_TRUE(syncWait(h.transport->itemIssues()).empty());
}

} // namespace
} // namespace velmora
