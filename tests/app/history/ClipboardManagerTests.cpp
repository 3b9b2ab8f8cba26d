#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/HistoryNotices.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/Uuid.hpp"
#include "tests/app/history/ManagerFixture.hpp"

namespace velmora {
namespace {

using testing::clip;
using testing::idsOf;
using Ids = std::vector<std::string>;

class ClipboardManagerTest : public testing::ManagerFixture {
protected:
    std::vector<RecentlyDeletedRow> binOnDisk() {
        return RecentlyDeletedFile::decode(Files::readFile(folder / "recently-deleted.json", 1 << 20),
                                           [this](const EncryptedData& e) { return encryption.decrypt(e); });
    }
    const VelmoraItem& item(const std::string& id) {
        return *std::find_if(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                             [&id](const VelmoraItem& i) { return i.id == id; });
    }
    // The waits told with each flood held back, in order.
    const std::vector<double>& copiesHeldBack = copyOutcomes.heldBack;
};

TEST_F(ClipboardManagerTest, EvictedClipsGoToRecentlyDeletedWithTheirPayloads) {
    ASSERT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);
    settings->set("maxHistoryItems", 2);
    for (int i = 0; i < 2; ++i) manager->insertIntoHistory(capture("C" + std::to_string(i), 10 + i));
    VelmoraItem withSource = capture("C2", 12);
    auto result = manager->insertIntoHistory(withSource);
    EXPECT_EQ(idsOf(result.evicted), (Ids{"C0"}));
    EXPECT_EQ(result.keptInRecentlyDeleted, (std::unordered_set<std::string>{"C0"}));
    parts->removal().removeEvictedItemData(result);
    runAll();

    auto bin = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(bin[0].originalID, "C0");
    EXPECT_EQ(bin[0].reason, RecentlyDeletedRow::Reason::itemLimit);
    EXPECT_TRUE(Uuid::parse(bin[0].metadata.id.str()));
    EXPECT_EQ(bin[0].metadata.id, Text::uppercased(bin[0].metadata.id.str()));
    EXPECT_EQ(binOnDisk(), bin);
    // The payload moved to the row's id and was not erased by the eviction.
    EXPECT_FALSE(hasPayload("C0"));
    EXPECT_TRUE(hasPayload(bin[0].metadata.id));
    // The evicted row left the store.
    auto stored = storedIDs();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "C0"), 0);
}

// A snippet (or any insert) that pushes a clip into Recently Deleted must leave
// the kept payload alone, whatever order the erase and the move run in.
TEST_F(ClipboardManagerTest, LaterInsertNeverErasesAKeptPayload) {
    settings->set("maxHistoryItems", 1);
    manager->insertIntoHistory(capture("Old", 10));
    runAll();
    VelmoraItem snippet = testing::snippet("Snippet", 20);
    VelmoraItem newer = capture("New", 30);
    auto result = manager->insertIntoHistory(newer);
    ASSERT_EQ(idsOf(result.evicted), (Ids{"Old"}));
    parts->removal().removeEvictedItemData(result);
    // Run the main thread and the erasures first, the history write queue last.
    main.runUntilIdle();
    background.runUntilIdle();
    main.runUntilIdle();
    manager->insertIntoHistory(snippet);
    runAll();
    auto bin = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_TRUE(hasPayload(bin[0].metadata.id));
    EXPECT_EQ(std::count(companions.events.begin(), companions.events.end(), "metadata Old"), 1);
}

TEST_F(ClipboardManagerTest, FailedKeepErasesButNeverALivePayload) {
    manager->insertIntoHistory(capture("Live", 10));
    storePayload("Gone");
    runAll();
    auto failingRename = [](const std::string&, const std::string&) -> bool { throw std::runtime_error("EIO"); };
    auto kept =
        parts->removal().keepInRecentlyDeleted({testing::rowOf(clip("Live", 10)), testing::rowOf(clip("Gone", 5))},
                                               RecentlyDeletedRow::Reason::deleted, Date(100), failingRename);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(parts->recentlyDeletedBin().rows.get().size(), 2u);
    runAll();
    // The keep failed: the rows left the bin, the file holds none of them, and
    // the payloads were erased except the one whose clip is in the history.
    EXPECT_TRUE(parts->recentlyDeletedBin().rows.get().empty());
    EXPECT_TRUE(binOnDisk().empty());
    EXPECT_TRUE(hasPayload("Live"));
    EXPECT_FALSE(hasPayload("Gone"));
}

TEST_F(ClipboardManagerTest, ClipsWithoutPayloadOrAnUnreadBinAreNotKept) {
    // No payload: not kept, the caller erases.
    EXPECT_TRUE(
        parts->removal()
            .keepInRecentlyDeleted({testing::rowOf(clip("NoFile", 1))}, RecentlyDeletedRow::Reason::deleted, Date(1))
            .empty());
    // A bin file from another run that was not read is left alone.
    Files::atomicWrite(folder / "recently-deleted.json", std::string("not ours"));
    build(false);
    EXPECT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::leftUnread);
    storePayload("X");
    EXPECT_TRUE(parts->removal()
                    .keepInRecentlyDeleted({testing::rowOf(clip("X", 1))}, RecentlyDeletedRow::Reason::deleted, Date(1))
                    .empty());
    runAll();
    EXPECT_EQ(Files::readFile(folder / "recently-deleted.json", 100), Bytes({'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));
}

TEST_F(ClipboardManagerTest, ItemLimitNoticeIsShownOnceUntilAcknowledged) {
    settings->set("maxHistoryItems", 1);
    manager->insertIntoHistory(capture("A", 10));
    EXPECT_FALSE(manager->historyLimitNotice.get());
    manager->insertIntoHistory(capture("B", 20));
    auto notice = manager->historyLimitNotice.get();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, ClipboardHistoryPolicy::HistoryLimitNotice::itemLimitReached(1, true));
    manager->insertIntoHistory(capture("C", 30));
    EXPECT_EQ(manager->historyLimitNotice.get(), notice);
    manager->acknowledgeHistoryLimitNotice();
    EXPECT_FALSE(manager->historyLimitNotice.get());
    manager->insertIntoHistory(capture("D", 40));
    EXPECT_FALSE(manager->historyLimitNotice.get());
}

TEST_F(ClipboardManagerTest, DeleteKeepsTheClipAndRecordsItForSync) {
    VelmoraItem a = capture("A", 10);
    a.syncRevision = 7;
    manager->insertIntoHistory(a);
    manager->insertIntoHistory(capture("B", 20));
    runAll();
    ledgers.propagates = true;
    EXPECT_EQ(await(parts->removal().deleteClip(a)), HistoryClipDeletion::Result::deleted);
    EXPECT_EQ(idsOf(manager->clipboardItems()), (Ids{"B"}));
    EXPECT_EQ(ledgers.tombstones, (Ids{"A"}));
    EXPECT_EQ(ledgers.deletions, (std::vector<std::pair<std::string, std::int64_t>>{{"A", 7}}));
    EXPECT_EQ(historyChangeReasons(), (Ids{"userDelete"}));
    auto bin = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_TRUE(hasPayload(bin[0].metadata.id));
    EXPECT_EQ(storedIDs(), (Ids{"B"}));

    // Without propagation no tombstone; a clip without revision counts as 1.
    ledgers.propagates = false;
    EXPECT_EQ(await(parts->removal().deleteClip(item("B"))), HistoryClipDeletion::Result::deleted);
    EXPECT_EQ(ledgers.tombstones.size(), 1u);
    EXPECT_EQ(ledgers.deletions.back(), (std::pair<std::string, std::int64_t>{"B", 1}));
}

TEST_F(ClipboardManagerTest, DeleteWithoutRecentlyDeletedErasesPayloadAndThumbnail) {
    build(true); // history not loaded: the bin keeps nothing
    storePayload("T");
    storePayload("T#thumb");
    EXPECT_EQ(await(parts->removal().deleteClip(clip("T", 1))), HistoryClipDeletion::Result::deleted);
    EXPECT_FALSE(hasPayload("T"));
    EXPECT_FALSE(hasPayload("T#thumb"));
    EXPECT_EQ(companions.events, (Ids{"cancel T", "stack T", "hover T", "metadata T"}));
    EXPECT_EQ(search.removed, (Ids{"T"}));
}

// A person deleting clips one after another with the key is never refused; a
// script hammering deletes is, and each refusal is told, the clip kept.
TEST_F(ClipboardManagerTest, ThirtyDeletionsInARowAllSucceedAndAScriptsHammeringIsRefusedVisibly) {
    for (int i = 0; i < 70; ++i) manager->insertIntoHistory(capture("D" + std::to_string(i), i + 1));
    runAll();
    for (int i = 0; i < 30; ++i) {
        clock.advance(std::chrono::milliseconds(150));
        ASSERT_EQ(await(parts->removal().deleteClip(item("D" + std::to_string(i)))),
                  HistoryClipDeletion::Result::deleted)
            << "deletion " << i + 1;
    }
    EXPECT_EQ(manager->clipboardItems().size(), 40u);
    EXPECT_TRUE(notifications(CopyOutcomes::clipboardOperationRefused).empty());

    std::size_t refused = 0;
    for (int i = 30; i < 70; ++i) {
        if (await(parts->removal().deleteClip(item("D" + std::to_string(i)))) ==
            HistoryClipDeletion::Result::refusedByRateLimit) {
            ++refused;
        }
    }
    EXPECT_GE(refused, 10u) << "forty deletions at one instant";
    EXPECT_EQ(manager->clipboardItems().size(), refused) << "a refused delete keeps its clip";
    EXPECT_EQ(notifications(CopyOutcomes::clipboardOperationRefused).size(), refused);
}

// Copies a second apart, for minutes, are all kept.
TEST_F(ClipboardManagerTest, CopiesAtAPersonsPaceAreAllKept) {
    struct Case {
        const char* name;
        int count;
        std::chrono::milliseconds interval;
    };
    const Case cases[] = {
        {"100 copies a second apart", 100, std::chrono::milliseconds(1000)},
        {"31 copies 1.15 s apart", 31, std::chrono::milliseconds(1150)},
        {"300 copies half a second apart", 300, std::chrono::milliseconds(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(false);
        for (int i = 0; i < c.count; ++i) {
            clock.advance(c.interval);
            ASSERT_TRUE(parts->copyOutcomes().admitCopy()) << "copy " << i + 1;
            manager->insertIntoHistory(clip(c.name + std::to_string(i), 1000 + i));
        }
        runAll();
        EXPECT_EQ(manager->clipboardItems().size(), static_cast<std::size_t>(c.count));
        EXPECT_FALSE(parts->copyOutcomes().unseenCopyFailure.get());
        EXPECT_TRUE(copiesHeldBack.empty());
    }
}

// A program changing the clipboard 1,000 times in two seconds: a burst gets in,
// the rest is refused as the copies' failure, the user's clips stay, and the user
// is told once; a later flood is told again.
TEST_F(ClipboardManagerTest, AFloodIsHeldBackWithTheUsersClipsKeptAndToldOnce) {
    settings->set("maxHistoryItems", 60);
    Ids users;
    for (int i = 0; i < 40; ++i) {
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(parts->copyOutcomes().admitCopy());
        users.push_back("user" + std::to_string(i));
        manager->insertIntoHistory(clip(users.back(), 1000 + i));
    }
    int admitted = 0;
    for (int i = 0; i < 1000; ++i) {
        clock.advance(std::chrono::milliseconds(2));
        if (!parts->copyOutcomes().admitCopy()) continue;
        ++admitted;
        EXPECT_TRUE(manager->insertIntoHistory(clip("flood" + std::to_string(i), 2000 + i)).evicted.empty());
    }
    runAll();
    EXPECT_GT(admitted, 0);
    EXPECT_LE(admitted, 10);
    Ids kept;
    for (const VelmoraItem& held : manager->clipboardItems()) {
        if (held.id.starts_with("user")) kept.push_back(held.id);
    }
    std::sort(kept.begin(), kept.end());
    std::sort(users.begin(), users.end());
    EXPECT_EQ(kept, users);
    EXPECT_EQ(parts->copyOutcomes().lastCopyOutcome.get()->outcome, CopyOutcome::failed(CopyFailure::rateLimited));
    EXPECT_EQ(parts->copyOutcomes().unseenCopyFailure.get(), CopyFailure::rateLimited);
    ASSERT_EQ(copiesHeldBack.size(), 1u) << "told once for the whole flood";
    EXPECT_GT(copiesHeldBack.front(), 0);
    EXPECT_TRUE(copyOutcomes.notSaved.empty()) << "a flood has its own notice";
    EXPECT_EQ(parts->copyOutcomes().copyFailureInEffect(), CopyFailure::rateLimited) << "held back for a while yet";

    // The flood is over: the person's next copy is kept, and a new flood is told again.
    clock.advance(std::chrono::seconds(90));
    EXPECT_EQ(parts->copyOutcomes().copyFailureInEffect(), std::nullopt) << "the back-off has ended";
    EXPECT_TRUE(parts->copyOutcomes().admitCopy());
    for (int i = 0; i < 100; ++i) (void)parts->copyOutcomes().admitCopy();
    EXPECT_EQ(copiesHeldBack.size(), 2u);
}

TEST_F(ClipboardManagerTest, CaptureOutcomeFollowsTheSave) {
    EXPECT_EQ(await(manager->finalizeClipboardItemProcessing(capture("A", 10))),
              ClipboardManager::HistoryWriteOutcome::written);
    EXPECT_EQ(parts->copyOutcomes().lastCopyOutcome.get()->outcome, CopyOutcome::saved(false));
    EXPECT_EQ(manager->lastCopiedItemID(), "A");
    failWrites = true;
    EXPECT_EQ(await(manager->finalizeClipboardItemProcessing(capture("B", 20))),
              ClipboardManager::HistoryWriteOutcome::notWritten);
    EXPECT_EQ(parts->copyOutcomes().lastCopyOutcome.get()->outcome,
              CopyOutcome::failed(CopyFailure::historyWriteFailed));
    EXPECT_EQ(search.indexed, (Ids{"A", "B"}));
}

TEST_F(ClipboardManagerTest, IgnoreRulesRecordTheirSkip) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::optional<CopySkipRule> rule;
    };
    for (const auto& c : std::vector<Case>{{"short", "ab", CopySkipRule::shortSelection},
                                           {"blank", " \n ", CopySkipRule::whitespaceOnly},
                                           {"kept", "abc", std::nullopt},
                                           {"image", std::nullopt, std::nullopt}}) {
        ClipboardData data;
        data.text = c.text;
        EXPECT_EQ(manager->shouldIgnoreClipboardData(data), c.rule.has_value()) << c.name;
        if (c.rule) {
            EXPECT_EQ(parts->copyOutcomes().lastCopyOutcome.get()->outcome, CopyOutcome::skipped(*c.rule)) << c.name;
        }
    }
    settings->set("ignoreRapidChanges", true);
    manager->insertIntoHistory(clip("Recent", Date::fromTimePoint(clock.wallNow()).timeIntervalSinceReferenceDate()));
    ClipboardData data;
    data.text = "long enough";
    EXPECT_TRUE(manager->shouldIgnoreClipboardData(data));
    EXPECT_EQ(parts->copyOutcomes().lastCopyOutcome.get()->outcome, CopyOutcome::skipped(CopySkipRule::rapidCopy));
}

// A change of the list reaches every hearer of the manager's road within the changer's call, in the
// order they connected, with its reason; a hearer whose token went hears no more.
TEST_F(ClipboardManagerTest, EachChangeReachesEveryHearerAtOnceWithItsReason) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    std::vector<std::string> heard;
    HistoryChangeCallback first([&heard](const HistoryChange& change) {
        heard.push_back("first " + std::string(historyChangeReasonName(change.reason)));
    });
    HistoryChangeCallback second([&heard](const HistoryChange& change) {
        heard.push_back("second " + std::string(historyChangeReasonName(change.reason)));
    });
    ObservationToken firstConnection = manager->historyChanges().connect(first);
    ObservationToken secondConnection = manager->historyChanges().connect(second);

    manager->togglePin(clip("A", 10));
    EXPECT_EQ(heard, (Ids{"first pinToggle", "second pinToggle"})) << "told before the toggle returned";
    manager->promoteExistingItem("A");
    EXPECT_EQ(heard, (Ids{"first pinToggle", "second pinToggle", "first promote", "second promote"}));

    firstConnection.cancel();
    heard.clear();
    manager->togglePin(clip("A", 10));
    EXPECT_EQ(heard, (Ids{"second pinToggle"}));
}

TEST_F(ClipboardManagerTest, PinningAndPromoting) {
    manager->insertIntoHistory(capture("A", 10));
    manager->insertIntoHistory(capture("B", 20));
    manager->togglePin(clip("A", 10));
    EXPECT_EQ(idsOf(manager->clipboardItems()), (Ids{"A", "B"}));
    EXPECT_EQ(item("A").syncRevision, 2);
    manager->togglePin(clip("A", 10));
    EXPECT_FALSE(item("A").pinnedAt);
    EXPECT_EQ(item("A").syncRevision, 3);
    EXPECT_EQ(companions.pinsCreated, 1);
    manager->togglePin(clip("Missing", 1));
    EXPECT_EQ(historyChangeReasons(), (Ids{"pinToggle", "pinToggle"}));

    // Restoring the same state and time changes nothing.
    manager->restorePin("A", false, std::nullopt);
    EXPECT_EQ(historyChangeReasons().size(), 2u);

    // A re-copy of a loaded clip brings it to the top.
    manager->promoteExistingItem("A");
    EXPECT_EQ(idsOf(manager->clipboardItems()), (Ids{"A", "B"}));
    EXPECT_EQ(item("A").accessCount, 1);
    // A re-copy of an unloaded row promotes the row; the loaded list stays.
    auto row = testing::rowOf(clip("U", 5));
    row.syncRevision = 1'000'000'000;
    manager->setUnloadedHistoryRows({row});
    manager->promoteExistingItem("U");
    EXPECT_EQ(manager->unloadedHistoryRows()[0].accessCount, 1);
    EXPECT_EQ(manager->unloadedHistoryRows()[0].syncRevision, 1'000'000'001);
    EXPECT_EQ(manager->lastCopiedItemID(), "U");
    manager->promoteExistingItem("Nowhere");
    EXPECT_EQ(manager->lastCopiedItemID(), "U");
    EXPECT_EQ(historyChangeReasons().back(), "promote");
    runAll();
    EXPECT_EQ(storedRow("U").accessCount, 1);
}

TEST_F(ClipboardManagerTest, DuplicatesAreFoundWhereverTheClipIs) {
    VelmoraItem a = capture("A", 10);
    manager->insertIntoHistory(a);
    runAll();
    auto row = testing::rowOf(clip("U", 5));
    row.checksum = "unloaded-sum";
    manager->setUnloadedHistoryRows({row});
    ClipboardData data;
    EXPECT_EQ(manager->duplicateItemID(data, a.checksum), "A");
    EXPECT_EQ(manager->duplicateItemID(data, std::string("unloaded-sum")), "U");
    EXPECT_FALSE(manager->duplicateItemID(data, std::string("other")));
    // A clip only in the store's header table.
    manager->adoptLoadedItems({});
    EXPECT_EQ(manager->duplicateItemID(data, a.checksum), "A");

    // A clip whose payload file a restore found gone is no clip to promote: it would paste nothing.
    EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(clip("U", 5))));
    ASSERT_TRUE(manager->history().lacksContent("U"));
    EXPECT_FALSE(manager->duplicateItemID(data, std::string("unloaded-sum")));
}

TEST_F(ClipboardManagerTest, SnippetCountAndSyncRevision) {
    manager->setUnloadedHistoryRows({testing::rowOf(testing::snippet("S2", 5))});
    EXPECT_EQ(manager->snippetCount.get(), 1);
    manager->insertIntoHistory(testing::snippet("S1", 10));
    runAll(); // both land in the header table; the loaded one counts once
    EXPECT_EQ(parts->storeWriter().headerTable().authoredCount(), 2u);
    EXPECT_EQ(manager->snippetCount.get(), 2);
    // Locked by the vault: the count falls back to loaded clips and unloaded rows.
    main.post([this] { center.post(HistoryNotices::vaultDidLock); });
    runAll();
    EXPECT_EQ(manager->snippetCount.get(), 2);

    VelmoraItem capped = clip("Cap", 20);
    capped.syncRevision = 1'000'000'000;
    manager->insertIntoHistory(capped);
    const auto before = manager->clipboardItemsRevision.get();
    manager->bumpSyncRevision(-1);
    manager->bumpSyncRevision(static_cast<std::int64_t>(manager->clipboardItems().size()));
    EXPECT_EQ(manager->clipboardItemsRevision.get(), before);
    manager->bumpSyncRevision(0);
    EXPECT_EQ(manager->clipboardItems()[0].syncRevision, 1'000'000'000);
    EXPECT_TRUE(manager->clipboardItems()[0].contentModifiedAt);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// The storage count is kept up to date with every change instead of walking the
// history each time; it must always agree with the policy's count from scratch.
TEST_F(ClipboardManagerTest, KeptStorageCountAgreesWithARecount) {
    settings->set("maxHistoryItems", 4);
    auto check = [this](const char* step) {
        EXPECT_EQ(manager->countableStorageBytes(), manager->countableStorageBytesRecounted()) << step;
    };
    for (int i = 0; i < 6; ++i) manager->insertIntoHistory(capture("C" + std::to_string(i), 10 + i));
    check("inserts with evictions");
    manager->togglePin(clip("C5", 15));
    check("pin");
    manager->insertIntoHistory(testing::snippet("S", 30));
    auto overlapping = testing::rowOf(clip("C4", 14, 50));
    auto unloadedOnly = testing::rowOf(clip("U", 1, 70));
    auto pinnedRow = testing::rowOf(testing::pinnedClip("P", 1, 1));
    manager->setUnloadedHistoryRows({overlapping, unloadedOnly, unloadedOnly, pinnedRow});
    check("unloaded rows, one also loaded");
    await(parts->removal().deleteClip(clip("C4", 14)));
    check("delete of the overlapping clip");
    manager->togglePin(clip("C5", 15));
    manager->promoteExistingItem("C3");
    check("unpin and promote");
    runAll();
    check("after the writes landed");
    manager->adoptLoadedItems({clip("X", 1, 5), testing::pinnedClip("Y", 2, 2)});
    check("a new load");
    EXPECT_TRUE(manager->holdsCapturedItem("X"));
    EXPECT_FALSE(manager->holdsCapturedItem("C3"));
    // A durable row before a countable row of the same id: the countable one
    // counts, and counts once against the loaded clip of that id.
    manager->setUnloadedHistoryRows({testing::rowOf(testing::pinnedClip("X", 1, 1)),
                                     testing::rowOf(clip("X", 1, 40)), testing::rowOf(clip("X", 1, 90)),
                                     testing::rowOf(testing::pinnedClip("Z", 1, 1)), unloadedOnly});
    check("durable and countable rows of one id");
    EXPECT_TRUE(parts->storeWriter().holdsHistoryRowInMemory("Z"));
    manager->adoptLoadedItems({clip("Y", 2, 2)});
    check("the loaded clip of that id gone");
}

} // namespace
} // namespace velmora
