/*
 * Drives the push and delete paths of CloudKitSyncTransport against an in-memory database and
 * checks what is stored, how saves are batched and how failures surface. Each test builds its own
 * harness, queues refusals on the database where it needs them, runs the task to its end with
 * syncWait, then reads back records, call counts and scratch directories. Failures come out in two
 * ways. A whole request that is refused, and that halving cannot cure, is thrown as a
 * SyncTransportError; a single refused record is kept in itemIssues while the push returns
 * normally.
 */
#include "CloudKitTestSupport.hpp"

#include "support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

using testing::makeBlob;
using testing::TransportHarness;
using Op = InMemoryCloudKitDatabase::Operation;

TEST(CloudKitRecordFormat, CiphertextGoesInlineUpToTheLimitAndAsAPrivateAssetAbove) {
    struct SizeCase {
        std::size_t size;
        bool inlined;
    };
    // The inline limit is 921600 bytes, inclusive: a body of exactly that size is stored under
    // "ct", and one byte more moves it to an asset under "cta". The empty body must stay inline
    // too, so that a stored record has a body key even when there is nothing in it.
    const SizeCase cases[] = {{0, true}, {921600, true}, {921601, false}, {3 * 1048576, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TransportHarness h;
        SyncBlob blob = makeBlob("item", c.size, 7);
        // These three fields are filled so that the key check below can prove they stay behind.
        // Left at their defaults, a push that leaked them into the record might go unnoticed.
        blob.isDeleted = true;
        blob.deletionWitness = Bytes(32, 1);
        blob.keyWraps = std::map<std::string, Bytes>{{"peer", Bytes{9}}};
        syncWait(h.transport->push({blob}));

        auto stored = h.database->storedRecord(h.id("item"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->recordType(), CloudKitSyncTransport::defaultRecordType);
        // Exactly the header and one body key: no deletion flag, witness or key wraps.
        std::set<std::string> keys;
        // The keys are gathered into a set and compared whole, so an extra field fails the test
        // just as a missing one does.
        for (const auto& [key, value] : stored->fields()) keys.insert(key);
        EXPECT_EQ(keys, (std::set<std::string>{"mod", "ver", "dev", c.inlined ? "ct" : "cta"}));
        EXPECT_EQ(*stored->valueAs<Date>("mod"), blob.modifiedAt);
        EXPECT_EQ(*stored->valueAs<std::int64_t>("ver"), 7);
        EXPECT_EQ(*stored->valueAs<std::string>("dev"), "DEVICE-A");

        // Read back whole, the record gives the same blob without the local-only parts.
        auto read = CloudKitSyncTransport::blob(*stored);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->ciphertext, blob.ciphertext);
        EXPECT_FALSE(read->isDeleted);
        EXPECT_FALSE(read->deletionWitness);
        EXPECT_FALSE(read->keyWraps);

        // The push stages in a private scope of its own and removes it when done.
        ASSERT_EQ(h.scopes->made.size(), 1u);
        EXPECT_EQ(h.scopes->made[0].filename().string().rfind("cloudkit-asset-", 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(h.scopes->made[0]));
    }
}

// Forwards to the in-memory database and notes the asset files each save carries.
class AssetWatchingDatabase final : public CloudKitDatabaseProtocol {
public:
    explicit AssetWatchingDatabase(std::shared_ptr<InMemoryCloudKitDatabase> inner) : inner_(std::move(inner)) {}

    struct Seen {
        std::filesystem::path path;
        unsigned mode;
    };
    // One entry for each asset in each save, in the order sent. A record that is sent again is
    // noted again, so this can hold more entries than there are blobs.
    std::vector<Seen> seen;

    Task<void> modifyRecordZones(std::vector<CKRecordZone> saving, std::vector<CKRecordZoneID> deleting) override {
        return inner_->modifyRecordZones(std::move(saving), std::move(deleting));
    }
    Task<CKModifyRecordsResult> batchSaveRecords(std::vector<CKRecord> saving, std::vector<CKRecordID> deleting,
                                                 CKSavePolicy policy) override {
        // The files must be looked at here, before the records are moved on to the inner database,
        // because the push removes its scratch directory when it is done and the mode could no
        // longer be read afterwards.
        for (const auto& record : saving) {
            if (const auto* asset = record.valueAs<CKAsset>("cta")) {
                // Zeroed first, so that a failed stat leaves mode 0 and the test's 0600 check
                // fails instead of reading leftover memory.
                struct stat info {};
                ::stat(asset->fileURL->c_str(), &info);
                seen.push_back({*asset->fileURL, static_cast<unsigned>(info.st_mode & 0777)});
            }
        }
        return inner_->batchSaveRecords(std::move(saving), std::move(deleting), policy);
    }
    Task<CKDatabaseSubscription> save(CKDatabaseSubscription subscription) override {
        return inner_->save(std::move(subscription));
    }
    Task<CKRecord> record(CKRecordID recordID) override { return inner_->record(std::move(recordID)); }
    Task<CKQueryPage> queryRecords(CKQuery query, CKRecordZoneID zoneID, std::optional<std::vector<std::string>> keys,
                                   int limit) override {
        return inner_->queryRecords(std::move(query), std::move(zoneID), std::move(keys), limit);
    }
    Task<CKQueryPage> queryRecords(CKQueryCursor cursor, std::optional<std::vector<std::string>> keys,
                                   int limit) override {
        return inner_->queryRecords(std::move(cursor), std::move(keys), limit);
    }
    Task<CKZoneChangesPage> fetchRecordZoneChanges(CKRecordZoneID zoneID, std::optional<CKServerChangeToken> since,
                                                   std::optional<std::vector<std::string>> keys,
                                                   std::optional<int> limit) override {
        return inner_->fetchRecordZoneChanges(std::move(zoneID), std::move(since), std::move(keys), limit);
    }
    Task<CKRecordResults> fetchRecords(std::vector<CKRecordID> ids,
                                       std::optional<std::vector<std::string>> keys) override {
        return inner_->fetchRecords(std::move(ids), std::move(keys));
    }

private:
    std::shared_ptr<InMemoryCloudKitDatabase> inner_;
};

TEST(CloudKitRecordFormat, TwoBlobsOfOneIdMakeOneRecordFromTwoFreshOwnerOnlyFiles) {
    TransportHarness h;
    auto watching = std::make_shared<AssetWatchingDatabase>(h.database);
    auto gate = h.allowed;
    auto scopes = h.scopes;
    // Built by hand because the harness's makeTransport is tied to its own database, and here the
    // watcher has to sit in between. The gate, replica store and scopes are still the harness's,
    // so its records and directories can be checked as usual.
    CloudKitSyncTransport transport(
        watching, h.container, CloudKitSyncTransport::defaultZoneName, CloudKitSyncTransport::defaultRecordType,
        h.replicas, [gate]() -> Task<bool> { co_return *gate; }, [] { return Date(1.0); }, {},
        [scopes](const std::string& purpose) { return scopes->make(purpose); });
    // Both sizes lie above the 921600 byte inline limit, so both bodies need a file. If the file
    // name came from the blob's id, the second body would overwrite the first.
    syncWait(transport.push({makeBlob("same", 921601, 1), makeBlob("same", 921602, 2)}));

    // Both files were named "vx-sync-<UUID>.blob", differently, and were 0600.
    ASSERT_GE(watching->seen.size(), 2u);
    EXPECT_NE(watching->seen[0].path, watching->seen[1].path);
    for (const auto& file : watching->seen) {
        const std::string name = file.path.filename().string();
        EXPECT_EQ(name.rfind("vx-sync-", 0), 0u) << name;
        // A UUID in text form has 36 characters, so the full name is 8 + 36 + 5 = 49 characters
        // long.
        EXPECT_EQ(name.size(), std::string("vx-sync-").size() + 36 + std::string(".blob").size()) << name;
        EXPECT_EQ(file.mode, 0600u) << name;
        // Going up two levels from the file must reach the scratch root: the file lies directly in
        // its scope, and the scope directly in the root. The comparison works on the path text
        // alone, so it holds after the files are gone.
        EXPECT_EQ(file.path.parent_path().parent_path(), h.scopes->root);
    }
    // Both address the one record of the id.
    EXPECT_EQ(h.database->recordCount(CloudKitSyncTransport::defaultZoneName), 1u);
    EXPECT_TRUE(h.database->storedRecord(h.id("same")));
    EXPECT_TRUE(syncWait(transport.itemIssues()).empty());
}

TEST(CloudKitPush, ConflictCopiesTheLocalStateOverTheServerCopyAndClearsTheOtherBodyKey) {
    TransportHarness h;
    syncWait(h.transport->pullPage()); // makes the zone
    CKRecord server(CloudKitSyncTransport::defaultRecordType, h.id("a"));
    server.set("mod", Date(1.0));
    server.set("ver", std::int64_t{9});
    server.set("dev", std::string("OTHER"));
    // The server copy has its body under the asset key, while the 10 byte push goes inline.
    // Without clearing "cta", the merged record would carry two bodies.
    server.set("cta", CKAsset{});
    server.set("note", std::string("kept"));
    h.database->putRecord(server);

    syncWait(h.transport->push({makeBlob("a", 10, 3)}));

    auto stored = h.database->storedRecord(h.id("a"));
    ASSERT_TRUE(stored);
    // The local version 3 replaces the server's 9, so the push does not compare versions: the
    // state being pushed wins.
    EXPECT_EQ(*stored->valueAs<std::int64_t>("ver"), 3);
    EXPECT_EQ(*stored->valueAs<std::string>("dev"), "DEVICE-A");
    EXPECT_EQ(stored->valueAs<Bytes>("ct")->size(), 10u);
    EXPECT_EQ(stored->value("cta"), nullptr);
    // A field the transport does not write survives, which shows that the retry starts from the
    // server's record and does not replace it with a new one.
    EXPECT_EQ(*stored->valueAs<std::string>("note"), "kept");
    // Two saves of one record: the first meets the conflict, the second sends the merged copy.
    EXPECT_EQ(h.database->saveBatchSizes(), (std::vector<std::size_t>{1, 1}));
}

TEST(CloudKitPush, SavesInBatchesOf350) {
    struct BatchCase {
        std::size_t blobs;
        std::vector<std::size_t> batches;
    };
    // 351 is the smallest count that spills into a second batch, and 700 fills two exactly, which
    // would reveal an empty third batch.
    for (const auto& c : {BatchCase{351, {350, 1}}, BatchCase{700, {350, 350}}, BatchCase{3, {3}}}) {
        SCOPED_TRACE(c.blobs);
        TransportHarness h;
        std::vector<SyncBlob> blobs;
        for (std::size_t i = 0; i < c.blobs; ++i) blobs.push_back(makeBlob("id-" + std::to_string(i), 4));
        syncWait(h.transport->push(blobs));
        EXPECT_EQ(h.database->saveBatchSizes(), c.batches);
        EXPECT_EQ(h.database->recordCount(CloudKitSyncTransport::defaultZoneName), c.blobs);
    }
}

TEST(CloudKitPush, ABatchTooLargeAsAWholeIsHalvedWithoutSpendingTheSplitBudget) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    // The transport's own batches hold 350 records, so the first request is refused whole and one
    // halving gives two that just fit.
    h.database->setMaxRecordsPerRequest(175);
    std::vector<SyncBlob> blobs;
    for (int i = 0; i < 350; ++i) blobs.push_back(makeBlob("id-" + std::to_string(i), 4));
    syncWait(h.transport->push(blobs));
    // The refused request of 350 is not listed: a request turned away as a whole leaves no entry
    // here, unlike one whose records are refused singly.
    EXPECT_EQ(h.database->saveBatchSizes(), (std::vector<std::size_t>{175, 175}));
    EXPECT_EQ(h.database->recordCount(CloudKitSyncTransport::defaultZoneName), 350u);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CloudKit rejected a batch of 350 as too large; splitting into 175 + 175"),
              lines.end());

    // A single record refused whole for size cannot be split: the push fails.
    TransportHarness single;
    syncWait(single.transport->pullPage());
    // This refuses the request itself, where failSave would refuse one record within it. The first
    // is thrown to the caller, the second becomes an item issue.
    single.database->failNext(Op::batchSaveRecords, CKError(27, "Limit exceeded"));
    auto error = testing::transportErrorOf(single.transport->push({makeBlob("one", 4)}));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SyncTransportError::unreachable("CloudKit request too large; retry in smaller batches"));
}

TEST(CloudKitPush, RecordsRefusedForSizeAreRetriedAloneThenBecomeIssuesWhenTheBudgetIsSpent) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    // Each failSave call queues one refusal for that id, so the next save of the same record goes
    // through. Code 15 with this text is handled as a size refusal, just like code 27.
    h.database->failSave("a", CKError(27, "Limit exceeded"));
    h.database->failSave("b", CKError(15, "Database commit size exceeds limit"));
    syncWait(h.transport->push({makeBlob("a", 4), makeBlob("b", 4)}));
    // One split of the two, then each saved alone.
    EXPECT_EQ(h.database->saveBatchSizes(), (std::vector<std::size_t>{2, 1, 1}));
    EXPECT_EQ(h.database->recordCount(CloudKitSyncTransport::defaultZoneName), 2u);
    EXPECT_TRUE(syncWait(h.transport->itemIssues()).empty());

    // A one-record batch refused for size is an issue at once.
    TransportHarness alone;
    syncWait(alone.transport->pullPage());
    alone.database->failSave("a", CKError(27, "Limit exceeded"));
    // With nothing left to split, the record is not sent again. The push still returns normally,
    // and the reason carries the error's own text.
    syncWait(alone.transport->push({makeBlob("a", 4)}));
    auto issues = syncWait(alone.transport->itemIssues());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0], (SyncItemIssue{"a", SyncItemIssue::Reason::pushFailed("Limit exceeded")}));

    // After 32 splits in one push, size refusals become issues.
    TransportHarness budget;
    syncWait(budget.transport->pullPage());
    std::vector<SyncBlob> blobs;
    // Separating 66 records by halving would take 65 splits, well over the 32 allowed, so the
    // budget runs out with records still grouped.
    for (int i = 0; i < 66; ++i) {
        const std::string id = "s-" + std::to_string(100 + i);
        blobs.push_back(makeBlob(id, 4));
    }
    // Queues 40 refusals for each record. With 32 splits a record is sent at most 33 times, so the
    // queue cannot run dry and let a save through.
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 66; ++i) budget.database->failSave("s-" + std::to_string(100 + i), CKError(27, "too big"));
    }
    syncWait(budget.transport->push(blobs));
    auto spent = syncWait(budget.transport->itemIssues());
    EXPECT_EQ(spent.size(), 66u);
    for (const auto& issue : spent) EXPECT_EQ(issue.reason, SyncItemIssue::Reason::pushFailed("too big"));
}

TEST(CloudKitPush, PerRecordFailuresBecomeIssuesAndTheNextNonEmptyPushForgetsThem) {
    testing::LogCapture log("CloudKitSyncTransport");
    TransportHarness h;
    syncWait(h.transport->pullPage());
    // Code 25 is logged as terminal and code 23 as non-terminal, yet both end up as issues. The
    // difference shows in the log line only, and "ok" from the same batch is saved without an
    // issue.
    h.database->failSave("bad", CKError(25, "Quota exceeded"));
    h.database->failSave("busy", CKError(23, "Zone busy"));
    syncWait(h.transport->push({makeBlob("bad", 4), makeBlob("ok", 4), makeBlob("busy", 4)}));
    auto issues = syncWait(h.transport->itemIssues());
    EXPECT_EQ(issues, (std::vector<SyncItemIssue>{{"bad", SyncItemIssue::Reason::pushFailed("Quota exceeded")},
                                                  {"busy", SyncItemIssue::Reason::pushFailed("Zone busy")}}));
    const auto lines = log.lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Terminal CloudKit error on record bad: Quota exceeded [CKError 25]"),
        lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Non-terminal CloudKit error on record busy: Zone busy [CKError 23]"),
        lines.end());

    // An empty push changes nothing and touches nothing.
    const auto calls = h.database->callCount(Op::batchSaveRecords);
    syncWait(h.transport->push({}));
    EXPECT_EQ(syncWait(h.transport->itemIssues()).size(), 2u);
    EXPECT_EQ(h.database->callCount(Op::batchSaveRecords), calls);
    // Only "ok" is pushed, yet the issues of "bad" and "busy" go as well: a non-empty push drops
    // the old list whole, whichever ids it carries.
    syncWait(h.transport->push({makeBlob("ok", 4, 2)}));
    EXPECT_TRUE(syncWait(h.transport->itemIssues()).empty());
}

TEST(CloudKitPush, AWholeBatchFailureIsMappedAndLeavesEarlierBatchesSaved) {
    TransportHarness h;
    std::vector<SyncBlob> blobs;
    for (int i = 0; i < 351; ++i) blobs.push_back(makeBlob("id-" + std::to_string(i), 4));
    // The last argument is the number of calls to let through first. The 351 blobs make batches of
    // 350 and 1, so the second one fails.
    h.database->failNext(Op::batchSaveRecords, CKError(9, "Not authenticated"), 1);
    auto error = testing::transportErrorOf(h.transport->push(blobs));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SyncTransportError::authenticationFailed());
    // The first batch stays saved: a push is not undone when a later batch fails, so a caller that
    // gets an error must allow for part of its blobs being stored.
    EXPECT_EQ(h.database->recordCount(CloudKitSyncTransport::defaultZoneName), 350u);
    // The scope has to go on the error path too, or staged ciphertext would stay on disk.
    EXPECT_FALSE(std::filesystem::exists(h.scopes->made.back()));
}

TEST(CloudKitPush, AnItemOverTheAssetLimitFailsThePushBeforeAnythingIsSent) {
    TransportHarness h;
    syncWait(h.transport->pullPage());
    std::vector<SyncBlob> blobs{makeBlob("small", 4), makeBlob("huge", 0)};
    // One byte over the limit of 262144000, which is 250 x 1024 x 1024.
    blobs[1].ciphertext.assign(static_cast<std::size_t>(CloudKitSyncTransport::assetLimitBytes) + 1, 0);
    auto error = testing::transportErrorOf(h.transport->push(std::move(blobs)));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SyncTransportError::itemsTooLarge(1, 262144000));
    // "small" comes first and would fit, but is not sent either: sizes are checked across the
    // whole push before the first batch leaves.
    EXPECT_EQ(h.database->callCount(Op::batchSaveRecords), 0u);
    EXPECT_FALSE(std::filesystem::exists(h.scopes->made.back()));
}

TEST(CloudKitDelete, DeletesInBatchesAndTreatsMissingRecordsAsGone) {
    TransportHarness h;
    std::vector<SyncBlob> blobs;
    std::vector<std::string> ids;
    for (int i = 0; i < 360; ++i) {
        blobs.push_back(makeBlob("id-" + std::to_string(i), 4));
        ids.push_back("id-" + std::to_string(i));
    }
    syncWait(h.transport->push(blobs));
    // Makes 361 ids, one of them without a record. Its absence must neither fail the call nor keep
    // the others from being deleted.
    ids.push_back("never-existed");
    syncWait(h.transport->deleteIDs(ids));
    EXPECT_EQ(h.database->recordCount(CloudKitSyncTransport::defaultZoneName), 0u);

    // Deletions travel through the same database call as saves, so this counter shows that an
    // empty list sends nothing.
    const auto calls = h.database->callCount(Op::batchSaveRecords);
    syncWait(h.transport->deleteIDs({}));
    EXPECT_EQ(h.database->callCount(Op::batchSaveRecords), calls);
}

} // namespace
} // namespace velmora
