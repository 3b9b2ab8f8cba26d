#include "tests/app/history/ManagerFixture.hpp"

#include "app/history/HistoryNotices.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
namespace velmora {
namespace {

using testing::ManagerFixture;
using testing::clip;
using Ids = std::vector<std::string>;
using Outcome = ClipboardManager::HistoryWriteOutcome;

class HistoryWritePathTest : public ManagerFixture {};

TEST_F(HistoryWritePathTest, InterleavedWritesLandInRequestOrder) {
    // Requests made back to back, before any of them has run.
    manager->insertIntoHistory(capture("A", 10));
    manager->insertIntoHistory(capture("B", 20));
    manager->togglePin(testing::clip("B", 20));
    manager->insertIntoHistory(capture("C", 30));
    auto removal = spawn(main, parts->removal().deleteClip(testing::clip("A", 10)));
    manager->promoteExistingItem("C");
    runAll();

    // The first write cuts over, which queues every clip already held.
    EXPECT_EQ(writeLog, (Ids{"upsert A", "upsert A", "upsert B", "upsert B pinned", "upsert C", "upsert C",
                             "delete A"}));
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt)), Outcome::written);

    auto ids = storedIDs();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Ids{"B", "C"}));
    EXPECT_TRUE(storedRow("B").isPinned);
    EXPECT_EQ(storedRow("C").accessCount, 1);
    // The header table holds what landed, and the sync snapshot has nothing in flight.
    EXPECT_EQ(parts->storeWriter().headerTable().ids(), (Ids{"B", "C"}));
    auto snapshot = parts->storeWriter().writes().syncSnapshot();
    EXPECT_TRUE(snapshot.pendingUpserts.empty());
    EXPECT_TRUE(snapshot.pendingDeletes.empty());
    EXPECT_TRUE(snapshot.isCutOver);
}

TEST_F(HistoryWritePathTest, SnapshotShowsWritesInFlight) {
    manager->insertIntoHistory(capture("A", 10));
    main.runUntilIdle(); // the write waits for the store
    auto snapshot = parts->storeWriter().writes().syncSnapshot();
    ASSERT_EQ(snapshot.pendingUpserts.count("A"), 1u);
    parts->storeWriter().recordHistoryStoreDelete({"A"}, false);
    EXPECT_EQ(parts->storeWriter().writes().syncSnapshot().pendingUpserts.count("A"), 0u);
    EXPECT_EQ(parts->storeWriter().writes().syncSnapshot().pendingDeletes.count("A"), 1u);
    runAll();
    snapshot = parts->storeWriter().writes().syncSnapshot();
    EXPECT_TRUE(snapshot.pendingUpserts.empty());
    EXPECT_TRUE(snapshot.pendingDeletes.empty());
    EXPECT_TRUE(storedIDs().empty());
}

// Everything a durable save reported as written is in the database when it is
// read back from disk, even though later writes never ran.
TEST_F(HistoryWritePathTest, CrashBetweenQueueAndDiskKeepsWhatWasReportedLanded) {
    std::vector<std::string> landed;
    for (int i = 0; i < 5; ++i) {
        const std::string id = "L" + std::to_string(i);
        manager->insertIntoHistory(capture(id, 10 + i));
        if (await(parts->storeWriter().saveClipboardHistoryDurably(std::unordered_set<std::string>{id})) ==
            Outcome::written) {
            landed.push_back(id);
        }
    }
    ASSERT_EQ(landed.size(), 5u);
    // Later changes are queued, then the process "dies" before the store runs them.
    manager->insertIntoHistory(clip("Lost", 99));
    manager->togglePin(manager->clipboardItems().front());
    auto save = spawn(main, parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    main.runUntilIdle();
    writeQueue.runUntilIdle();
    EXPECT_FALSE(save.isDone());

    // A fresh connection sees the file as the disk holds it.
    const auto onDisk = storedIDs();
    for (const auto& id : landed) {
        EXPECT_NE(std::find(onDisk.begin(), onDisk.end(), id), onDisk.end()) << id;
        EXPECT_EQ(storedRow(id).id, id);
    }
}

TEST_F(HistoryWritePathTest, FailedWritesAreReportedAndRetried) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    failWrites = true;
    manager->insertIntoHistory(capture("B", 20));
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::unordered_set<std::string>{"B"})),
              Outcome::notWritten);
    EXPECT_TRUE(parts->storeWriter().writes().unsavedRowIDs().contains("B"));
    // A save covering only clips that landed still reports them saved.
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::unordered_set<std::string>{"A"})),
              Outcome::written);

    failWrites = false;
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt)), Outcome::written);
    EXPECT_TRUE(parts->storeWriter().writes().unsavedRowIDs().empty());
    auto ids = storedIDs();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "B"), ids.end());
}

// A copy whose row did not land is told as not saved, and its clip stays held: once a later copy's
// save writes that row too, the earlier copy no longer counts among the copies not saved.
TEST_F(HistoryWritePathTest, ACopyToldNotSavedThatALaterSaveWritesNoLongerCountsAsNotSaved) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    failWrites = true;
    EXPECT_EQ(await(manager->finalizeClipboardItemProcessing(capture("B", 20), {}, false)), Outcome::notWritten);
    failWrites = false;
    EXPECT_EQ(await(manager->finalizeClipboardItemProcessing(capture("C", 30), {}, false)), Outcome::written);
    auto ids = storedIDs();
    ASSERT_NE(std::find(ids.begin(), ids.end(), "B"), ids.end()) << "the held clip's row was written with C's";
    EXPECT_EQ(parts->copyOutcomes().earlierCopiesNotSaved(), std::nullopt);

    // One deleted before any save wrote its row was never saved: it stays counted.
    failWrites = true;
    EXPECT_EQ(await(manager->finalizeClipboardItemProcessing(capture("D", 40), {}, false)), Outcome::notWritten);
    EXPECT_EQ(await(parts->removal().deleteClip(testing::clip("D", 40))), HistoryClipDeletion::Result::deleted);
    failWrites = false;
    EXPECT_EQ(await(manager->finalizeClipboardItemProcessing(capture("F", 60), {}, false)), Outcome::written);
    EXPECT_EQ(parts->copyOutcomes().earlierCopiesNotSaved(), std::optional<std::int64_t>(1));
}

// A copy of a clip the history holds promotes that clip, and is told saved only once the promoted
// row is written: while writes fail it is told as not saved, as a new copy would be.
TEST_F(HistoryWritePathTest, ARecopyIsToldSavedOnlyOnceThePromotedRowIsWritten) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    const auto told = [this] { return parts->copyOutcomes().lastCopyOutcome.get()->outcome.description(); };
    failWrites = true;
    EXPECT_EQ(await(manager->promoteRecopiedItem("A")), Outcome::notWritten);
    EXPECT_EQ(told(), "failed(historyWriteFailed)");
    failWrites = false;
    EXPECT_EQ(await(manager->promoteRecopiedItem("A")), Outcome::written);
    EXPECT_EQ(told(), "saved(promoted: true)");
    EXPECT_EQ(storedRow("A").accessCount, 2);
}

TEST_F(HistoryWritePathTest, StoreThatCannotOpenSavesNothingAndSaysSo) {
    opener.refuseOpen = true;
    manager->insertIntoHistory(capture("A", 10));
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt)), Outcome::notWritten);
    EXPECT_TRUE(writeLog.empty());
}

TEST_F(HistoryWritePathTest, QuitWaitsForWritesAtMostThreeSeconds) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    int replies = 0;
    manager->insertIntoHistory(capture("B", 20));
    ASSERT_TRUE(parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3), [&] { ++replies; }));
    runAll();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(storedIDs().size(), 2u);
    main.advance(std::chrono::seconds(4));
    EXPECT_EQ(replies, 1);

    // A store that never answers: the quit goes ahead at three seconds.
    manager->insertIntoHistory(capture("C", 30));
    ASSERT_TRUE(parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3), [&] { ++replies; }));
    main.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(replies, 1);
    main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(replies, 2);
    runAll();
    EXPECT_EQ(replies, 2);
}

// A busy machine: the store ends a write now and then, each sooner than the quit's allowance,
// but all of them together take longer. The quit waits for every one; once the store ends
// nothing for the allowance, it goes ahead.
TEST_F(HistoryWritePathTest, QuitWaitsOnSlowWritesThatStillEndAndGoesAheadPastAStuckOne) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    const Ids queued{"B", "C", "D", "E", "F"};
    for (std::size_t n = 0; n < queued.size(); ++n) manager->insertIntoHistory(capture(queued[n], 20.0 + n));
    int replies = 0;
    int progressed = 0;
    ASSERT_TRUE(parts->storeWriter().holdQuitUntilHistoryWritesLand(
        std::chrono::seconds(3), [&] { ++replies; }, [&] { ++progressed; }));
    // One task of the store's queues a second (the database's, then the files'), until the quit is answered.
    std::chrono::seconds waited{0};
    while (replies == 0 && waited < std::chrono::seconds(120)) {
        main.advance(std::chrono::seconds(1));
        ++waited;
        if (!storeQueue.runOne()) writeQueue.runOne();
        main.runUntilIdle();
    }
    EXPECT_EQ(replies, 1);
    EXPECT_GT(waited, std::chrono::seconds(3)) << "the writes took longer than the allowance";
    EXPECT_GE(progressed, 1);
    auto ids = storedIDs();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Ids{"A", "B", "C", "D", "E", "F"}));

    // A store that answers nothing more: the quit goes ahead one allowance later.
    manager->insertIntoHistory(capture("G", 30));
    ASSERT_TRUE(parts->storeWriter().holdQuitUntilHistoryWritesLand(
        std::chrono::seconds(3), [&] { ++replies; }, [&] { ++progressed; }));
    const int progressedBefore = progressed;
    main.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(replies, 1);
    main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(progressed, progressedBefore);
    runAll();
    EXPECT_EQ(replies, 2);
}

TEST_F(HistoryWritePathTest, NothingToWaitForBeforeTheLoadOrTheCutOver) {
    EXPECT_FALSE(parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3), [] { FAIL(); }));
    build(true);
    EXPECT_FALSE(parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3), [] { FAIL(); }));
    // Before the launch load merges, saves are deferred and say so.
    manager->insertIntoHistory(clip("A", 1));
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt)), Outcome::deferredUntilLoaded);
}

TEST_F(HistoryWritePathTest, SavesThroughTheStoreAreCountedByKind) {
    using Counts = HistoryWriteCounts;
    // Before the launch load merges nothing goes through the store, and nothing is counted.
    build(true);
    manager->insertIntoHistory(clip("A", 1));
    parts->storeWriter().saveClipboardHistoryAsync();
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    EXPECT_EQ(parts->storeWriter().historyWriteCounts(), (Counts{0, 0, 0}));

    build(false);
    EXPECT_EQ(parts->storeWriter().historyWriteCounts(), (Counts{0, 0, 0}));
    manager->insertIntoHistory(capture("B", 2));
    parts->storeWriter().saveClipboardHistoryAsync();
    EXPECT_EQ(parts->storeWriter().historyWriteCounts(), (Counts{0, 1, 0}));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::unordered_set<std::string>{"B"}));
    EXPECT_EQ(parts->storeWriter().historyWriteCounts(), (Counts{0, 1, 2}));
}

TEST_F(HistoryWritePathTest, VaultLockEmptiesAndLocksTheHeaderTable) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    ASSERT_EQ(parts->storeWriter().headerTable().count(), 1u);

    manager->insertIntoHistory(capture("B", 20));
    main.runUntilIdle(); // B's write is on its way
    main.post([this] { center.post(HistoryNotices::vaultDidLock); });
    main.runUntilIdle(); // posted on the main thread: applied before the post returns
    EXPECT_TRUE(parts->storeWriter().isHeaderTableLocked());
    EXPECT_EQ(parts->storeWriter().headerTable().count(), 0u);
    runAll();
    // B landed in the store but not in the table.
    EXPECT_EQ(storedIDs().size(), 2u);
    EXPECT_EQ(parts->storeWriter().headerTable().count(), 0u);
    EXPECT_EQ(parts->storeWriter().vaultLocksSeen(), 1);

    // A lock posted off the main thread is applied on it.
    std::thread([this] { center.post(HistoryNotices::vaultDidLock); }).join();
    EXPECT_EQ(parts->storeWriter().vaultLocksSeen(), 2);
    runAll();

    // The next write reopens the table; rows requested after the lock fill it.
    manager->insertIntoHistory(capture("C", 30));
    runAll();
    EXPECT_FALSE(parts->storeWriter().isHeaderTableLocked());
    EXPECT_EQ(parts->storeWriter().headerTable().ids(), (Ids{"C"}));
}

TEST_F(HistoryWritePathTest, TotalErasureWaitsForQueuedWritesThenRemovesTheFiles) {
    manager->insertIntoHistory(capture("A", 10));
    manager->insertIntoHistory(capture("B", 20));
    await(parts->storeWriter().removeHistoryStoreForTotalErasure());
    EXPECT_FALSE(std::filesystem::exists(folder / "history.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(folder / "history.sqlite-wal"));
    EXPECT_TRUE(parts->storeWriter().writes().unsavedRowIDs().empty());
    EXPECT_TRUE(parts->storeWriter().writes().undeletedRowIDs().empty());
    EXPECT_EQ(parts->storeWriter().headerTable().count(), 0u);
}

TEST_F(HistoryWritePathTest, ClearingTheHeaderTable) {
    manager->insertIntoHistory(capture("A", 10));
    manager->insertIntoHistory(capture("P", 20));
    manager->insertIntoHistory(capture("S", 30));
    manager->togglePin(*std::find_if(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                                     [](const VelmoraItem& i) { return i.id == "P"; }));
    VelmoraItem snippet = testing::snippet("N", 40);
    manager->insertIntoHistory(snippet);
    runAll();
    auto removed = parts->storeWriter().applyClearToHistoryHeaderTable(true, {"extra"});
    EXPECT_EQ(removed, (std::unordered_set<std::string>{"A", "S", "extra"}));
    auto rest = parts->storeWriter().headerTable().ids();
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (Ids{"N", "P"}));
    EXPECT_EQ(parts->storeWriter().applyClearToHistoryHeaderTable(false, {}),
              (std::unordered_set<std::string>{"N", "P"}));
    EXPECT_EQ(parts->storeWriter().headerTable().count(), 0u);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

TEST_F(HistoryWritePathTest, OverviewsCarryTheSecretFlagAndRevision) {
    VelmoraItem secret = capture("Secret", 10);
    secret.content = "key AKIA" + std::string("Q7W3ZK5M2N8P4R6T");
    secret.preview.text = "key";
    VelmoraItem plain = capture("Plain", 20);
    manager->insertIntoHistory(secret);
    manager->insertIntoHistory(plain);
    manager->promoteExistingItem("Plain"); // no new overview: the revision stays
    runAll();

    HistoryStore reader(folder / "history.sqlite", HistoryStore::defaultPragmas(), {}, &storeQueue);
    auto rows = await(reader.allClipRows());
    const HistoryStoreEnvelope::OpenFunction open = [this](std::span<const std::uint8_t> blob,
                                                           std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
    std::map<std::string, HistoryStoreOverview> overviews;
    for (const auto& row : rows) {
        ASSERT_TRUE(row.overview) << row.id;
        auto opened = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(row.meta, row.id,
                                                                               HistoryStoreEnvelope::metaLabel, open);
        overviews.emplace(row.id, HistoryStoreEnvelope::openOverview(*row.overview, row.id,
                                                                     opened.overviewRevision, open));
        // Inserted once by the cut-over and once by the insert: two overviews.
        if (row.id == "Secret") {
            EXPECT_EQ(opened.overviewRevision, 2);
        }
    }
    EXPECT_EQ(overviews.at("Secret").hasSensitiveData, std::optional<bool>(true));
    EXPECT_EQ(overviews.at("Plain").hasSensitiveData, std::nullopt);
    EXPECT_EQ(overviews.at("Plain").searchableText, plain.content);
    EXPECT_EQ(parts->storeWriter().headerTable().entry("Plain")->overviewRevision, 1);
    EXPECT_TRUE(parts->storeWriter().headerTable().entry("Plain")->hasOverview);
    await(reader.close());
}

} // namespace
} // namespace velmora
