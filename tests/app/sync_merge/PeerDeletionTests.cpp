/*
 * Feeds ids deleted on a peer into removeSyncedItems and checks what becomes of the clips: loaded
 * ones, unloaded rows, payloads, the recently deleted bin and the store's write log. A test builds
 * the history through the manager, takes baselines of the counters it compares, and then calls
 * removeSynced. Clips found here move to the bin marked as deleted on another device, while an id
 * held nowhere leaves only a store record.
 */
#include "tests/app/sync_merge/SyncMergeFixture.hpp"

#include <algorithm>
#include <map>

namespace velmora {
namespace {

using testing::SyncMergeFixture;
using Ids = std::vector<std::string>;

class PeerDeletionTest : public SyncMergeFixture {
protected:
    void SetUp() override {
        SyncMergeFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works against a
        // bin that is still loading.
        ASSERT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);
    }

    // The bin's rows by the id the clip had in the history.
    std::map<std::string, RecentlyDeletedRow> binByOriginalID() const {
        std::map<std::string, RecentlyDeletedRow> rows;
        // emplace keeps the first row for an id and drops a later one without a word, so tests
        // that must rule out duplicates count the bin's rows directly instead.
        for (const auto& row : parts->recentlyDeletedBin().rows.get()) rows.emplace(row.originalID, row);
        return rows;
    }

    std::size_t peerSyncChanges() const {
        const auto reasons = historyChangeReasons();
        return static_cast<std::size_t>(std::count(reasons.begin(), reasons.end(), "peerSync"));
    }

    void removeSynced(Ids ids) { await(parts->syncIngest().removeSyncedItems(std::move(ids))); }
};

TEST_F(PeerDeletionTest, RemovesLoadedAndUnloadedClipsAndKeepsThemInRecentlyDeleted) {
    VelmoraItem pinned = testing::pinnedClip("P", 10, 11);
    storeData("P", textData("pinned"));
    manager->insertIntoHistory(pinned);
    addCopied("E", "edited", record(2, "B", Date(15)));
    const VelmoraItem snippet = testing::snippet("N", 12);
    storeData("N", textData("snippet"));
    manager->insertIntoHistory(snippet);
    addCopied("K", "kept");
    storeData("U", textData("unloaded"));
    // U and V exist only as rows here, never as loaded clips. U is in the list of deletions and V
    // is not, so the two show that unloaded rows are picked by id.
    manager->setUnloadedHistoryRows({testing::rowOf(testing::clip("U", 5)), testing::rowOf(testing::clip("V", 4))});
    storeData("V", textData("stays"));
    runAll();
    ASSERT_EQ(manager->snippetCount.get(), 1);
    // Taken after the setup has run to its end, so the later comparison with changes + 1 counts
    // the removal alone.
    const std::size_t changes = peerSyncChanges();

    removeSynced({"P", "E", "U", "X", "E", "N"});

    EXPECT_EQ(testing::idsOf(manager->clipboardItems()), (Ids{"K"}));
    EXPECT_EQ(testing::idsOf(manager->unloadedHistoryRows()), (Ids{"V"}));
    EXPECT_EQ(manager->snippetCount.get(), 0);
    EXPECT_EQ(peerSyncChanges(), changes + 1);
    // Every id received reaches the store, held here or not.
    ASSERT_FALSE(writeLog.empty());
    // Six ids went in with E twice; the record names five, sorted and each once.
    EXPECT_EQ(writeLog.back(), "delete E N P U X");
    // The deletion came from sync: no tombstone or user deletion is recorded for it.
    EXPECT_TRUE(ledgers.tombstones.empty());
    EXPECT_TRUE(ledgers.deletions.empty());

    const auto bin = binByOriginalID();
    for (const std::string id : {"P", "E", "N", "U"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(bin.contains(id));
        EXPECT_EQ(bin.at(id).reason, RecentlyDeletedRow::Reason::otherDevice);
        // The payload went with the row into the bin.
        EXPECT_TRUE(hasPayload(bin.at(id).metadata.id));
        // This and the check above can both hold only if the bin row has an id of its own,
        // different from the one the clip had in the history.
        EXPECT_FALSE(hasPayload(id));
    }
    EXPECT_TRUE(bin.at("P").metadata.isPinned);
    ASSERT_TRUE(bin.at("E").metadata.edit.has_value());
    EXPECT_EQ(bin.at("E").metadata.edit->count, 2);
    EXPECT_FALSE(bin.contains("K"));
    EXPECT_FALSE(bin.contains("X"));
    EXPECT_TRUE(hasPayload("K"));
    EXPECT_TRUE(hasPayload("V"));
}

TEST_F(PeerDeletionTest, IdsHeldNowhereChangeNothingButTheStoreRecord) {
    addCopied("K", "kept");
    const std::size_t changes = peerSyncChanges();
    const std::size_t writes = writeLog.size();

    // An empty list must not even produce an empty delete record.
    removeSynced({});
    EXPECT_EQ(writeLog.size(), writes);

    removeSynced({"X", "Y"});
    EXPECT_EQ(testing::idsOf(manager->clipboardItems()), (Ids{"K"}));
    EXPECT_EQ(peerSyncChanges(), changes);
    EXPECT_TRUE(parts->recentlyDeletedBin().rows.get().empty());
    ASSERT_EQ(writeLog.size(), writes + 1);
    EXPECT_EQ(writeLog.back(), "delete X Y");

    // The same deletion again: only another store record.
    addCopied("D", "deleted twice");
    removeSynced({"D"});
    const auto binAfterFirst = parts->recentlyDeletedBin().rows.get();
    removeSynced({"D"});
    EXPECT_EQ(parts->recentlyDeletedBin().rows.get().size(), binAfterFirst.size());
    EXPECT_EQ(writeLog.back(), "delete D");
    // Counted from the baseline at the top: X and Y add nothing, the first deletion of D adds one,
    // and the second finds no clip and adds nothing.
    EXPECT_EQ(peerSyncChanges(), changes + 1);
}

TEST_F(PeerDeletionTest, AClipTheUserDeletedAlreadyStaysInRecentlyDeletedAsItWas) {
    const VelmoraItem item = addCopied("R", "deleted here first");
    (void)await(parts->removal().deleteClip(item));
    const auto binBefore = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(binBefore.size(), 1u);
    ASSERT_EQ(binBefore.front().reason, RecentlyDeletedRow::Reason::deleted);

    removeSynced({"R"});
    const auto binAfter = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(binAfter.size(), 1u);
    // The same row id shows that the user's row was left in place, not replaced by a new one with
    // the reason otherDevice.
    EXPECT_EQ(binAfter.front().metadata.id, binBefore.front().metadata.id);
    EXPECT_EQ(binAfter.front().reason, RecentlyDeletedRow::Reason::deleted);
    EXPECT_TRUE(hasPayload(binAfter.front().metadata.id));
}

// One id can be present as a loaded clip and as an unloaded row at once. Both must go, but the bin
// may gain only one row.
TEST_F(PeerDeletionTest, AClipHeldBothLoadedAndUnloadedIsKeptOnce) {
    const VelmoraItem item = addCopied("B", "both");
    manager->setUnloadedHistoryRows({testing::rowOf(item)});
    removeSynced({"B"});
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
    const auto bin = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(bin.front().originalID, "B");
    // The kept row's payload is there to restore.
    EXPECT_EQ(await(parts->removal().restoreFromRecentlyDeleted({bin.front().metadata.id})).restored, 1);
}

} // namespace
} // namespace velmora
