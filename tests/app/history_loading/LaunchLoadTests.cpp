/*
 * Checks how a clipboard history kept on disk comes back at launch, and what becomes of captures,
 * clears, saves and quits that meet the load halfway. A typical test writes a history, builds new
 * parts over the same folder with useHistory(make(true)), runs load() and compares the manager's
 * list with the ids left in the store. A missing key, a damaged row or a changed limit is set up
 * between the writing and the load, so the order of those steps decides what the load meets. Work
 * advances as the test pumps the queues, which lets a test stop partway and act there. Later tests
 * run the retention sweeps over the loaded list.
 */
#include "app/history/HistoryNotices.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include "app/history/PendingHistoryErasure.hpp"
#include "platform/foundation/Files.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace velmora::testing {
namespace {

// Adds to the loading fixture what the indexing tests share: a load held up at the search index,
// and a comparison of what was indexed with what was loaded.
class LaunchLoadTests : public LoadingFixture {
protected:
    // Forty stored clips loaded while the search index takes nothing until `gate` runs.
    void loadFortyClipsBehind(ManualExecutor& gate) {
        std::vector<VelmoraItem> written;
        // Ids run from c1000 to c1039, all of one length, so sorting them as text also sorts them
        // by age. The stamps run from 100 to 139, which makes c1000 the oldest.
        for (int i = 0; i < 40; ++i) written.push_back(fullClip("c" + std::to_string(1000 + i), 100 + i));
        writeHistory(written);
        // Without this reset the ids taken while the history was written would be counted together
        // with those of the load, and the comparison by the tests would fail.
        search.indexed.clear(); // the writer's own captures
        // The gate has to be in place before the load starts, or the first clips would be indexed
        // at once.
        search.gate = &gate;
        useHistory(make(true));
        load();
        // A fatal assertion returns from this helper alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(manager->clipboardItems().size(), 40u);
    }

    // The ids the index took and the ids in the loaded list, each sorted.
    std::pair<std::vector<std::string>, std::vector<std::string>> indexedAndLoaded() const {
        // Duplicates are kept on purpose: an id indexed twice makes this list longer than the
        // loaded one, so equality of the two proves that each clip was indexed exactly once.
        std::vector<std::string> indexed = search.indexed;
        std::sort(indexed.begin(), indexed.end());
        std::vector<std::string> loaded = idsOf(manager->clipboardItems());
        std::sort(loaded.begin(), loaded.end());
        return {indexed, loaded};
    }
};

// Copies the list and sorts the copy by id, so that loaded clips line up index by index with clips
// written in id order, whatever order the manager shows them in.
template <typename List>
std::vector<VelmoraItem> byID(const List& list) {
    std::vector<VelmoraItem> items(list.begin(), list.end());
    std::sort(items.begin(), items.end(), [](const VelmoraItem& a, const VelmoraItem& b) { return a.id < b.id; });
    return items;
}

TEST_F(LaunchLoadTests, HistoryWrittenByOneManagerLoadsIntoAnotherWithEveryField) {
    std::vector<VelmoraItem> written = {fullClip("a", 100), fullClip("b", 200), fullClip("c", 300)};
    // The three clips differ in kind so that one load covers a pinned, an authored and a plain
    // clip. The pin also lifts "b" above the newer "c" in the order expected below.
    written[1].isPinned = true;
    written[1].pinnedAt = Date(250);
    written[2].kind = ClipboardItemKind::authored;
    writeHistory(written);
    // Makes sure the rows are in the store before a second manager is built; otherwise a failed
    // write would look like a failed load.
    ASSERT_EQ(storedIDs().size(), 3u);

    useHistory(make(true));
    // Building the manager does not read the history; the flag turns only after load() has run.
    EXPECT_FALSE(parts->launchLoad().isHistoryLoaded());
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_TRUE(parts->launchLoad().isHistoryStoreCutOver());
    EXPECT_FALSE(parts->launchLoad().isLoadingHistory.get());
    const auto loaded = byID(manager->clipboardItems());
    ASSERT_EQ(loaded.size(), 3u);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(ClipboardManager::historyMetadata(loaded[i]), ClipboardManager::historyMetadata(written[i]))
            << loaded[i].id;
        EXPECT_EQ(loaded[i].content, written[i].content);
        EXPECT_EQ(loaded[i].title, "title of " + written[i].id);
        EXPECT_EQ(loaded[i].note, "note of " + written[i].id);
        // Fatal, because the two lines after it dereference the optional.
        ASSERT_TRUE(loaded[i].metadata.has_value());
        EXPECT_EQ(loaded[i].metadata->category, "work");
        EXPECT_EQ(loaded[i].metadata->sourceApplication, "Editor");
    }
    // Policy order: the pinned clip first, then newest first.
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"b", "c", "a"}));
    // The authored clip "c" is the one counted as a snippet.
    EXPECT_EQ(manager->snippetCount.get(), 1);
    // Nothing was rewritten or lost by the load.
    EXPECT_EQ(storedIDs().size(), 3u);
}

// The loaded clips reach the search index a few at a time, not all at once
// (each indexing holds its clip until the index is done with it), and every
// one of them once.
TEST_F(LaunchLoadTests, TheLoadedClipsAreIndexedAFewAtATimeAndEachOnce) {
    ManualExecutor gate{clock};
    ASSERT_NO_FATAL_FAILURE(loadFortyClipsBehind(gate));
    EXPECT_TRUE(search.indexed.empty()) << "the index has not been let through yet";
    // With the gate shut nothing can finish, so the clips in flight show that the handing over has
    // begun, and the high-water mark shows that it stopped at a small batch instead of all forty.
    EXPECT_GE(search.inFlight, 1u);
    EXPECT_LE(search.mostInFlight, 8u) << "every loaded clip was handed to the index at once";

    while (gate.runUntilIdle() > 0) runAll();
    // Each round of the loop lets the index finish what it holds and then lets the loader hand
    // over more; it ends when the gate has nothing left to run. The high-water mark is checked
    // again since later batches could also have grown too large.
    EXPECT_EQ(search.inFlight, 0u);
    EXPECT_LE(search.mostInFlight, 8u);
    const auto [indexed, loaded] = indexedAndLoaded();
    EXPECT_EQ(indexed, loaded);
    // The gate is local to the test while the search fake belongs to the fixture, so the pointer
    // is taken back before the gate goes out of scope.
    search.gate = nullptr;
}

// The clips waiting their turn are held by id and read from the list when it
// comes: one deleted meanwhile is passed over, and the rest still reach the index.
TEST_F(LaunchLoadTests, AClipDeletedBeforeItsTurnToBeIndexedIsPassedOver) {
    ManualExecutor gate{clock};
    ASSERT_NO_FATAL_FAILURE(loadFortyClipsBehind(gate));
    // The oldest is last in the list, so last in turn.
    const VelmoraItem oldest = manager->clipboardItems().back();
    // Pins the assumption the test rests on: with at most eight clips in flight out of forty, the
    // last in the list is still waiting when it is deleted.
    ASSERT_EQ(oldest.id, "c1000");
    ASSERT_EQ(await(parts->removal().deleteClip(oldest)), HistoryClipDeletion::Result::deleted);

    while (gate.runUntilIdle() > 0) runAll();
    const auto [indexed, loaded] = indexedAndLoaded();
    ASSERT_EQ(loaded.size(), 39u);
    // The deleted id must be missing from both lists. Had the waiting entry carried a copy of the
    // clip instead of its id, c1000 would show up among the indexed ones.
    EXPECT_EQ(indexed, loaded);
    search.gate = nullptr;
}

TEST_F(LaunchLoadTests, LoadOpensTheNewestWithinTheItemLimitAndRetentionRemovesTheRest) {
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 8; ++i) written.push_back(fullClip("c" + std::to_string(i), 100 + i));
    writeHistory(written);
    // Set after the writing, so all eight rows are stored first and it is the load that meets the
    // limit. With stamps 100 to 107 and a limit of 3, c7, c6 and c5 remain.
    settings->set("maxHistoryItems", std::int64_t{3});
    useHistory(make(true));
    load();
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"c7", "c6", "c5"}));
    // The five rows over the limit are not kept aside as unloaded rows either; they are meant to
    // go.
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    // The durable save is awaited first so that the removals have reached the store. The ids are
    // sorted because the test does not depend on the order in which the store returns them.
    auto ids = storedIDs();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"c5", "c6", "c7"}));
}

TEST_F(LaunchLoadTests, DamagedRowIsLeftInTheDatabaseAndTheRestLoads) {
    writeHistory({fullClip("a", 100), fullClip("b", 200), fullClip("c", 300)});
    {
        // Goes around the manager and changes the file directly, after the writer is done and
        // before the next manager is built, so that only the metadata of "b" is spoiled.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "history.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE clips SET meta = x'00010203' WHERE id = 'b';", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the load so that this second connection does not stay open on the file the
        // manager is about to use.
        sqlite3_close(db);
    }
    useHistory(make(true));
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"c", "a"}));
    // The unreadable row is neither rewritten nor deleted by the cut-over.
    const auto ids = storedIDs();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "b"), ids.end());
}

TEST_F(LaunchLoadTests, RowsSealedWithAnotherKeyAreKeptAndNotLoaded) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    // Changed between the writing and the load, so the rows on disk were sealed with a different
    // key from the one the new manager gets.
    keys.fill = 9;
    useHistory(make(true));
    load();
    EXPECT_TRUE(manager->clipboardItems().empty());
    // An empty list in memory must not be taken for an empty history: both rows have to survive
    // the load that could not open them.
    EXPECT_EQ(storedIDs().size(), 2u);
}

TEST_F(LaunchLoadTests, LockedVaultLeavesTheHistoryUnreadAndALaterLoadReadsIt) {
    writeHistory({fullClip("a", 100)});
    keyAvailable = false;
    useHistory(make(true));
    load();
    // A history that could not be read is reported as not loaded, which keeps it apart from one
    // that was read and found empty.
    EXPECT_FALSE(parts->launchLoad().isHistoryLoaded());
    EXPECT_TRUE(parts->storeWriter().historyIndexLeftUnread());
    EXPECT_TRUE(parts->launchLoad().historyIndexAwaitsKey());
    EXPECT_FALSE(parts->launchLoad().isHistoryStoreCutOver());
    EXPECT_TRUE(manager->clipboardItems().empty());
    // The list in memory is empty at this point, so a save that went ahead would replace a stored
    // clip with nothing. The writer has to answer that it deferred, and the row must still be
    // there.
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt)),
              ClipboardManager::HistoryWriteOutcome::deferredIndexUnread);
    EXPECT_EQ(storedIDs().size(), 1u);

    // The same manager is asked again, which shows that a load put off for want of a key does not
    // block a later one.
    keyAvailable = true;
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"a"}));
}

TEST_F(LaunchLoadTests, ClearMadeWhileTheIndexAwaitsItsKeyIsAppliedAfterARestart) {
    std::vector<VelmoraItem> written = {fullClip("a", 100), fullClip("p", 200)};
    written[1].isPinned = true;
    writeHistory(written);
    keyAvailable = false;
    useHistory(make(true));
    load();
    ASSERT_TRUE(parts->launchLoad().historyIndexAwaitsKey());
    // The argument true keeps pinned clips, so "p" must survive and "a" must go once the rows can
    // be read.
    await(parts->removal().clearHistory(true));
    // Quit before the key could be had; the next launch reads the history.
    useHistory(nullptr);
    // Drains what the dropped manager left queued before its successor is built, so the two do not
    // overlap.
    runAll();
    keyAvailable = true;
    useHistory(make(true));
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    // The clear was made by a manager that no longer exists, so the request has to outlive it for
    // "a" to be missing here.
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"p"}));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"p"}));
}

TEST_F(LaunchLoadTests, VaultLockWhileTheReadRunsLosesNothing) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    useHistory(make(true));
    auto loading = spawn(main, parts->launchLoad().loadClipboardHistory());
    // The queues are pumped one by one because runAll() would carry the load to its end, and the
    // lock would then arrive too late to meet it.
    main.runUntilIdle();
    writeQueue.runUntilIdle();
    main.runUntilIdle();
    // Posted between two steps of the load; the rest runs afterwards with the vault reported as
    // locked, and both clips must still arrive.
    center.post(HistoryNotices::vaultDidLock);
    runAll();
    loading.result();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"b", "a"}));
    auto ids = storedIDs();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
}

TEST_F(LaunchLoadTests, ClipsCapturedDuringTheLoadMergeWithTheStoredOnes) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    VelmoraItem fresh = fullClip("n", 500);
    VelmoraItem again = fullClip("a", 600);
    again.content = "captured again";
    useHistory(make(true));
    auto loading = spawn(main, parts->launchLoad().loadClipboardHistory());
    // Captured while the read runs: a new clip, and a re-capture of a stored id.
    manager->insertIntoHistory(fresh);
    // Inserted before the queues are run, so the stored "a" with stamp 100 later meets a clip of
    // the same id with stamp 600 in memory.
    manager->insertIntoHistory(again);
    // While the load is unfinished a write of the history has to wait, since the list does not yet
    // hold the stored rows.
    EXPECT_TRUE(parts->launchLoad().deferHistoryWriteUntilLoaded());
    runAll();
    loading.result();
    // Newest first by stamp: "a" at 600 from the new capture, "n" at 500, "b" at 200. The id "a"
    // appears once, so the merge goes by id.
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"a", "n", "b"}));
    // The in-memory clip wins over the stored one with its id.
    EXPECT_EQ(manager->clipboardItems().front().content, "captured again");
    // After the cut-over the capture made during the load reaches the store.
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    auto ids = storedIDs();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "n"}));
}

TEST_F(LaunchLoadTests, OwedWipeIsAppliedAtTheMergeKeepingPinnedClipsAndSnippets) {
    std::vector<VelmoraItem> written = {fullClip("a", 100), fullClip("p", 200), fullClip("s", 300)};
    written[1].isPinned = true;
    written[2].kind = ClipboardItemKind::authored;
    writeHistory(written);
    useHistory(make(true));
    // The user clears the history, keeping what is pinned, before the launch load has read it:
    // the clear is owed to the rows the load brings in.
    auto clearing = spawn(main, parts->removal().clearHistory(true));
    load();
    clearing.result();
    // "p" stands before the newer "s" because it is pinned. "s" is not pinned and survives because
    // it is authored.
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"p", "s"}));
    // Only the clip that was really removed is entered in the deletion ledger.
    EXPECT_EQ(ledgers.deletions, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 4}}));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    auto ids = storedIDs();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"p", "s"}));
}

TEST_F(LaunchLoadTests, ClearAllMadeBeforeTheLoadLeavesNothingBehind) {
    std::vector<VelmoraItem> written = {fullClip("a", 100), fullClip("p", 200)};
    written[1].isPinned = true;
    writeHistory(written);
    useHistory(make(true));
    // A clear of everything, pinned clips too, before the launch load has read the history.
    auto clearing = spawn(main, parts->removal().clearHistory(false));
    load();
    clearing.result();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_TRUE(manager->clipboardItems().empty());
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    EXPECT_TRUE(storedIDs().empty());
}

TEST_F(LaunchLoadTests, ClearAllBeforeTheLoadMergesStaysClearedAfterARestart) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    useHistory(make(true));
    // Everything is cleared before the launch load ran, and the application
    // quits before it does.
    await(parts->removal().clearHistory(false));
    // The clear has returned, yet it is still noted as pending, as no load has merged since.
    EXPECT_EQ(parts->removal().pendingHistoryErasure(), (PendingHistoryErasure{false, true}));
    // The database and both payloads are removed without any load having run, so the clear does
    // not depend on the history being read first.
    EXPECT_FALSE(std::filesystem::exists(folder / "history.sqlite"));
    EXPECT_FALSE(storage.payloadIsStored("a"));
    EXPECT_FALSE(storage.payloadIsStored("b"));
    EXPECT_EQ(ledgers.deletions, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 4}, {"b", 4}}));
    useHistory(nullptr);
    runAll();

    useHistory(make(true));
    load();
    // With the store file gone the load still completes and reports an empty history, not an
    // unread one.
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
}

// Loads a history over which a total clear was owed, and stops right after the
// load has marked the history loaded: the store is being replaced then.
class CutOverTests : public LaunchLoadTests {
protected:
    // Brings the load to the window in which the history counts as loaded while its store is not
    // yet cut over, and leaves the remaining work queued for the test to run.
    void loadUntilTheCutOverRuns() {
        writeHistory({fullClip("a", 100)});
        useHistory(make(true));
        owedClear = spawn(main, parts->removal().clearHistory(false));
        loading = spawn(main, parts->launchLoad().loadClipboardHistory());
        // Runs a single task per round and checks the flag after each, because draining a whole
        // queue could run straight past the window.
        while (!parts->launchLoad().isHistoryLoaded()) {
            // The chain stops at the first queue that had a task, with the main queue asked first.
            // If all four are idle, nothing can turn the flag any more, and the assertion ends the
            // loop instead of letting it spin.
            const bool ran = main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne();
            ASSERT_TRUE(ran) << "the load stopped before the history was loaded";
        }
        ASSERT_FALSE(parts->launchLoad().isHistoryStoreCutOver());
    }
    // Held as members so that the handles last beyond the helper while the test body goes on
    // running both tasks.
    JoinHandle<HistoryErasureOutcome> owedClear;
    JoinHandle<void> loading;
};

TEST_F(CutOverTests, ADurableSaveWaitsForARunningCutOver) {
    const VelmoraItem fresh = fullClip("n", 500);
    loadUntilTheCutOverRuns();
    // Captured after the clear was made, so the clear must not take it, although the store is
    // being replaced at this moment.
    manager->insertIntoHistory(fresh);
    auto saving = spawn(main, parts->storeWriter().saveClipboardHistoryDurably(std::unordered_set<std::string>{"n"}));
    runAll();
    EXPECT_EQ(saving.result(), ClipboardManager::HistoryWriteOutcome::written);
    // "a" fell to the clear and "n" is stored, so the save took effect on the new store and was
    // not lost in the replacement.
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"n"}));
}

TEST_F(CutOverTests, AQuitIsHeldWhileACutOverRuns) {
    const VelmoraItem fresh = fullClip("n", 500);
    loadUntilTheCutOverRuns();
    manager->insertIntoHistory(fresh);
    int replies = 0;
    // A result of true means the quit is held and the callback will release it. The counter then
    // checks that the reply comes exactly once, as a second one would answer the same quit twice.
    EXPECT_TRUE(
        parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3), [&replies] { ++replies; }));
    runAll();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"n"}));
}

TEST_F(CutOverTests, OwedClearRecordsAreRetiredOnceTheRunningCutOverHasWritten) {
    loadUntilTheCutOverRuns();
    // The record is put in place by hand while the cut-over is running, so there is a file for the
    // retiring task to remove.
    const auto record = folder / "history.sqlite.owed-erasure";
    Files::atomicWrite(record, std::string_view("{}"));
    auto retiring = spawn(main, parts->removal().retireOwedHistoryErasureRecordAfterStoreWrites());
    runAll();
    retiring.result();
    // Both have to hold at the end: the new store is in use and the record is gone. Dropping the
    // record before the store had written would lose the clear if the application quit in between.
    EXPECT_TRUE(parts->launchLoad().isHistoryStoreCutOver());
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(LaunchLoadTests, TestingModeSetsTheIndexAsideAndRunsOnAnEmptyHistory) {
    {
        // The inner scope closes the stream, so the text is on disk before the load looks at the
        // file.
        std::ofstream out(folder / "history.json");
        out << "sealed by another build";
    }
    HistoryComponents::LoadingCollaborators collaborators;
    collaborators.testingMode = true;
    useHistory(make(true, {.loading = std::move(collaborators)}));
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_TRUE(manager->clipboardItems().empty());
    // The unreadable index is moved aside and can still be found as one quarantined copy; it is
    // not deleted.
    EXPECT_EQ(HistoryIndexCopies::quarantinedHistoryIndexes(folder.path()).size(), 1u);
}

TEST_F(LaunchLoadTests, SecondLoadWaitsForTheFirstAndDoesNotReadAgain) {
    writeHistory({fullClip("a", 100)});
    useHistory(make(true));
    // Both loads are spawned before the queues are run, so the second starts while the first is
    // unfinished, and both handles must complete.
    auto first = spawn(main, parts->launchLoad().loadClipboardHistory());
    auto second = spawn(main, parts->launchLoad().loadClipboardHistory());
    runAll();
    first.result();
    second.result();
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"a"}));
}

TEST_F(LaunchLoadTests, SecretsPastTheScannerBoundAreRegisteredInTheBackground) {
    const std::string secret = "eyJ" + synthetic(90, 1) + ".eyJ" + synthetic(90, 2) + "." + synthetic(90, 3);
    // The filler puts the token at the very end of the text, behind 250,000 characters, so a scan
    // limited to the start of a clip does not reach it.
    const std::string longText = std::string(250'000, '-') + secret;
    VelmoraItem item = fullClip("long", 100);
    item.content = longText;
    storePayload("long", longText);
    // The counterpart without a secret: just as much filler, so a clip that is registered merely
    // for its length would show up as a second entry.
    VelmoraItem plain = fullClip("plain", 200);
    plain.content = std::string(250'000, '-');
    storePayload("plain", plain.content);
    writeHistory({item, plain});
    std::vector<std::string> registered;
    HistoryComponents::LoadingCollaborators collaborators;
    // Hands the load the fixture's own background queue, which the test can pump, so the late scan
    // finishes under its control.
    collaborators.background = &background;
    collaborators.registerSecret = [&registered](const std::string& text) { registered.push_back(text); };
    useHistory(make(true, {.loading = std::move(collaborators)}));
    load();
    ASSERT_EQ(registered.size(), 1u);
    // The callback gets the full text of the clip, not just the token cut out of it.
    EXPECT_EQ(registered[0], longText);
}

TEST_F(LaunchLoadTests, CaptureBudgetFollowsTheItemLimit) {
    // A limit of zero or below gives the full budget of 10000. A positive limit is used as it is
    // up to that ceiling, so 9999 stays 9999 and 25000 becomes 10000.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {0, 10000}, {-4, 10000}, {1, 1}, {9999, 9999}, {10000, 10000}, {25000, 10000}};
    for (const auto& [limit, budget] : cases) EXPECT_EQ(ClipboardHistoryPolicy::captureBudget(limit), budget) << limit;
}

TEST_F(LaunchLoadTests, RetentionSweepEnforcesTheItemCapOnItsTimer) {
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 5; ++i) written.push_back(fullClip("c" + std::to_string(i), 100 + i));
    writeHistory(written);
    useHistory(make(true));
    load();
    ASSERT_EQ(manager->clipboardItems().size(), 5u);
    // Lowered only after the load, so it is the sweep and not the load that trims the list.
    // Starting the cleanup sweeps once right away, without waiting for the timer.
    settings->set("maxHistoryItems", std::int64_t{3});
    parts->removal().startPeriodicCleanup();
    runAll();
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"c4", "c3", "c2"}));
    // The next sweep runs on the hour, from the timer.
    settings->set("maxHistoryItems", std::int64_t{1});
    // One second short of the hour: the lower limit alone must change nothing. The next advance
    // completes 3600 seconds and the sweep cuts the list to c4.
    main.advance(std::chrono::seconds(3599));
    runAll();
    EXPECT_EQ(manager->clipboardItems().size(), 3u);
    main.advance(std::chrono::seconds(1));
    runAll();
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"c4"}));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"c4"}));
}

// The sweep weighs loaded clips and unloaded rows alike and never counts a
// pinned one: at the cap nothing goes, one past it the oldest goes.
TEST_F(LaunchLoadTests, RetentionSweepCountsOnlyClipsThatCanGo) {
    struct Case {
        std::int64_t cap;
        std::vector<std::string> kept;
    };
    // There are four unpinned clips, c1 to c4. A cap of 4 therefore removes nothing although five
    // clips are held, and a cap of 3 removes c1 alone; p0 is the oldest of all and stays in both
    // cases.
    const std::vector<Case> cases = {
        {4, {"p0", "c4", "c3", "c2", "c1"}},
        {3, {"p0", "c4", "c3", "c2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        std::vector<VelmoraItem> written;
        VelmoraItem pinned = fullClip("p0", 50);
        pinned.isPinned = true;
        written.push_back(pinned);
        for (int i = 1; i < 5; ++i) written.push_back(fullClip("c" + std::to_string(i), 100 + i));
        writeHistory(written);
        useHistory(make(true));
        load();
        settings->set("maxHistoryItems", c.cap);
        parts->removal().startPeriodicCleanup();
        runAll();
        std::vector<std::string> held = idsOf(manager->clipboardItems());
        // A clip may be kept as an unloaded row instead of in the list, so both are gathered
        // before comparing.
        for (const auto& row : manager->unloadedHistoryRows()) held.push_back(row.id);
        EXPECT_EQ(held, c.kept);
        // The timer is stopped before its manager is dropped, so no sweep is left running into the
        // next case.
        parts->removal().stopPeriodicCleanup();
        useHistory(nullptr);
        runAll();
        // Takes the cap away again, so the next case writes and loads its five clips without being
        // trimmed by this one.
        settings->set("maxHistoryItems", std::int64_t{0});
    }
}

TEST_F(LaunchLoadTests, RetentionSweepEnforcesTheStorageBudgetOldestFirst) {
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 3; ++i) {
        VelmoraItem item = fullClip("s" + std::to_string(i), 100 + i);
        item.size = 600'000;
        written.push_back(item);
    }
    written[0].isPinned = true;
    writeHistory(written);
    // Set before the load and no cleanup is started by hand, so the removal checked below already
    // happens in the course of load().
    settings->set("MaxStorageSizeMB", std::int64_t{1});
    useHistory(make(true));
    load();
    // 1,800,000 bytes against 1,048,576: the oldest unpinned clip goes, the
    // pinned one stays however old.
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"s0", "s2"}));
    // Storage victims are erased for good, not kept in Recently Deleted.
    EXPECT_TRUE(parts->recentlyDeletedBin().rows.get().empty());
    EXPECT_FALSE(storage.payloadIsStored("s1"));
    EXPECT_EQ(historyChangeReasons().back(), "retentionPurge");
}

TEST_F(LaunchLoadTests, RetentionSweepExpiresRecentlyDeletedRowsPastThirtyDays) {
    writeHistory({fullClip("old", 100), fullClip("young", 200), fullClip("live", 300)});
    useHistory(make(true));
    load();
    ASSERT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);
    // Finds the clip by id in the current list, as deleteClip takes the item itself. It returns
    // right after the deletion because the list being walked may have changed, and an unknown id
    // fails the test.
    auto removeNow = [this](const std::string& id) {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) {
                ASSERT_EQ(await(parts->removal().deleteClip(item)), HistoryClipDeletion::Result::deleted);
                return;
            }
        }
        FAIL() << id;
    };
    removeNow("old");
    clock.advance(std::chrono::hours(24 * 20));
    removeNow("young");
    ASSERT_EQ(parts->recentlyDeletedBin().rows.get().size(), 2u);
    // A row in the bin has an id of its own, and its payload is stored under that id. It is noted
    // now because the row will be gone when the payload is checked.
    std::string oldKeptID;
    for (const auto& row : parts->recentlyDeletedBin().rows.get()) {
        if (row.originalID == "old") oldKeptID = row.metadata.id;
    }
    ASSERT_TRUE(storage.payloadIsStored(oldKeptID));
    // Thirty days and a minute after the first removal.
    clock.advance(std::chrono::hours(24 * 10) + std::chrono::minutes(1));
    // By now "old" has been in the bin for 30 days and a minute and "young" for 10 days and a
    // minute, so only the first is past the limit.
    await(parts->removal().performDataRetentionCleanup());
    const auto rows = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].originalID, "young");
    // The row leaves the bin with the cleanup itself, while the payload is looked for only after
    // the queues are drained, as its removal may still be under way.
    runAll();
    EXPECT_FALSE(storage.payloadIsStored(oldKeptID));
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"live"}));
}

TEST_F(LaunchLoadTests, RecentlyDeletedIsReadAfterTheLoadOrSetAsideWhenUnreadable) {
    // With no bin file in the folder the state is still loaded: a missing file means an empty bin,
    // not a failure.
    useHistory(make(true));
    load();
    EXPECT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);

    {
        std::ofstream out(folder / "recently-deleted.json");
        out << "not sealed";
    }
    // A fresh manager is needed, since the first one has already read its bin.
    useHistory(make(true));
    load();
    EXPECT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::setAside);
    // The unreadable file no longer stands under its usual name, so a later launch will not
    // stumble over it again.
    EXPECT_FALSE(std::filesystem::exists(folder / "recently-deleted.json"));
}

} // namespace
} // namespace velmora::testing
