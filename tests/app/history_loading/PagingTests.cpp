#include "app/history/HistoryNotices.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"
#include "tests/support/LogCapture.hpp"

#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/runtime/CancellationSource.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class PagingTests : public LoadingFixture {
protected:
    static HistoryStorePaging::Entry entry(const std::string& id, bool pinned) {
        auto row = rowOf(clip(id, 1));
        row.isPinned = pinned;
        return HistoryStorePaging::Entry(0, row, 0, false);
    }

    static std::vector<HistoryStorePaging::Entry> table(int pinned, int unpinned) {
        std::vector<HistoryStorePaging::Entry> entries;
        for (int i = 0; i < pinned; ++i) entries.push_back(entry("p" + std::to_string(i), true));
        for (int i = 0; i < unpinned; ++i) entries.push_back(entry("u" + std::to_string(i), false));
        return entries;
    }

    // The key the index of these entries is cached under with the snapshot's clips loaded.
    static std::uint64_t keyOf(const HistoryStoreBrowser::Entries& entries,
                               const HistoryStorePaging::Snapshot& snapshot) {
        return HistoryStoreBrowser::storeKeywordIndexKey(entries, *snapshot.loadedByID);
    }
    // The same for the header table as it stands, with the clips loaded now.
    std::uint64_t keyOfTheTable() const {
        return keyOf(*parts->storePaging().sharedHeaderTableEntries(), parts->storePaging().storeSnapshot(false));
    }

    // Writes the clips' rows without overviews (as a header-only write would) and opens a new
    // manager over them, with the launch's loading collaborators; the launch has not run yet.
    void writeRowsWithoutOverviewsAndReopen(const std::vector<VelmoraItem>& items) {
        auto writer = make(false);
        std::vector<ClipboardHistoryMetadata> rows;
        for (const auto& item : items) rows.push_back(rowOf(item));
        writer->manager().setUnloadedHistoryRows(rows);
        for (const auto& item : items) writer->storeWriter().enqueueHistoryStoreUpsert(rowOf(item), std::nullopt, {});
        (void)await(writer->storeWriter().saveClipboardHistoryDurably(std::nullopt));
        writer.reset();
        runAll();
        HistoryComponents::LoadingCollaborators collaborators;
        collaborators.background = &background;
        collaborators.currentKeyMaterial = [this] { return keys.currentKeyMaterial(); };
        useHistory(make(true, {.loading = std::move(collaborators)}));
    }
};

TEST_F(PagingTests, UnfilteredPageKeepsRoomForUnpinnedClips) {
    struct Case {
        int pinned, unpinned;
        std::size_t maxVisible;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {12, 100, 10, {"p0", "u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8"}},
        {12, 100, 9, {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}},
        {3, 2, 10, {"p0", "p1", "p2", "u0", "u1"}},
        {0, 3, 2, {"u0", "u1"}},
        {0, 0, 5, {}},
    };
    for (const auto& c : cases) {
        const auto page = HistoryStoreBrowser::selectUnfilteredStorePageEntries(
            table(c.pinned, c.unpinned), c.maxVisible, c.maxVisible >= 10 ? 9 : 0);
        std::vector<std::string> ids;
        for (const auto& e : page) ids.push_back(e.row.id);
        EXPECT_EQ(ids, c.expected) << c.pinned << "/" << c.unpinned << " max " << c.maxVisible;
    }
}

TEST_F(PagingTests, OrderingSortsOnlyTheUnpinnedEntries) {
    auto entries = table(2, 3);
    HistoryStorePaging::WindowOrdering byDescendingID{
        [](const VelmoraItem& a, const VelmoraItem& b) { return a.id > b.id; }};
    std::vector<std::string> ids;
    for (const auto& e : HistoryStoreBrowser::orderedEntries(entries, byDescendingID)) ids.push_back(e.row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"p0", "p1", "u2", "u1", "u0"}));
    ids.clear();
    for (const auto& e : HistoryStoreBrowser::orderedEntries(entries, {})) ids.push_back(e.row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"p0", "p1", "u0", "u1", "u2"}));
}

// One record per clip: a row the launch leaves unloaded is the header
// table's own record of it, not a copy.
TEST_F(PagingTests, UnloadedRowsAreTheHeaderTablesOwnRecords) {
    storeHistory(512, 2);
    ASSERT_EQ(manager->unloadedHistoryRows().size(), 10u);
    for (const auto& row : manager->unloadedHistoryRows()) {
        const auto held = parts->storeWriter().headerTable().sharedRow(row.id);
        ASSERT_NE(held, nullptr) << row.id;
        EXPECT_EQ(held.get(), &row) << row.id;
    }
}

// The launch tallies its unloaded rows while it opens them and takes the
// loaded ones back out: the storage count it leaves is the one a recount of
// the clips and rows gives, before and after the rows change.
TEST_F(PagingTests, LaunchTallyOfUnloadedRowsMatchesARecount) {
    storeHistory(512, 2);
    ASSERT_EQ(manager->unloadedHistoryRows().size(), 10u);
    std::int64_t unloadedBytes = 0;
    for (const auto& row : manager->unloadedHistoryRows()) unloadedBytes += row.size;
    ASSERT_GT(unloadedBytes, 0);
    EXPECT_EQ(manager->countableStorageBytes(), manager->countableStorageBytesRecounted());
    HistoryRowList fewer;
    for (std::size_t i = 1; i < manager->unloadedHistoryRows().size(); ++i) {
        fewer.push_back(manager->unloadedHistoryRows().shared(i));
    }
    const std::int64_t before = manager->countableStorageBytes();
    const std::int64_t firstBytes = manager->unloadedHistoryRows()[0].size;
    manager->setUnloadedHistoryRows(std::move(fewer));
    EXPECT_EQ(manager->countableStorageBytes(), before - firstBytes);
    EXPECT_EQ(manager->countableStorageBytes(), manager->countableStorageBytesRecounted());
}

// One id asked about is known exactly when the set of every known id holds it: loaded clips,
// unloaded rows, rows only the header table holds, and ids the history never had.
TEST_F(PagingTests, AnIDIsKnownOneByOneAsTheWholeSetKnowsIt) {
    storeHistory(512, 2);
    ASSERT_EQ(manager->unloadedHistoryRows().size(), 10u);
    const std::string loaded = manager->clipboardItems().front().id;
    const std::string unloaded = manager->unloadedHistoryRows()[1].id;
    const std::string storedOnly = manager->unloadedHistoryRows()[0].id;
    HistoryRowList fewer;
    for (std::size_t i = 1; i < manager->unloadedHistoryRows().size(); ++i) {
        fewer.push_back(manager->unloadedHistoryRows().shared(i));
    }
    manager->setUnloadedHistoryRows(std::move(fewer));
    const auto all = parts->storePaging().allKnownHistoryIDs();
    EXPECT_EQ(all.size(), 512u);
    for (const std::string& id : {loaded, unloaded, storedOnly, std::string("never-had-it")}) {
        EXPECT_EQ(parts->storePaging().knowsHistoryID(id), all.contains(id)) << id;
    }
    EXPECT_TRUE(parts->storePaging().knowsHistoryID(storedOnly)) << "the header table still holds it";
    EXPECT_FALSE(parts->storePaging().knowsHistoryID("never-had-it"));
}

TEST_F(PagingTests, PageMaterialisesStoredRowsFromTheirOverviewsWithoutPayloads) {
    // The launch opens the pinned and the newest 500; the 10 oldest stay header rows, and
    // their payload files are removed: what a page shows of them comes from
    // the sealed overviews alone.
    storeHistory(512, 2);
    ASSERT_TRUE(parts->launchLoad().isHistoryStoreCutOver());
    ASSERT_EQ(manager->unloadedHistoryRows().size(), 10u);
    for (const auto& row : manager->unloadedHistoryRows()) fs::remove(folder / "EncryptedData" / (row.id + ".enc"));
    const auto oldest = idsOf(manager->unloadedHistoryRows());
    HistoryStorePaging::WindowOrdering oldestFirst{
        [](const VelmoraItem& a, const VelmoraItem& b) { return a.timestamp < b.timestamp; }};
    const auto page = await(parts->storePaging().pageFromHistoryStore(12, nullptr, oldestFirst));
    ASSERT_EQ(page.size(), 12u);
    EXPECT_TRUE(page[0].isPinned);
    EXPECT_TRUE(page[1].isPinned);
    for (std::size_t i = 2; i < page.size(); ++i) {
        EXPECT_EQ(page[i].content, "text of " + page[i].id) << page[i].id;
        EXPECT_EQ(page[i].preview.text, page[i].content) << page[i].id;
        EXPECT_NE(std::find(oldest.begin(), oldest.end(), page[i].id), oldest.end()) << page[i].id;
    }
    EXPECT_TRUE(await(parts->storePaging().pageFromHistoryStore(0, nullptr, {})).empty());

    // A filter walks the ordered rows in batches until the page is full.
    const auto odd = await(parts->storePaging().pageFromHistoryStore(
        3, [](const VelmoraItem& item) { return !item.isPinned && item.id.back() % 2 == 1; }, oldestFirst));
    EXPECT_EQ(idsOf(odd), (std::vector<std::string>{"c1003", "c1005", "c1007"}));

    // Store search reaches the rows that are not loaded, through the keyword index.
    EXPECT_EQ(idsOf(await(parts->storeSearch().searchHistoryStore("c1004", 10, nullptr, {}))),
              (std::vector<std::string>{"c1004"}));
    EXPECT_EQ(idsOf(await(parts->storeSearch().searchHistoryViaStore("C1005"))), (std::vector<std::string>{"c1005"}));
    // Older clips: rows with an overview are left to paging and search.
    EXPECT_EQ(parts->storePaging().unindexedOlderClipCount(), 0);
    EXPECT_TRUE(parts->olderClips().olderClipsEligible(std::nullopt).empty());
}

TEST_F(PagingTests, VaultLockDuringAPageDiscardsIt) {
    storeHistory(20);
    auto paging = spawn(main, parts->storePaging().pageFromHistoryStore(10, nullptr, {}));
    // The page's work is waiting on the background executor when the vault locks.
    main.runUntilIdle();
    center.post(HistoryNotices::vaultDidLock);
    runAll();
    EXPECT_TRUE(paging.result().empty());
    EXPECT_TRUE(parts->storeWriter().isHeaderTableLocked());
    // A page asked for while locked is the window of the loaded clips.
    const auto window = await(parts->storePaging().pageFromHistoryStore(5, nullptr, {}));
    EXPECT_EQ(window.size(), 5u);
}

TEST_F(PagingTests, StoreSearchUnderstandsFacetsAndSourceApplications) {
    storeHistory(40);
    EXPECT_EQ(idsOf(await(parts->storeSearch().searchHistoryStore("c1007", 10, nullptr, {}))),
              (std::vector<std::string>{"c1007"}));
    EXPECT_EQ(await(parts->storeSearch().searchHistoryStore("text of c100", 50, nullptr, {})).size(), 10u);
    EXPECT_TRUE(await(parts->storeSearch().searchHistoryStore("is:image", 50, nullptr, {})).empty());
    EXPECT_EQ(await(parts->storeSearch().searchHistoryStore("is:text", 5, nullptr, {})).size(), 5u);
    EXPECT_TRUE(await(parts->storeSearch().searchHistoryStore("c1007", 0, nullptr, {})).empty());
    // By source application: every clip was copied from the editor.
    EXPECT_EQ(await(parts->storeSearch().searchHistoryViaStore("editor")).size(), 40u);
}

TEST_F(PagingTests, KeywordIndexIsReusedUntilTheVaultLocks) {
    storeHistory(12);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    auto entries = snapshot->entries;
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    const auto first = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, entries));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->itemCount(), 12u);
    EXPECT_EQ(await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, entries)), first);
    center.post(HistoryNotices::vaultDidLock);
    runAll();
    EXPECT_FALSE(await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, entries)));
    EXPECT_FALSE(ScaleEnvelopeProbe::cachedStoreKeywordIndex(first->fingerprint()));
}

// The launch and the first change after it both ask for the index ahead of a
// search: the second ask, while the first build waits on the store, builds nothing.
TEST_F(PagingTests, APrewarmWhileTheSameIndexIsBeingBuiltBuildsNothing) {
    storeHistory(14);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    // As after an unlock: the index the launch built is purged with its lock count, and the
    // build reads the store's rows (nothing to take over).
    snapshot->locks->increment();
    snapshot->locks = std::make_shared<VaultLockCounter>();
    snapshot->locksAtStart = 0;
    const auto all = snapshot->entries->pointerVector();
    auto entries = std::make_shared<const HistoryStoreBrowser::Entries>(
        std::decay_t<decltype(all)>(all.begin(), all.begin() + 12));
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    auto first = spawn(main, HistoryStoreBrowser::prewarmStoreKeywordIndex(frozen, entries));
    main.runUntilIdle();
    ASSERT_FALSE(first.isDone()); // waiting for the store's rows
    auto second = spawn(main, HistoryStoreBrowser::prewarmStoreKeywordIndex(frozen, entries));
    main.runUntilIdle();
    ASSERT_TRUE(second.isDone());
    EXPECT_FALSE(second.result());
    runAll();
    ASSERT_TRUE(first.isDone());
    EXPECT_TRUE(first.result());
    const auto built = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, entries));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->itemCount(), 12u);
    // Once the build has ended, asking again finds the index ready.
    EXPECT_TRUE(await(HistoryStoreBrowser::prewarmStoreKeywordIndex(frozen, entries)));
}

// A store search given up while the index it needs is being built (the popup's search is
// superseded at each change of the history) stops the build: nothing is left of it, and a later
// search builds the index afresh.
TEST_F(PagingTests, ASearchGivenUpWhileItsIndexIsBuiltStopsTheBuild) {
    storeHistory(14);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    // As after an unlock: the index the launch built is purged with its lock count, and the
    // build reads the store's rows (nothing to take over).
    snapshot->locks->increment();
    snapshot->locks = std::make_shared<VaultLockCounter>();
    snapshot->locksAtStart = 0;
    const auto all = snapshot->entries->pointerVector();
    auto entries = std::make_shared<const HistoryStoreBrowser::Entries>(
        std::decay_t<decltype(all)>(all.begin(), all.begin() + 12));
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    const auto precedes = [](const VelmoraItem&, const VelmoraItem&) { return false; };
    CancellationSource superseded;
    auto searching = spawn(main, HistoryStoreBrowser::search(frozen, entries, "text", 10, nullptr, {}, precedes,
                                                             nullptr, superseded.token()));
    main.runUntilIdle();
    ASSERT_FALSE(searching.isDone()); // waiting for the store's rows
    superseded.cancel();
    runAll();
    ASSERT_TRUE(searching.isDone());
    EXPECT_FALSE(searching.result());
    EXPECT_FALSE(ScaleEnvelopeProbe::cachedStoreKeywordIndex(keyOf(*entries, *frozen)));
    const auto found = await(HistoryStoreBrowser::search(frozen, entries, "text", 10, nullptr, {}, precedes, nullptr, {}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 10u);
    EXPECT_TRUE(ScaleEnvelopeProbe::cachedStoreKeywordIndex(keyOf(*entries, *frozen)));
}

// A clip copied while the index is built ahead: the build for the older
// entries stops, and the one for the newer entries is the one kept.
TEST_F(PagingTests, APrewarmForNewerEntriesStopsTheOlderBuild) {
    storeHistory(14);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    // As after an unlock: the index the launch built is purged with its lock count, and the
    // build reads the store's rows (nothing to take over).
    snapshot->locks->increment();
    snapshot->locks = std::make_shared<VaultLockCounter>();
    snapshot->locksAtStart = 0;
    const auto all = snapshot->entries->pointerVector();
    using Pointers = std::decay_t<decltype(all)>;
    auto older = std::make_shared<const HistoryStoreBrowser::Entries>(Pointers(all.begin(), all.begin() + 12));
    auto newer = std::make_shared<const HistoryStoreBrowser::Entries>(Pointers(all.begin(), all.begin() + 13));
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    auto first = spawn(main, HistoryStoreBrowser::prewarmStoreKeywordIndex(frozen, older));
    main.runUntilIdle();
    ASSERT_FALSE(first.isDone());
    auto second = spawn(main, HistoryStoreBrowser::prewarmStoreKeywordIndex(frozen, newer));
    runAll();
    ASSERT_TRUE(first.isDone() && second.isDone());
    EXPECT_FALSE(first.result());
    EXPECT_TRUE(second.result());
    const auto kept = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, newer));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->itemCount(), 13u);
    // The stopped build left nothing behind: the older entries' index is built when asked for.
    EXPECT_FALSE(ScaleEnvelopeProbe::cachedStoreKeywordIndex(keyOf(*older, *frozen)));
    const auto rebuilt = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, older));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->itemCount(), 12u);
}

// Asked to build the index ahead while a build runs (copies coming in), the history lets the
// running build finish and builds once more when it ends, for the table as it is then.
TEST_F(PagingTests, AnIndexAskedForWhileOneIsBuiltIsBuiltOnceMoreForTheNewestTable) {
    storeHistory(14);
    const VelmoraItem first = fullClip("c2000", 3000);
    const VelmoraItem second = fullClip("c2001", 3001);
    manager->insertIntoHistory(first);
    runAll();
    parts->storeSearch().prewarmStoreKeywordIndexInBackground();
    main.runUntilIdle();
    ASSERT_FALSE(ScaleEnvelopeProbe::cachedStoreKeywordIndex(keyOfTheTable()))
        << "the build for the first copy waits for the store's rows";
    const auto building = keyOfTheTable();
    // The second copy lands while the first build still runs (on the background executor).
    manager->insertIntoHistory(second);
    for (int turn = 0; turn < 3; ++turn) {
        writeQueue.runUntilIdle();
        storeQueue.runUntilIdle();
        main.runUntilIdle();
    }
    const auto newest = parts->storePaging().headerTableEntries();
    ASSERT_EQ(newest.size(), 16u) << "both copies' rows landed";
    ASSERT_FALSE(ScaleEnvelopeProbe::cachedStoreKeywordIndex(building)) << "the first build still runs";
    parts->storeSearch().prewarmStoreKeywordIndexInBackground();
    runAll();
    const auto index = ScaleEnvelopeProbe::cachedStoreKeywordIndex(keyOfTheTable());
    ASSERT_TRUE(index) << "the table with both copies is indexed without a search asking";
    EXPECT_EQ(index->itemCount(), 16u);
}

// A clip copied into a history whose index is built: the new index takes over
// the lists of the rows it shares with the last one, renumbered, and reads only
// the others; it holds exactly what a whole build of the same entries holds.
TEST_F(PagingTests, AnIndexOfNewerEntriesTakesTheUnchangedRowsOver) {
    storeHistory(16);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    // Nothing loaded: every row's lists come from its stored overview.
    snapshot->loadedByID = LoadedClipsByID::of({});
    const auto all = snapshot->entries->pointerVector();
    std::decay_t<decltype(all)> olderRows, newerRows;
    // Rows 2 and 9 were copied since the older entries; row 5 was deleted since.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i != 2 && i != 9) olderRows.push_back(all[i]);
        if (i != 5) newerRows.push_back(all[i]);
    }
    auto older = std::make_shared<const HistoryStoreBrowser::Entries>(olderRows);
    auto newer = std::make_shared<const HistoryStoreBrowser::Entries>(newerRows);
    auto ids = [&all] {
        std::vector<std::string> found;
        for (const auto& entry : all) found.push_back(entry->row.id);
        return found;
    }();

    // What a whole build of the newer entries holds (another counter: nothing to take over).
    auto alone = std::make_shared<HistoryStorePaging::Snapshot>(*snapshot);
    alone->locks = std::make_shared<VaultLockCounter>();
    alone->locksAtStart = 0;
    const auto whole = await(HistoryStoreBrowser::warmStoreKeywordIndex(alone, newer));
    ASSERT_TRUE(whole);
    const std::size_t trigrams = whole->trigramCount();
    const std::size_t bytes = whole->compressedBytes();
    std::vector<std::vector<std::size_t>> expected;
    for (const auto& id : ids) expected.push_back(whole->candidatePositions(id, newer->size()));
    EXPECT_EQ(expected[0], (std::vector<std::size_t>{0}));
    EXPECT_TRUE(expected[5].empty());

    Logger::setMinimumLevel(LogLevel::debug);
    LogCapture log("HistoryStoreBrowser");
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    ASSERT_TRUE(await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, older)));
    const auto taken = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, newer));
    Logger::setMinimumLevel(LogLevel::info);
    ASSERT_TRUE(taken);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The keyword index of history.sqlite takes 13 of its 15 rows over from the last one"),
              lines.end());
    EXPECT_EQ(taken->itemCount(), 15u);
    EXPECT_EQ(taken->trigramCount(), trigrams);
    EXPECT_EQ(taken->compressedBytes(), bytes);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(taken->candidatePositions(ids[i], newer->size()), expected[i]) << ids[i];
    }

    // A last index cleared while still cached (a vault lock under way) gives nothing to take over.
    ASSERT_TRUE(await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, older)));
    const auto latest = ScaleEnvelopeProbe::latestStoreKeywordIndex();
    ASSERT_TRUE(latest);
    latest->index->clear();
    const auto rebuilt = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, newer));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->compressedBytes(), bytes);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(rebuilt->candidatePositions(ids[i], newer->size()), expected[i]) << ids[i];
    }
}

// What the last index cannot vouch for is indexed again: a loaded clip (its
// labels change without its row) and a history put in another order.
TEST_F(PagingTests, ListsThatMayHaveChangedAreNotTakenOver) {
    storeHistory(8);
    auto base = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    const auto all = base->entries->pointerVector();
    using Pointers = std::decay_t<decltype(all)>;
    const std::string labelled = all[3]->row.id;
    auto loadedWith = [&](const std::string& label) {
        auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(*base);
        VelmoraItem clip = manager->clipboardItems().front();
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == labelled) clip = item;
        }
        clip.id = labelled;
        clip.imageLabels = {label};
        snapshot->loadedByID = LoadedClipsByID::of({clip});
        return std::shared_ptr<const HistoryStorePaging::Snapshot>(snapshot);
    };
    auto entriesOf = [](Pointers rows) {
        return std::make_shared<const HistoryStoreBrowser::Entries>(std::move(rows));
    };

    ASSERT_TRUE(await(HistoryStoreBrowser::warmStoreKeywordIndex(loadedWith("zebra"),
                                                                 entriesOf(Pointers(all.begin() + 1, all.end())))));
    const auto relabelled = await(HistoryStoreBrowser::warmStoreKeywordIndex(loadedWith("giraffe"), entriesOf(all)));
    ASSERT_TRUE(relabelled);
    EXPECT_EQ(relabelled->candidatePositions("giraffe", all.size()), (std::vector<std::size_t>{3}));
    EXPECT_TRUE(relabelled->candidatePositions("zebra", all.size()).empty());

    // The same rows in another order: each is found at its new place.
    Pointers swapped(all.begin(), all.end() - 1);
    std::swap(swapped[0], swapped[6]);
    const auto reordered = await(HistoryStoreBrowser::warmStoreKeywordIndex(loadedWith("giraffe"), entriesOf(swapped)));
    ASSERT_TRUE(reordered);
    for (std::size_t i = 0; i < swapped.size(); ++i) {
        EXPECT_EQ(reordered->candidatePositions(swapped[i]->row.id.str(), swapped.size()), (std::vector<std::size_t>{i}))
            << swapped[i]->row.id;
    }
}

// What the index holds of a loaded clip besides its row (its image labels, its source
// application) is what the clip holds now: the index of the same rows built while the clip held
// something else is not the one a search is answered from.
TEST_F(PagingTests, TheIndexOfTheSameRowsFollowsWhatTheLoadedClipsAdd) {
    storeHistory(8);
    auto base = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    const std::shared_ptr<const HistoryStoreBrowser::Entries> entries = base->entries;
    const std::string changed = (*entries)[3].row.id;
    struct Case {
        const char* what;
        std::function<void(VelmoraItem&, const std::string&)> give;
    };
    const std::vector<Case> cases = {
        {"image labels", [](VelmoraItem& clip, const std::string& word) { clip.imageLabels = {word}; }},
        {"source application",
         [](VelmoraItem& clip, const std::string& word) {
             const ClipboardMetadata& m = *clip.metadata;
             clip.metadata = ClipboardMetadata(m.identifier, m.contentType, m.timestamp, m.size, m.checksum,
                                               m.accessCount, m.lastAccessed, word, m.sourceBundleIdentifier,
                                               m.category, m.language, m.hasSensitiveData, m.originDeviceID);
         }},
    };
    for (const Case& c : cases) {
        auto loadedWith = [&](const std::string& word) {
            auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(*base);
            std::vector<VelmoraItem> loaded(manager->clipboardItems().begin(), manager->clipboardItems().end());
            for (VelmoraItem& clip : loaded) {
                if (clip.id == changed) c.give(clip, word);
            }
            snapshot->loadedByID = LoadedClipsByID::of(std::move(loaded));
            return std::shared_ptr<const HistoryStorePaging::Snapshot>(snapshot);
        };
        const auto before = loadedWith("zebra");
        const auto first = await(HistoryStoreBrowser::warmStoreKeywordIndex(before, entries));
        ASSERT_TRUE(first) << c.what;
        ASSERT_EQ(first->candidatePositions("zebra", entries->size()), (std::vector<std::size_t>{3})) << c.what;

        const auto after = loadedWith("giraffe");
        const auto index = await(HistoryStoreBrowser::warmStoreKeywordIndex(after, entries));
        ASSERT_TRUE(index) << c.what;
        EXPECT_EQ(index->candidatePositions("giraffe", entries->size()), (std::vector<std::size_t>{3})) << c.what;
        EXPECT_TRUE(index->candidatePositions("zebra", entries->size()).empty()) << c.what;
        const auto precedes = [](const VelmoraItem&, const VelmoraItem&) { return false; };
        const auto found =
            await(HistoryStoreBrowser::search(after, entries, "giraffe", 10, nullptr, {}, precedes, nullptr, {}));
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(idsOf(*found), (std::vector<std::string>{changed})) << c.what;
        // Back as it was: the key is the one the first index was cached under.
        EXPECT_EQ(HistoryStoreBrowser::storeKeywordIndexKey(*entries, *before->loadedByID), first->fingerprint())
            << c.what;
        EXPECT_NE(HistoryStoreBrowser::storeKeywordIndexKey(*entries, *after->loadedByID), first->fingerprint())
            << c.what;
    }
}

// What an index answers: its counts and every needle's candidates.
struct IndexAnswers {
    std::size_t items = 0, trigrams = 0, bytes = 0;
    std::vector<std::vector<std::size_t>> candidates;
    friend bool operator==(const IndexAnswers&, const IndexAnswers&) = default;
};

// The index kept up to date as the history changes (copies, a stored clip copied again, pins,
// a retitled clip, deletions, more copies at once than a short look ahead sees) answers after
// every change exactly what a whole build of the same entries answers, and it follows each
// change without reading the rows it already holds.
TEST_F(PagingTests, TheIndexKeptUpToDateAnswersAsAWholeBuildAfterEveryChange) {
    storeHistory(620, 2);
    ASSERT_GT(manager->unloadedHistoryRows().size(), 0u);
    const auto itemWithID = [this](const std::string& id) {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return item;
        }
        ADD_FAILURE() << id << " is not loaded";
        return VelmoraItem{};
    };
    int copies = 0;
    const auto copy = [&](int count) {
        for (int i = 0; i < count; ++i, ++copies) {
            manager->insertIntoHistory(fullClip("n" + std::to_string(copies), 5000 + copies));
        }
    };
    struct Step {
        const char* change;
        std::function<void()> apply;
    };
    const std::vector<Step> steps = {
        {"a copy", [&] { copy(1); }},
        {"a stored clip copied again", [&] { manager->insertIntoHistory(fullClip("c1004", 6000)); }},
        {"a pin", [&] { manager->togglePin(itemWithID("c1300")); }},
        {"an unpin", [&] { manager->togglePin(itemWithID("c1000")); }},
        {"a retitled clip", [&] { (void)await(parts->annotations().retitleItem("c1500", "zebra crossing")); }},
        {"a deleted clip", [&] { (void)await(parts->removal().deleteClip(itemWithID("c1200"))); }},
        {"a deleted pinned clip", [&] { (void)await(parts->removal().deleteClip(itemWithID("c1001"))); }},
        {"twenty copies", [&] { copy(20); }},
        {"twelve deletions in a row",
         [&] {
             for (int i = 0; i < 12; ++i) {
                 (void)await(parts->removal().deleteClip(itemWithID("c" + std::to_string(1400 + i))));
             }
         }},
    };
    const auto answersOf = [](const UnlockScopedKeywordIndex& index, const HistoryStoreBrowser::Entries& entries) {
        IndexAnswers answers{index.itemCount(), index.trigramCount(), index.compressedBytes(), {}};
        std::vector<std::string> needles = {"text of", "zebra", "title of c15", "editor", "note of n1"};
        for (const auto& entry : entries) needles.push_back(entry.row.id);
        for (const auto& needle : needles) answers.candidates.push_back(index.candidatePositions(needle, entries.size()));
        return answers;
    };
    // The index the history keeps after `change`, beside a whole build of the same entries made
    // after it; the whole build is then kept in its place, so the next change follows from it.
    const auto compareWithAWholeBuild = [&](const std::string& change) {
        Logger::setMinimumLevel(LogLevel::debug);
        LogCapture log("HistoryStoreBrowser");
        parts->storeSearch().prewarmStoreKeywordIndexInBackground();
        runAll();
        Logger::setMinimumLevel(LogLevel::info);
        const auto entries = parts->storePaging().sharedHeaderTableEntries();
        const auto kept = ScaleEnvelopeProbe::latestStoreKeywordIndex();
        ASSERT_TRUE(kept) << change;
        ASSERT_EQ(kept->source.entries, entries) << change << ": the index is the table's as it stands";
        // The key followed from the last index's, by the entries that changed, is the one worked
        // out from every entry: the same table is looked up under it, and no other table is.
        EXPECT_EQ(kept->source.entriesFingerprint, ScaleEnvelopeProbe::storeFingerprint(*entries)) << change;
        EXPECT_EQ(kept->fingerprint, keyOfTheTable()) << change;
        const auto lines = log.lines();
        const auto takenOver = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("The keyword index of history.sqlite takes ");
        });
        ASSERT_NE(takenOver, lines.end()) << change << ": the rows already indexed are not read again";
        std::size_t carried = 0, rows = 0;
        ASSERT_EQ(std::sscanf(takenOver->c_str(), "The keyword index of history.sqlite takes %zu of its %zu", &carried,
                              &rows),
                  2);
        EXPECT_EQ(rows, entries->size()) << change;
        EXPECT_GE(carried + 40, rows) << change << ": only the changed and the loaded rows are read";
        const IndexAnswers keptAnswers = answersOf(*kept->index, *entries);

        // The index this history had is put aside (as by a vault lock) and the same entries built whole.
        parts->storeWriter().vaultLockCounter()->increment();
        auto alone = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
        alone->locks = std::make_shared<VaultLockCounter>();
        alone->locksAtStart = 0;
        const auto whole = await(HistoryStoreBrowser::warmStoreKeywordIndex(alone, entries));
        ASSERT_TRUE(whole) << change;
        EXPECT_EQ(keptAnswers, answersOf(*whole, *entries)) << change;
        const auto built = ScaleEnvelopeProbe::latestStoreKeywordIndex();
        ASSERT_TRUE(built && built->index == whole);
        ASSERT_TRUE(ScaleEnvelopeProbe::installStoreKeywordIndex(whole, parts->storeWriter().vaultLockCounter(),
                                                                 parts->storeWriter().vaultLockCounter()->value(), built->source));
    };
    parts->storeSearch().prewarmStoreKeywordIndexInBackground();
    runAll();
    for (const Step& step : steps) {
        step.apply();
        runAll();
        compareWithAWholeBuild(step.change);
    }
    // Changes followed one after another, each from the index the last one left.
    for (int round = 0; round < 3; ++round) {
        copy(2);
        runAll();
        parts->storeSearch().prewarmStoreKeywordIndexInBackground();
        runAll();
        manager->togglePin(itemWithID("n" + std::to_string(copies - 1)));
        (void)await(parts->removal().deleteClip(itemWithID("c" + std::to_string(1450 + round))));
        runAll();
        parts->storeSearch().prewarmStoreKeywordIndexInBackground();
        runAll();
    }
    copy(1);
    runAll();
    compareWithAWholeBuild("changes one after another");
}

// Whether the popup has rows to page in from the store beyond the loaded clips.
TEST_F(PagingTests, StoreEntriesOutsideTheLoadedClipsAreNoticed) {
    storeHistory(12);
    ASSERT_EQ(manager->clipboardItems().size(), 12u);
    EXPECT_FALSE(parts->storePaging().hasStoreEntriesOutsideLoadedItems());
    // A loaded clip the table lacks does not stand for a row that is missing.
    manager->insertIntoHistory(fullClip("fresh", 900));
    runAll();
    EXPECT_FALSE(parts->storePaging().hasStoreEntriesOutsideLoadedItems());

    storeHistory(620);
    ASSERT_LT(manager->clipboardItems().size(), 620u);
    EXPECT_TRUE(parts->storePaging().hasStoreEntriesOutsideLoadedItems());
}

// The overviews are read and opened in batches of 1024, in the store's order:
// every row, whichever batch it was read in, is indexed at its own position
// under its own text, and the store search finds it by its id.
TEST_F(PagingTests, KeywordIndexCoversEveryBatchOfOverviews) {
    storeHistory(1030);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    const auto index = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, snapshot->entries));
    ASSERT_TRUE(index);
    const auto& entries = *snapshot->entries;
    ASSERT_EQ(index->itemCount(), 1030u);
    ASSERT_EQ(entries.size(), 1030u);
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const auto found = index->candidatePositions("text of " + entries[position].row.id, entries.size());
        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), position)) << entries[position].row.id;
    }
    for (const std::string id : {"c2029", "c1008", "c1007", "c1000"}) {
        EXPECT_EQ(idsOf(await(parts->storeSearch().searchHistoryStore("text of " + id, 10, nullptr, {}))),
                  (std::vector<std::string>{id}));
    }
}

// A build reads its overviews as runs of neighbouring row ids when it asks for nearly every
// row, and row by row otherwise; either way each entry it was given is found at its own
// position and nothing else, the rows of a run it did not ask for left out.
TEST_F(PagingTests, KeywordIndexFindsExactlyTheEntriesItWasGivenHoweverItReadsThem) {
    storeHistory(1030);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    // Nothing loaded: every entry's lists come from the store's overviews.
    snapshot->loadedByID = LoadedClipsByID::of({});
    const auto all = snapshot->entries->pointerVector();
    ASSERT_EQ(all.size(), 1030u);
    struct Case {
        const char* name;
        std::function<bool(std::size_t)> leftOut;
    };
    const Case cases[] = {
        {"one row in the middle of a batch (read in runs)", [](std::size_t i) { return i == 500; }},
        {"the first and the last rows (read in runs)", [&](std::size_t i) { return i == 0 || i + 1 == all.size(); }},
        {"one row in 64 (read in runs)", [](std::size_t i) { return i % 64 == 7; }},
        {"one row in 3 (read row by row)", [](std::size_t i) { return i % 3 == 1; }},
        {"all but a few (read row by row)", [](std::size_t i) { return i % 100 != 0; }},
    };
    auto wholeBuildOf = [&](const std::decay_t<decltype(all)>& given) {
        auto entries = std::make_shared<const HistoryStoreBrowser::Entries>(given);
        // A counter of its own: a whole build, nothing taken over from the last one.
        auto alone = std::make_shared<HistoryStorePaging::Snapshot>(*snapshot);
        alone->locks = std::make_shared<VaultLockCounter>();
        alone->locksAtStart = 0;
        return await(HistoryStoreBrowser::warmStoreKeywordIndex(alone, entries));
    };
    // The ids each id's text finds, by the ids of the entries it finds.
    auto found = [&all](const UnlockScopedKeywordIndex& index, const std::decay_t<decltype(all)>& given) {
        std::map<std::string, std::set<std::string>> byID;
        for (const auto& entry : all) {
            for (const auto position : index.candidatePositions("text of " + entry->row.id, given.size())) {
                byID[entry->row.id].insert(given.at(position)->row.id);
            }
        }
        return byID;
    };
    const auto everyRow = wholeBuildOf(all);
    ASSERT_TRUE(everyRow);
    const auto everywhere = found(*everyRow, all);
    for (const auto& entry : all) EXPECT_TRUE(everywhere.at(entry->row.id).contains(entry->row.id)) << entry->row.id;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::decay_t<decltype(all)> given;
        std::set<std::string> givenIDs;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (c.leftOut(i)) continue;
            given.push_back(all[i]);
            givenIDs.insert(all[i]->row.id);
        }
        const auto index = wholeBuildOf(given);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->itemCount(), given.size());
        // Exactly what the index of every row finds, among the entries given.
        const auto among = found(*index, given);
        for (const auto& entry : all) {
            std::set<std::string> expected;
            for (const auto& id : everywhere.at(entry->row.id)) {
                if (givenIDs.contains(id)) expected.insert(id);
            }
            const auto got = among.find(entry->row.id);
            EXPECT_EQ(got == among.end() ? std::set<std::string>{} : got->second, expected) << entry->row.id;
        }
    }
}

// A row deleted from the store after the build's snapshot listed it, before its
// batch is read: it is left out, and every other row is indexed at its own position.
TEST_F(PagingTests, KeywordIndexLeavesOutARowDeletedWhileItIsBuilt) {
    storeHistory(1030);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    // As after an unlock: the index the load prepared is purged with its lock count.
    snapshot->locks->increment();
    snapshot->locks = std::make_shared<VaultLockCounter>();
    snapshot->locksAtStart = 0;
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    const auto& entries = *snapshot->entries;
    ASSERT_EQ(entries.size(), 1030u);
    // A row only in the store (a loaded clip is indexed from the clip), the one
    // with the highest row id.
    std::optional<std::size_t> found;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        if (snapshot->loadedByID->contains(entries[p].row.id.unpacked())) continue;
        if (!found || entries[p].rid > entries[*found].rid) found = p;
    }
    ASSERT_TRUE(found);
    const std::size_t last = *found;
    const std::string deleted = entries[last].row.id;
    // The deletion is on the store's queue before the build's first read.
    auto deleting = spawn(main, snapshot->store->deleteRows({deleted}));
    main.runUntilIdle();
    ASSERT_EQ(storeQueue.pendingCount(), 1u);
    auto building = spawn(main, HistoryStoreBrowser::warmStoreKeywordIndex(frozen, snapshot->entries));
    runAll();
    ASSERT_TRUE(building.isDone());
    ASSERT_TRUE(deleting.isDone());
    const auto index = building.result();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->itemCount(), 1030u);
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const auto found = index->candidatePositions("text of " + entries[position].row.id, entries.size());
        EXPECT_EQ(std::binary_search(found.begin(), found.end(), position), position != last)
            << entries[position].row.id;
    }
}

// The store reads the next batch of overviews while one is opened and indexed.
// A vault that locks meanwhile ends the build: the read still in flight is
// waited for, and nothing half built is kept.
TEST_F(PagingTests, KeywordIndexBuildEndsWhenTheVaultLocksWithABatchReadAhead) {
    storeHistory(1030);
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(parts->storePaging().storeSnapshot());
    // As after an unlock: the index the load prepared is purged with its lock count.
    snapshot->locks->increment();
    snapshot->locks = std::make_shared<VaultLockCounter>();
    snapshot->locksAtStart = 0;
    std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
    auto building = spawn(main, HistoryStoreBrowser::warmStoreKeywordIndex(frozen, snapshot->entries));
    // Run until the first batch has been read and the second is waiting on the store's queue.
    std::size_t readsDone = 0;
    for (int round = 0; round < 1000 && !building.isDone(); ++round) {
        const std::size_t ran = main.runUntilIdle() + background.runUntilIdle() + writeQueue.runUntilIdle();
        if (storeQueue.pendingCount() > 0) {
            if (readsDone == 1) break;
            readsDone += storeQueue.runOne() ? 1 : 0;
        } else if (ran == 0) {
            break;
        }
    }
    ASSERT_FALSE(building.isDone());
    ASSERT_EQ(readsDone, 1u);
    ASSERT_EQ(storeQueue.pendingCount(), 1u);
    snapshot->locks->increment();
    runAll();
    ASSERT_TRUE(building.isDone());
    EXPECT_FALSE(building.result());
    // Built again after the next unlock, the index covers both batches.
    snapshot->locksAtStart = snapshot->locks->value();
    const auto index = await(HistoryStoreBrowser::warmStoreKeywordIndex(frozen, snapshot->entries));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->itemCount(), 1030u);
}

TEST_F(PagingTests, OlderClipsBatchesFollowTheCostBudget) {
    std::vector<ClipboardHistoryMetadata> rows;
    for (int i = 0; i < 25001; ++i) rows.push_back(rowOf(clip("s" + std::to_string(i), i, 1000)));
    auto big = rowOf(clip("big", 0, 600'000'000));
    rows.push_back(big);
    rows.push_back(rowOf(clip("after", 0, 10)));
    const auto batches = HistoryOlderClips::olderClipsBatches(rows, 2000);
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].size(), 25000u);
    EXPECT_EQ(batches[1].size(), 1u);
    EXPECT_EQ(batches[2].front().id, "big");
    EXPECT_EQ(batches[2].size(), 1u);
    EXPECT_EQ(batches[3].front().id, "after");
}

TEST_F(PagingTests, OlderClipsLoadInBackgroundAndGiveUpRowsWhosePayloadIsGone) {
    // An unloaded history (not cut over): rows are read from their payloads.
    std::vector<ClipboardHistoryMetadata> rows;
    for (int i = 0; i < 6; ++i) {
        auto item = fullClip("o" + std::to_string(i), 100 + i);
        rows.push_back(ClipboardManager::historyMetadata(item));
    }
    fs::remove(folder / "EncryptedData" / "o0.enc");
    useHistory(make(true));
    manager->setUnloadedHistoryRows(rows);
    parts->olderClips().refreshOlderClipsLoadable();
    EXPECT_EQ(parts->olderClips().olderClipsLoadable.get(), 6);
    parts->olderClips().loadOlderClips(std::nullopt);
    EXPECT_TRUE(parts->olderClips().isLoadingOlderClips());
    EXPECT_EQ(parts->olderClips().olderClipsRemaining.get(), 6);
    runAll();
    EXPECT_FALSE(parts->olderClips().isLoadingOlderClips());
    EXPECT_EQ(parts->olderClips().olderClipsRemaining.get(), std::nullopt);
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"o5", "o4", "o3", "o2", "o1"}));
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
    EXPECT_EQ(parts->olderClips().olderClipsLoadable.get(), 0);
}

TEST_F(PagingTests, VaultLockStopsALoadOfOlderClips) {
    std::vector<ClipboardHistoryMetadata> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(ClipboardManager::historyMetadata(fullClip("o" + std::to_string(i), i)));
    useHistory(make(true));
    manager->setUnloadedHistoryRows(rows);
    parts->olderClips().loadOlderClips(std::nullopt);
    center.post(HistoryNotices::vaultDidLock);
    runAll();
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_EQ(manager->unloadedHistoryRows().size(), 3u);
    EXPECT_EQ(parts->olderClips().olderClipsRemaining.get(), std::nullopt);
    EXPECT_FALSE(parts->olderClips().isLoadingOlderClips());
}

TEST_F(PagingTests, BackfillWritesMissingOverviewsWhileRowsAreUnchanged) {
    std::vector<VelmoraItem> written = {fullClip("a", 100), fullClip("b", 200)};
    writeRowsWithoutOverviewsAndReopen({written[0], written[1]});
    // Before the launch maintenance, both rows lack an overview.
    auto loading = spawn(main, parts->launchLoad().loadClipboardHistory());
    while (!parts->launchLoad().isHistoryStoreCutOver()) {
        ASSERT_TRUE(main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne());
    }
    int missing = 0;
    for (const auto& e : parts->storePaging().headerTableEntries()) missing += e.hasOverview ? 0 : 1;
    EXPECT_EQ(missing, 2);
    runAll();
    loading.result();
    // The launch maintenance already wrote both; a second run finds none to do.
    EXPECT_EQ(await(parts->overviewBackfill().backfillMissingOverviews(nullptr)), 0);
    const auto entries = parts->storePaging().headerTableEntries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) EXPECT_TRUE(e.hasOverview) << e.row.id;
    // The overviews open: a page of unloaded rows shows their text.
    const auto page = await(parts->storePaging().pageFromHistoryStore(2, nullptr, {}));
    ASSERT_EQ(page.size(), 2u);
}

TEST_F(PagingTests, BackfillLogsARowWhoseClipCannotBeRead) {
    const VelmoraItem kept = fullClip("a", 100);
    // A row whose payload was never written: its clip cannot be read back.
    VelmoraItem lost = clip("lost", 200, 100);
    lost.content = "text of lost";
    lost.preview.text = lost.content;
    writeRowsWithoutOverviewsAndReopen({kept, lost});
    load();
    std::vector<std::string> lines;
    {
        Logger::setMinimumLevel(LogLevel::error);
        LogCapture log("ClipboardManager");
        EXPECT_EQ(await(parts->overviewBackfill().backfillMissingOverviews(nullptr)), 0);
        lines = log.lines();
        Logger::setMinimumLevel(LogLevel::fault);
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("lost") != std::string::npos && line.find("backfill") != std::string::npos;
    })) << "the unreadable row left no log line";
    for (const auto& e : parts->storePaging().headerTableEntries()) {
        if (e.row.id == "lost") {
            EXPECT_FALSE(e.hasOverview);
        }
    }
}

TEST_F(PagingTests, StoredClipVersionsNameTheStoreAndTheUndrainedIndex) {
    auto a = fullClip("a", 100);
    a.syncRevision = 2;
    writeHistory({a});
    useHistory(make(false));
    EXPECT_EQ(parts->storedRows().storedClipVersions(), (std::map<std::string, std::int64_t>{{"a", 2}}));
    EXPECT_EQ(idsOf(parts->storedRows().storedHistoryRowsBeforeCutOver()), (std::vector<std::string>{"a"}));
    keyAvailable = false;
    EXPECT_THROW(parts->storedRows().storedHistoryRowsBeforeCutOver(), EncryptionError);
}

TEST_F(PagingTests, HistoryStoreDiskBytesCountsTheDatabaseFiles) {
    storeHistory(3);
    const auto bytes = parts->storePaging().historyStoreDiskBytes();
    std::int64_t expected = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        const auto size = fs::file_size((folder / "history.sqlite").string() + suffix, error);
        if (!error) expected += static_cast<std::int64_t>(size);
    }
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(bytes, expected);
}

TEST_F(PagingTests, SearchWithoutAUsableStoreLooksThroughTheLoadedClips) {
    useHistory(make(false));
    VelmoraItem a = fullClip("a", 100);
    a.preview.text = "Quarterly Report";
    VelmoraItem b = fullClip("b", 200);
    b.preview.text = "shopping list";
    manager->insertIntoHistory(a);
    manager->insertIntoHistory(b);
    // A locked vault takes the store's header table out of use.
    center.post(HistoryNotices::vaultDidLock);
    runAll();
    ASSERT_TRUE(parts->storeWriter().isHeaderTableLocked());
    // Case is ignored; the source application counts as well as the preview.
    EXPECT_EQ(idsOf(await(parts->storeSearch().searchHistoryViaStore("REPORT"))), (std::vector<std::string>{"a"}));
    EXPECT_EQ(await(parts->storeSearch().searchHistoryViaStore("editor")).size(), 2u);
    EXPECT_TRUE(await(parts->storeSearch().searchHistoryViaStore("nowhere")).empty());
}

TEST_F(PagingTests, UnloadedRowPlaceholdersReadTheSameFromLoadingAndOperations) {
    for (const auto type : {ClipboardContentType::image, ClipboardContentType::file}) {
        VelmoraItem item = clip("r", 100, 12'345'678);
        item.contentTypes = {type};
        const ClipboardHistoryMetadata row = rowOf(item);
        const VelmoraItem placeholder = HistoryRowItems::deferredItem(row);
        EXPECT_EQ(placeholder.preview.text, HistoryRowItems::deferredItem(row).preview.text);
        EXPECT_TRUE(
            placeholder.preview.text.starts_with(type == ClipboardContentType::file ? "File \u2014 " : "Image \u2014 "))
            << placeholder.preview.text;
    }
}

} // namespace
} // namespace velmora::testing
