/*
 * Checks the ways the history is emptied: a clear that keeps pinned clips and snippets, a total
 * clear, and an audited erasure of stored data. They share an erasure generation, which others can
 * compare to notice an erasure, and a count of erasures in flight that must return to zero on
 * success, failure and teardown. A clear asked for before the history is read is owed: it is held
 * in memory, and on disk in a record bound to the index it was meant for. Outcomes name the clips
 * and steps that left data behind.
 */
#include "tests/app/history_operations/OperationsFixture.hpp"

#include "app/history/PendingHistoryErasure.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "tests/support/BoundedStack.hpp"
#include "tests/support/NestedJSONFixture.hpp"

#include <fstream>

namespace velmora {
namespace {

using testing::OperationsFixture;
using testing::withNestedTooDeepMember;
using Ids = std::vector<std::string>;
using Erasure = PendingHistoryErasure;

class ClearTest : public OperationsFixture {};

// One clear meets each kind of clip: two captured ones go, the snippet "S" and the pinned "P"
// stay. Removal is then checked in the list, the ledger, the posted reason and Recently Deleted.
TEST_F(ClearTest, KeepsPinnedClipsAndSnippetsAndRecordsTheRest) {
    VelmoraItem captured = capture("C", 10);
    VelmoraItem noKind = capture("N", 11);
    noKind.syncRevision = 7;
    VelmoraItem snippet = testing::snippet("S", 12);
    storePayload("S");
    VelmoraItem pinned = testing::pinnedClip("P", 13, 13);
    storePayload("P");
    for (const auto& item : {captured, noKind, snippet, pinned}) manager->insertIntoHistory(item);
    // An unloaded row that is also a loaded clip is recorded once, with the larger version.
    ClipboardHistoryMetadata row = testing::rowOf(testing::clip("N", 11));
    // "N" is loaded with revision 7 and unloaded with 9. The ledger must hold one deletion for it,
    // at 9; recording 7 would leave the newer version of the row undeclared as deleted.
    row.syncRevision = 9;
    manager->setUnloadedHistoryRows({row});
    runAll();
    ASSERT_TRUE(parts->removal().clearHistoryWouldRemoveAClip());

    const auto generation = parts->removal().erasureGeneration();
    await(parts->removal().clearHistory(true));

    // Only which clips remain matters, so the ids are sorted before they are compared.
    auto ids = testing::idsOf(manager->clipboardItems());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Ids{"P", "S"}));
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
    EXPECT_EQ(ledgers.deletions, (std::vector<std::pair<std::string, std::int64_t>>{{"C", 1}, {"N", 9}}));
    EXPECT_EQ(parts->removal().finishedHistoryClears.get(), 1);
    // A clear that keeps pinned clips moves the generation by one. The total clear in the next
    // test moves it by two.
    EXPECT_EQ(parts->removal().erasureGeneration(), generation + 1);
    EXPECT_EQ(parts->removal().erasuresInFlight(), 0);
    EXPECT_TRUE(settings->objectForKey(HistoryRemoval::historyLastClearedAtKey).has_value());
    EXPECT_EQ(historyChangeReasons().back(), "userDelete");
    // Removed clips wait in Recently Deleted with their payloads.
    EXPECT_EQ(parts->recentlyDeletedBin().rows.get().size(), 2u);
    for (const auto& kept : parts->recentlyDeletedBin().rows.get()) EXPECT_TRUE(hasPayload(kept.metadata.id));
    // Only a pinned clip and a snippet are left, so the question has turned from true to false
    // although the list is not empty.
    EXPECT_FALSE(parts->removal().clearHistoryWouldRemoveAClip());
    expectStorageCountInStep();

    // Clearing again removes nothing and still finishes.
    await(parts->removal().clearHistory(true));
    EXPECT_EQ(parts->removal().finishedHistoryClears.get(), 2);
    EXPECT_EQ(manager->clipboardItems().size(), 2u);
}

// Passing false drops the exception for pinned clips, so "P" goes with "C". The generation moves
// once as the clear starts and once as it ends: work begun before it, or during it, sees a
// different number afterwards.
TEST_F(ClearTest, TotalClearRemovesEverythingAndMovesTheGenerationAtBothEnds) {
    manager->insertIntoHistory(capture("C", 10));
    manager->insertIntoHistory(testing::pinnedClip("P", 11, 11));
    storePayload("P");
    runAll();
    const auto generation = parts->removal().erasureGeneration();
    await(parts->removal().clearHistory(false));
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_EQ(parts->removal().erasureGeneration(), generation + 2);
    EXPECT_EQ(parts->removal().erasuresInFlight(), 0);
    EXPECT_TRUE(storedIDs().empty());
}

TEST_F(ClearTest, ATotalClearThatFailsPartWayEndsItsErasure) {
    // The launch load is still on its way, so the total clear erases the index
    // before the merge; that step fails.
    build(true);
    loadState.failPreMergeErasure = true;
    const auto generation = parts->removal().erasureGeneration();
    // The failure reaches the caller as an exception rather than as an outcome with a failed step.
    EXPECT_THROW(await(parts->removal().clearHistory(false)), std::runtime_error);
    EXPECT_EQ(loadState.preMergeErasures, 1);
    // Nothing is left under way: captures and store writes are not held back.
    EXPECT_EQ(parts->removal().erasuresInFlight(), 0);
    // The second move of the generation happens on the way out of the exception too, so it is the
    // same + 2 as for a total clear that succeeds.
    EXPECT_EQ(parts->removal().erasureGeneration(), generation + 2);
}

TEST_F(ClearTest, AClearSaysWhichClipsItsDataStayedFor) {
    // C's thumbnail cannot be erased; Recently Deleted does not take C (no payload).
    manager->insertIntoHistory(testing::clip("C", 10));
    // "D" has a payload and goes the ordinary way. It shows that the outcome names only the clip
    // whose data stayed, not each clip of the clear.
    manager->insertIntoHistory(capture("D", 11));
    runAll();
    makeUnerasable("C#thumb");
    const HistoryErasureOutcome outcome = await(parts->removal().clearHistory(true));
    EXPECT_FALSE(outcome.succeeded());
    // Data left for a clip and failed steps are reported apart. Here no step failed as a whole,
    // yet the one id in dataLeftFor is enough for succeeded() to be false.
    EXPECT_EQ(outcome.dataLeftFor, (Ids{"C"}));
    EXPECT_TRUE(outcome.failedSteps.empty());
    // The clip leaves the list even though its thumbnail could not be erased, so the outcome is
    // the only sign the caller gets.
    EXPECT_TRUE(manager->clipboardItems().empty());

    // With the obstacle gone, the next clear reports success: the earlier failure is not carried
    // into later outcomes.
    std::filesystem::remove_all(storage.encryptedDataDirectory() / "C#thumb.enc");
    EXPECT_TRUE(await(parts->removal().clearHistory(true)).succeeded());
}

// Thousands of stored rows beyond the loaded window go to Recently Deleted, so
// each removal finishes without waiting on another executor: the clear's loop
// of awaits must not grow the stack with each clip it removes.
TEST_F(ClearTest, ClearingThousandsOfStoredRowsRunsInBoundedStack) {
    // On the 512 KiB stack below, 4000 removals leave about 131 bytes each (524288 / 4000). Even a
    // small frame kept per clip would overflow it.
    constexpr int rowCount = 4000;
    std::vector<ClipboardHistoryMetadata> rows;
    std::filesystem::create_directories(storage.encryptedDataDirectory());
    for (int n = 0; n < rowCount; ++n) {
        const std::string id = "row" + std::to_string(n);
        rows.push_back(testing::rowOf(testing::clip(id, 1000.0 + n)));
        // Each row needs a payload file, since Recently Deleted does not take a clip without one.
        // The files are written directly, so their folder is created first.
        std::ofstream(storage.encryptedDataDirectory() / (id + ".enc")) << "sealed payload";
    }
    manager->insertIntoHistory(capture("C", 10));
    manager->setUnloadedHistoryRows(HistoryRowList(std::move(rows)));
    runAll();

    // Filled inside the callback, as the clear runs on the bounded stack; the check after it shows
    // that the callback got to its end.
    std::optional<HistoryErasureOutcome> outcome;
    testing::runOnBoundedStack(512 * 1024, [&] { outcome = await(parts->removal().clearHistory(true)); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
    EXPECT_EQ(parts->removal().finishedHistoryClears.get(), 1);
    // The 4000 stored rows and the one loaded clip "C" each reach Recently Deleted, and the search
    // index is told of the same number.
    EXPECT_EQ(parts->recentlyDeletedBin().rows.get().size(), std::size_t{rowCount} + 1);
    EXPECT_EQ(search.removed.size(), std::size_t{rowCount} + 1);
}

// Starts each test with the history not yet read, the state in which a clear cannot be carried out
// and is owed instead.
class OwedClearTest : public OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        // Set before build(true), so that the components built there start out waiting for the
        // key.
        loadState.awaitsKey = true;
        build(true);
    }
    std::filesystem::path recordPath() const { return folder / "history.sqlite.owed-erasure"; }
    // Decodes the file afresh on each call, so it shows what is on disk now and not what the
    // components remember. A missing file, one that cannot be read within 65536 bytes and one that
    // does not decode all give nullopt; tests that care which check the path itself.
    std::optional<OwedHistoryErasureRecord> record() const {
        try {
            const Bytes bytes = Files::readFile(recordPath(), 1 << 16);
            return OwedHistoryErasureRecord::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (...) {
            return std::nullopt;
        }
    }
};

TEST_F(OwedClearTest, AClearBeforeTheHistoryIsReadIsOwedAndSurvivesARestart) {
    // The history index the clear is owed to.
    Files::atomicWrite(folder / "history.json", std::string_view("sealed index bytes"));
    ASSERT_FALSE(parts->launchLoad().isHistoryLoaded());
    // What the unread history holds is not known yet, so the answer is yes; a no would suggest
    // that there is nothing to clear.
    EXPECT_TRUE(parts->removal().clearHistoryWouldRemoveAClip());

    await(parts->removal().clearHistory(true));
    // The first value says whether pinned clips are kept, the second whether a wipe has already
    // erased the payloads. A clear that keeps pinned clips therefore owes {true, false}.
    EXPECT_EQ(parts->removal().pendingHistoryErasure(), (Erasure{true, false}));
    ASSERT_TRUE(record().has_value());
    EXPECT_EQ(record()->erasure, (Erasure{true, false}));
    EXPECT_EQ(record()->indexDigest.size(), 64u);

    // A total clear combines with what is owed, in memory and on disk.
    await(parts->removal().clearHistory(false));
    // {true, false} joined with {false, false} gives {false, false}: the wider clear wins, and the
    // record is rewritten to match.
    EXPECT_EQ(parts->removal().pendingHistoryErasure(), (Erasure{false, false}));
    EXPECT_EQ(record()->erasure, (Erasure{false, false}));

    // A restart forgets the memory; the record brings the clear back.
    build(true);
    EXPECT_FALSE(parts->removal().pendingHistoryErasure().has_value());
    // Taking the owed clear reads the record and marks a deferred write as owed. The file stays,
    // so a stop before the clear is carried out does not lose it.
    EXPECT_EQ(parts->removal().takeOwedHistoryErasure(), (Erasure{false, false}));
    EXPECT_TRUE(loadState.deferredWriteOwed);
    EXPECT_TRUE(std::filesystem::exists(recordPath()));
}

// The record holds a digest of the index it was made for. Once "index two" stands in its place the
// digest no longer matches, and carrying out the old clear would remove history it was never asked
// to touch.
TEST_F(OwedClearTest, ARecordMadeAgainstAnotherIndexIsRetired) {
    Files::atomicWrite(folder / "history.json", std::string_view("index one"));
    await(parts->removal().clearHistory(true));
    ASSERT_TRUE(record().has_value());
    Files::atomicWrite(folder / "history.json", std::string_view("index two"));
    build(true);
    EXPECT_EQ(parts->removal().takeOwedHistoryErasure(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(recordPath()));
}

TEST_F(OwedClearTest, MalformedRecordsAreDeletedAndIgnored) {
    // Three ways to be malformed: not JSON at all, a record without its digest, and a string where
    // a boolean belongs. Each must be deleted as well as ignored, or it would be met again at the
    // next start.
    for (const char* text : {"not json", R"({"preservePinned":true,"payloadsErasedByWipe":false})",
                             R"({"preservePinned":"yes","payloadsErasedByWipe":false,"indexDigest":"00"})"}) {
        SCOPED_TRACE(text);
        Files::atomicWrite(recordPath(), std::string_view(text));
        EXPECT_EQ(parts->removal().takeOwedHistoryErasure(), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(recordPath()));
    }
    // A record that nests past the bound is refused before it is built.
    const std::string record = R"({"preservePinned":true,"payloadsErasedByWipe":false,"indexDigest":"00"})";
    // The plain record decodes, so the refusal on the next line can only come from the nested
    // member added to it.
    EXPECT_TRUE(OwedHistoryErasureRecord::decode(record).has_value());
    EXPECT_FALSE(OwedHistoryErasureRecord::decode(withNestedTooDeepMember(record)).has_value());
}

// No index file was written here, so there is nothing to take a digest of. The clear is still owed
// in memory, but no record is made that could not be matched to an index later.
TEST_F(OwedClearTest, NoDigestMeansNoRecord) {
    await(parts->removal().clearHistory(true));
    EXPECT_EQ(parts->removal().pendingHistoryErasure(), (Erasure{true, false}));
    EXPECT_FALSE(std::filesystem::exists(recordPath()));
}

TEST_F(ClearTest, OwedRecordsAreRetiredOnlyOnceTheStoreHoldsTheResult) {
    const auto record = folder / "history.sqlite.owed-erasure";
    const auto legacy = folder / "history.json.owed-erasure";
    // Both the current record name and the older one are laid down. Their content is not a valid
    // record, which does not matter: they are retired by path.
    Files::atomicWrite(record, std::string_view("{}"));
    Files::atomicWrite(legacy, std::string_view("{}"));
    // Not cut over to the store yet: the records wait for a later launch.
    await(parts->removal().retireOwedHistoryErasureRecordAfterStoreWrites());
    EXPECT_TRUE(std::filesystem::exists(record));

    manager->insertIntoHistory(capture("A", 10));
    runAll();
    // The first row written moves the history over to the store. From here on only the failing
    // writes can hold the records back.
    ASSERT_TRUE(parts->launchLoad().isHistoryStoreCutOver());
    failWrites = true;
    manager->insertIntoHistory(capture("B", 11));
    runAll();
    await(parts->removal().retireOwedHistoryErasureRecordAfterStoreWrites());
    // "B" has not reached the store, so the record has to stay: deleting it now could lose the
    // clear if the app stopped before the write succeeded.
    EXPECT_TRUE(std::filesystem::exists(record));

    failWrites = false;
    // The same call now finds writes working and removes both files; no further change to the
    // history is needed to set it off.
    await(parts->removal().retireOwedHistoryErasureRecordAfterStoreWrites());
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_FALSE(std::filesystem::exists(legacy));
}

// Keeping pinned clips combines as "and", the wipe as "or". So {false, true} with {true, false}
// gives {false, true}: pinned clips go, and the payloads count as erased.
TEST(PendingHistoryErasureCombining, KeepsPinnedOnlyWhenBothDoAndWipedWhenEitherDid) {
    struct Case {
        Erasure a, b, combined;
    };
    for (const Case& c : {Case{{true, false}, {true, false}, {true, false}}, Case{{true, false}, {false, false}, {false, false}},
                          Case{{true, true}, {true, false}, {true, true}}, Case{{false, true}, {true, false}, {false, true}}}) {
        // Tried in both orders, since the result must not depend on which erasure was asked for
        // first.
        EXPECT_EQ(c.a.combined(c.b), c.combined);
        EXPECT_EQ(c.b.combined(c.a), c.combined);
    }
}

class TotalErasureTest : public OperationsFixture {};

// Nothing to delete is still a success: the entry says "0" deleted and is written all the same,
// and the generation moves by two as in a total clear.
TEST_F(TotalErasureTest, AnEmptyHistoryIsErasedAndAuditedAsSuccess) {
    const auto generation = parts->removal().erasureGeneration();
    await(parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
    ASSERT_EQ(audit.entries.size(), 1u);
    const auto& details = audit.entries[0].details;
    EXPECT_EQ(details.at("action"), "clear_all_stored_data");
    EXPECT_EQ(details.at("userId"), "tester");
    EXPECT_EQ(details.at("deletedItemCount"), "0");
    EXPECT_EQ(details.at("result"), "success");
    EXPECT_EQ(parts->removal().erasureGeneration(), generation + 2);
    EXPECT_EQ(parts->removal().erasuresInFlight(), 0);
    EXPECT_EQ(historyChangeReasons().back(), "userDelete");
}

TEST_F(TotalErasureTest, ErasesEveryClipAndCountsDuplicatesOnce) {
    VelmoraItem a = capture("A", 10);
    a.syncRevision = 3;
    manager->insertIntoHistory(a);
    manager->insertIntoHistory(capture("B", 11));
    runAll();
    ClipboardHistoryMetadata row = testing::rowOf(testing::clip("A", 10));
    // "A" is loaded at revision 3 and unloaded at 5. It counts once, so with "B" the audit says
    // "2", and the ledger records the larger revision, 5.
    row.syncRevision = 5;
    manager->setUnloadedHistoryRows({row});
    // The category file and its set-aside unreadable copy belong to the erasure. The ".bak" file,
    // with a name of neither form, must survive it.
    Files::atomicWrite(folder / "category-store.json", std::string_view("{}"));
    Files::atomicWrite(folder / "category-store.unreadable-1.json", std::string_view("{}"));
    Files::atomicWrite(folder / "category-store.json.bak", std::string_view("{}"));

    await(parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::gdprDelete));
    EXPECT_TRUE(manager->clipboardItems().empty());
    // Unlike a clear that keeps pinned clips, this erasure leaves no payloads, and the store file
    // itself is gone.
    EXPECT_FALSE(hasPayload("A"));
    EXPECT_FALSE(hasPayload("B"));
    EXPECT_FALSE(std::filesystem::exists(folder / "history.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(folder / "category-store.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "category-store.unreadable-1.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / "category-store.json.bak"));
    EXPECT_EQ(audit.entries.back().details.at("deletedItemCount"), "2");
    EXPECT_EQ(audit.entries.back().details.at("result"), "success");
    EXPECT_EQ(ledgers.deletions, (std::vector<std::pair<std::string, std::int64_t>>{{"A", 5}, {"B", 1}}));
}

TEST_F(TotalErasureTest, AnErasureThatLeavesDataBehindIsNotAuditedAsSuccess) {
    // history.json cannot be removed: a folder with content stands in its place.
    std::filesystem::create_directories(folder / "history.json" / "held");
    Files::atomicWrite(folder / "history.sqlite.owed-erasure", std::string_view("{}"));
    // The erasure returns normally despite the step that failed; the failure is told by the audit
    // entry, which names the step.
    await(parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
    ASSERT_EQ(audit.entries.size(), 1u);
    EXPECT_EQ(audit.entries[0].details.at("result"), "failure");
    EXPECT_EQ(audit.entries[0].details.at("failedSteps"), "historyIndex");
    // The owed-erasure record stays while the index it belongs to is still there.
    EXPECT_TRUE(std::filesystem::exists(folder / "history.sqlite.owed-erasure"));
    EXPECT_EQ(parts->removal().erasuresInFlight(), 0);
}

// Moves the awaiting task to the given executor and then ends. Until that executor runs its queue,
// whoever awaits this stays suspended.
Task<void> parkOn(Executor& executor) { co_await resumeOn(executor); }

TEST_F(TotalErasureTest, AnErasureTornDownWhileItWaitsEndsItsErasure) {
    // The search index is cleared on an executor that shuts down while the
    // erasure waits for it: the erasure's task is torn down mid-way.
    auto parking = std::make_unique<ManualExecutor>(clock);
    auto withParking = services();
    // The hook holds a bare pointer to the executor. The test keeps ownership, so that it can
    // destroy the executor at the moment it chooses.
    withParking.clearSearchIndex = [executor = parking.get()] { return parkOn(*executor); };
    rebuildWith(std::move(withParking));
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    const auto generation = parts->removal().erasureGeneration();

    auto erasure =
        spawn(main, parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
    runAll();
    // The test never runs the parking executor, so the erasure must be stuck at the search index
    // with its count still at one. Otherwise the teardown below would come too late to test
    // anything.
    ASSERT_FALSE(erasure.isDone());
    EXPECT_EQ(parts->removal().erasuresInFlight(), 1);

    // Destroying the executor drops the waiting step. The erasure ends with CancelledError, and
    // its closing bookkeeping must still run: a count left at one would look like an erasure that
    // never ends.
    parking.reset();
    runAll();
    EXPECT_THROW(erasure.result(), CancelledError);
    EXPECT_EQ(parts->removal().erasuresInFlight(), 0);
    EXPECT_EQ(parts->removal().erasureGeneration(), generation + 2);
}

TEST_F(TotalErasureTest, ErasureHooksThatWereNotGivenAreReportedNotSkipped) {
    auto withoutHooks = services();
    // A hook that is absent cannot have erased its data, so its step has to appear as failed.
    // Skipping it silently would let the audit say "success".
    withoutHooks.removeCategoryData = nullptr;
    withoutHooks.clearOriginDeviceNames = nullptr;
    withoutHooks.clearSearchIndex = nullptr;
    rebuildWith(std::move(withoutHooks));

    const HistoryErasureOutcome erased =
        await(parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
    EXPECT_EQ(erased.failedSteps, (Ids{"searchIndex", "categories"}));
    EXPECT_EQ(audit.entries.back().details.at("result"), "failure");
    // The audit joins the step names with a comma, in the same order as the outcome lists them.
    EXPECT_EQ(audit.entries.back().details.at("failedSteps"), "searchIndex,categories");

    const HistoryErasureOutcome cleared = await(parts->removal().clearHistory(false));
    // The total clear has its own steps: it reports the origin device names, and neither the
    // search index nor the categories.
    EXPECT_EQ(cleared.failedSteps, (Ids{"originDeviceNames"}));
    EXPECT_EQ(parts->removal().erasuresInFlight(), 0);
}

TEST_F(TotalErasureTest, GivenErasureHooksRunAndTheErasureSucceeds) {
    const HistoryErasureOutcome erased =
        await(parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
    EXPECT_TRUE(erased.succeeded());
    EXPECT_EQ(searchIndexClears, 1);
    EXPECT_EQ(categoryRemovals, 1);
    EXPECT_EQ(originNameClears, 1);
    // The total clear runs the origin-name hook as well, which takes its counter from 1 to 2.
    EXPECT_TRUE(await(parts->removal().clearHistory(false)).succeeded());
    EXPECT_EQ(originNameClears, 2);
}

TEST_F(TotalErasureTest, AHistoryFolderThatCannotBeListedIsNotReportedAsCleared) {
    // The folder that should hold history.json and the category files is a file.
    Files::atomicWrite(folder / "blocker", std::string_view("not a folder"));
    // The components are built by hand because the history path must lie under "blocker", a plain
    // file. Listing that folder then fails, which is different from finding it empty.
    HistoryComponents::Inputs dependencies{main,
                                           writeQueue,
                                           clock,
                                           *settings,
                                           center,
                                           encryption,
                                           storage,
                                           opener,
                                           std::make_unique<HeaderTableIndex>(),
                                           search,
                                           companions,
                                           ledgers,
                                           folder / "blocker" / "history.json",
                                           false};
    arrange(dependencies);
    parts = std::make_unique<HistoryComponents>(std::move(dependencies));
    manager = &parts->manager();
    const HistoryErasureOutcome erased =
        await(parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
    // Other steps may fail on the same path, so the test looks for "categories" in the list
    // instead of comparing the whole of it.
    EXPECT_NE(std::find(erased.failedSteps.begin(), erased.failedSteps.end(), "categories"), erased.failedSteps.end());
}

TEST_F(TotalErasureTest, BeforeTheHistoryIsLoadedTheErasureIsOwedAsAWipe) {
    loadState.awaitsKey = false;
    // One row is known to the store while no clip is loaded yet. That row is where the audited
    // count of "1" comes from.
    loadState.stored = {{"stored-1", 4}};
    build(true);
    await(parts->removal().clearHistory(true));
    await(parts->removal().performUserDataDeletion(HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
    // The clear owes {true, false} and the erasure adds a wipe. Together they make {false, true}:
    // pinned clips go too, and the payloads are marked as already erased.
    EXPECT_EQ(parts->removal().pendingHistoryErasure(), (Erasure{false, true}));
    EXPECT_EQ(audit.entries.back().details.at("deletedItemCount"), "1");
}

} // namespace
} // namespace velmora

#include "app/history/ClearHistoryRequest.hpp"

namespace velmora {
namespace {

// Both requests are posted while the popup is visible. The first hides it, which sets visible to
// false, so the second finds nothing to hide and only asks to clear: hide, clear, clear.
TEST_F(ClearTest, EachClearRequestHidesAVisiblePopupThenAsksToClear) {
    std::vector<std::string> steps;
    bool visible = true;
    // The returned token is held in a local, so the observation lasts through the posts and the
    // run that handles them.
    ObservationToken token = ClearHistoryRequest::observe(
        center, main, [&visible] { return visible; },
        [&steps, &visible] {
            steps.push_back("hide");
            visible = false;
        },
        [&steps] { steps.push_back("clear"); });
    center.post(ClearHistoryRequest::notificationName);
    center.post(ClearHistoryRequest::notificationName);
    // Posting alone runs none of the callbacks. They wait for the main executor, so visibility is
    // asked when each request is handled and not when it is posted.
    EXPECT_TRUE(steps.empty());
    runAll();
    EXPECT_EQ(steps, (std::vector<std::string>{"hide", "clear", "clear"}));
}

} // namespace
} // namespace velmora
