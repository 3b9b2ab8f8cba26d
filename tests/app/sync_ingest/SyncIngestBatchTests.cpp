#include "tests/app/sync_ingest/SyncIngestFixture.hpp"

#include "app/history/ImportBatchJournal.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "tests/support/LogCapture.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// A pass's clips taken in together: new clips are filed several at a time,
// their payload files flushed at once and then their rows in one transaction.
class SyncBatchTest : public testing::SyncIngestFixture {
protected:
    // The history lives in history.sqlite already: the move there files its first clips one by one.
    void SetUp() override {
        SyncIngestFixture::SetUp();
        parts->launchLoad().cutOverToHistoryStore();
        runAll();
        ASSERT_TRUE(parts->launchLoad().isHistoryStoreCutOver());
    }

    std::filesystem::path journal = ImportBatchJournal::pathIn(folder.path());

    static std::string arrivalText(const std::string& id) { return "synced text of " + id; }

    // A new clip from another computer, bound to its id, changed at `modifiedAt`;
    // with `plaintext`, the sealed bytes travel with it.
    SyncArrival arrival(const std::string& id, double modifiedAt, bool withPlaintext = true) {
        SyncArrival arriving = boundTextArrival(id, arrivalText(id), 1, modifiedAt);
        const std::string encoded = textData(arrivalText(id)).encode();
        if (withPlaintext) arriving.plaintext = Bytes(encoded.begin(), encoded.end());
        return arriving;
    }

    std::vector<SyncArrival> arrivals(const std::vector<std::string>& ids) {
        std::vector<SyncArrival> batch;
        double at = 500;
        for (const auto& id : ids) batch.push_back(arrival(id, at++));
        return batch;
    }

    std::set<std::string> storedSet() const {
        const auto ids = storedIDs();
        return {ids.begin(), ids.end()};
    }

    std::vector<std::string> rowWrites() const {
        std::vector<std::string> lines;
        for (const auto& line : writeLog) {
            if (line.rfind("insert", 0) == 0 || line.rfind("upsert", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    std::string storedTextOf(const std::string& id) {
        const Bytes plain = encryption.decrypt(storage.readStoredPayload(id));
        return *ClipboardData::decode(std::string(plain.begin(), plain.end())).text;
    }
};

TEST_F(SyncBatchTest, NewClipsLandTogetherAndAreAllThereAfterwards) {
    auto deps = bridge();
    // One arrives with its plaintext, one without: both are stored as sealed.
    std::vector<SyncArrival> batch = arrivals({"A", "B", "C", "D"});
    batch[2].plaintext.reset();
    const auto outcomes = await(deps.ingestBatch(std::move(batch)));
    await(deps.finishApplying());
    runAll();

    ASSERT_EQ(outcomes.size(), 4U);
    for (const auto& outcome : outcomes) EXPECT_FALSE(outcome);
    // One transaction for the four rows, and no row written on its own.
    EXPECT_EQ(rowWrites(), std::vector<std::string>{"insert A B C D"});
    EXPECT_EQ(storedSet(), (std::set<std::string>{"A", "B", "C", "D"}));
    for (const std::string id : {"A", "B", "C", "D"}) {
        ASSERT_TRUE(loaded(id)) << id;
        EXPECT_EQ(loaded(id)->content, arrivalText(id));
        EXPECT_EQ(storedTextOf(id), arrivalText(id));
        EXPECT_EQ(storedRow(id).syncRevision, 1);
        // Not a secret: its text is not taken for one anywhere else.
        EXPECT_FALSE(SecretScanner::registryFinding(arrivalText(id))) << id;
    }
    EXPECT_EQ(historyChangeReasons(), std::vector<std::string>{"peerSync"});
    EXPECT_TRUE(parts->storeWriter().writes().syncSnapshot().pendingUpserts.empty());
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A pass runs on an executor of its own. What it hands the history (a batch, a single clip, a
// deletion, the listing it starts from) is done on the main executor, where the popup reads the
// history meanwhile: a clip taken in or removed on the pass's thread frees strings the main thread
// is reading.
TEST_F(SyncBatchTest, WhatAPassOnItsOwnExecutorHandsTheHistoryIsDoneOnMain) {
    ManualExecutor pass{clock};
    std::vector<std::string> offMain;
    const auto noteOffMain = [this, &offMain](const char* step) {
        if (Executor::current() != &main) offMain.emplace_back(step);
    };
    HistorySyncItemStoreBinding::HistoryView view = HistoryPorts::syncHistoryView(*parts);
    view.ingestBatch = [noteOffMain, inner = view.ingestBatch](std::vector<SyncArrival> arrivals) {
        noteOffMain("a batch taken in");
        return inner(std::move(arrivals));
    };
    view.ingest = [noteOffMain, inner = view.ingest](std::string id, EncryptedData encrypted, std::int64_t version,
                                                     Date modifiedAt, std::vector<std::string> contentTypes,
                                                     std::optional<SyncItemMutableState> mutableState) {
        noteOffMain("a clip taken in");
        return inner(std::move(id), std::move(encrypted), version, modifiedAt, std::move(contentTypes),
                     std::move(mutableState));
    };
    view.removeLocally = [noteOffMain, inner = view.removeLocally](std::vector<std::string> ids) {
        noteOffMain("a deletion");
        return inner(std::move(ids));
    };
    view.pendingWrites = [noteOffMain, inner = view.pendingWrites] {
        noteOffMain("the listing's queued writes");
        return inner();
    };
    auto deps = HistorySyncItemStoreBinding::make(std::move(view), storage, encryption, main, background, tombstones);
    const auto onThePass = [&](auto task) {
        auto handle = spawn(pass, std::move(task));
        ManualExecutor::runUntilAllIdle({&main, &background, &writeQueue, &storeQueue, &pass});
        return handle.result();
    };

    const auto outcomes = onThePass(deps.ingestBatch(arrivals({"A", "B"})));
    for (const auto& outcome : outcomes) EXPECT_FALSE(outcome);
    onThePass(deps.ingest("C", textPayload(arrivalText("C")), 1, Date(600), {"text"}, state(true)));
    onThePass(deps.removeLocally({"A"}));
    const auto listing = onThePass(deps.historyMetadata());
    onThePass(deps.finishApplying());

    EXPECT_TRUE(offMain.empty()) << ::testing::PrintToString(offMain);
    EXPECT_FALSE(loaded("A"));
    ASSERT_TRUE(loaded("B"));
    ASSERT_TRUE(loaded("C"));
    EXPECT_EQ(loaded("C")->content, arrivalText("C"));
    std::vector<std::string> listed = testing::idsOf(listing);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"B", "C"}));
}

// The rows that landed together open as any other row does: the store's search finds each clip by its text.
TEST_F(SyncBatchTest, TheStoresSearchFindsEveryClipFiledTogetherByItsText) {
    auto deps = bridge();
    (void)await(deps.ingestBatch(arrivals({"A", "B", "C"})));
    await(deps.finishApplying());
    runAll();
    Logger::setMinimumLevel(LogLevel::debug);
    testing::LogCapture log("HistoryStoreBrowser");
    for (const std::string id : {"A", "B", "C"}) {
        EXPECT_EQ(testing::idsOf(await(parts->storeSearch().searchHistoryStore(arrivalText(id), 10, nullptr, {}))),
                  std::vector<std::string>{id});
    }
    Logger::setMinimumLevel(LogLevel::fault);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("did not open"), std::string::npos) << line;
}

// An arrival filed with a category is written again as soon as it is listed. An index whose
// entries were taken before that write landed reads the rewritten row: it opens under the
// revision the row names now, is searched by its text and is not reported as unopenable.
TEST_F(SyncBatchTest, AnArrivalRewrittenWhileTheIndexReadsItIsSearchedAndNotReportedUnopenable) {
    auto deps = bridge();
    std::vector<SyncArrival> batch = arrivals({"A"});
    batch[0].mutableState->category = "work";
    Logger::setMinimumLevel(LogLevel::debug);
    testing::LogCapture log("HistoryStoreBrowser");
    auto ingesting = spawn(main, deps.ingestBatch(std::move(batch)));
    // The store's queue runs only when nothing else can, up to where A is listed (its entry at the
    // revision it landed with) and its rewrite has begun.
    const auto rewriteBegun = [&] {
        const auto entry = parts->storeWriter().headerTable().entry("A");
        return entry && std::count(writeLog.begin(), writeLog.end(), "upsert A") > 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!rewriteBegun()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "A was not rewritten after it was listed";
        if (!(main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne())) {
            std::this_thread::yield();
        }
    }
    // The rewrite reads the row and comes back to seal it: its write goes to the store next.
    while (storeQueue.runOne()) {
    }
    const std::int64_t listedRevision = parts->storeWriter().headerTable().entry("A")->overviewRevision;
    // The search takes its entries as they are now; its read of A's overview queues behind the rewrite.
    auto searching = spawn(main, parts->storeSearch().searchHistoryStore(arrivalText("A"), 10, nullptr, {}));
    runAll();
    ASSERT_TRUE(ingesting.isDone());
    ASSERT_TRUE(searching.isDone());
    Logger::setMinimumLevel(LogLevel::fault);
    EXPECT_GT(parts->storeWriter().headerTable().entry("A")->overviewRevision, listedRevision)
        << "the rewrite sealed A's overview again";
    EXPECT_EQ(testing::idsOf(searching.result()), std::vector<std::string>{"A"});
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("did not open and are not searched"), std::string::npos) << line;
}

// An overview that does not open under the revision its row names is still reported.
TEST_F(SyncBatchTest, AnOverviewThatDoesNotOpenUnderItsRowsRevisionIsReported) {
    auto deps = bridge();
    (void)await(deps.ingestBatch(arrivals({"A"})));
    await(deps.finishApplying());
    runAll();
    const auto database = parts->storeWriter().database();
    ASSERT_TRUE(database);
    const auto stored = await(database->row("A"));
    ASSERT_TRUE(stored && stored->overview);
    Bytes damaged = *stored->overview;
    damaged.back() ^= 0xFF;
    await(database->updateMeta("A", stored->meta, std::optional<Bytes>(damaged)));
    Logger::setMinimumLevel(LogLevel::debug);
    testing::LogCapture log("HistoryStoreBrowser");
    (void)await(parts->storeSearch().searchHistoryStore(arrivalText("A"), 10, nullptr, {}));
    Logger::setMinimumLevel(LogLevel::fault);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::string("1 overviews of history.sqlite did not open and are not searched by text")),
              1);
}

TEST_F(SyncBatchTest, APayloadFileThatCannotBeWrittenKeepsNothingOfItsBatchAndReportsEveryClip) {
    auto deps = bridge();
    // B's file cannot be placed (a folder holds its name): the batch fails after A's file was placed.
    const std::filesystem::path blocked = storage.payloadFileOf("B");
    std::filesystem::create_directories(blocked / "held");
    const auto outcomes = await(deps.ingestBatch(arrivals({"A", "B", "C"})));
    await(deps.finishApplying());
    runAll();

    ASSERT_EQ(outcomes.size(), 3U);
    for (const auto& outcome : outcomes) EXPECT_TRUE(outcome);
    for (const std::string id : {"A", "C"}) EXPECT_FALSE(hasPayload(id)) << id;
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "held")) << "nothing of B was written over what holds its name";
    for (const std::string id : {"A", "B", "C"}) EXPECT_FALSE(loaded(id)) << id;
    EXPECT_TRUE(storedIDs().empty());
    EXPECT_TRUE(rowWrites().empty());
    EXPECT_TRUE(historyChangeReasons().empty());
    EXPECT_FALSE(std::filesystem::exists(journal));

    // The next pass brings them again and they land.
    std::filesystem::remove_all(blocked);
    const auto again = await(deps.ingestBatch(arrivals({"A", "B", "C"})));
    runAll();
    for (const auto& outcome : again) EXPECT_FALSE(outcome);
    EXPECT_EQ(storedSet(), (std::set<std::string>{"A", "B", "C"}));
}

// Whatever step a kill lands on, the next launch finds no row without its file,
// and every payload file without a row is named in the journal it sweeps by.
TEST_F(SyncBatchTest, AtEveryStepAKillLeavesNoRowWithoutItsFileAndNoFileTheLaunchCannotSweep) {
    auto deps = bridge();
    const std::vector<std::string> ids{"A", "B", "C", "D", "E"};
    auto handle = spawn(main, deps.ingestBatch(arrivals(ids)));
    bool sawFilesBeforeRows = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!handle.isDone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch did not finish";
        const bool ran = main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne();
        if (!ran) {
            std::this_thread::yield();
            continue;
        }
        const std::set<std::string> stored = storedSet();
        std::set<std::string> named;
        if (const auto lines = ImportBatchJournal::read(journal)) named.insert(lines->begin(), lines->end());
        for (const auto& id : ids) {
            if (stored.contains(id)) {
                ASSERT_TRUE(hasPayload(id)) << id << " has a row but no payload file";
            }
            if (hasPayload(id) && !stored.contains(id)) {
                ASSERT_TRUE(named.contains(id)) << id << " has a payload file but no row and no journal line";
                sawFilesBeforeRows = true;
            }
            if (loaded(id)) {
                ASSERT_TRUE(stored.contains(id)) << id << " listed before its row landed";
            }
        }
    }
    EXPECT_TRUE(sawFilesBeforeRows);
    for (const auto& outcome : handle.result()) EXPECT_FALSE(outcome);
    runAll();
    EXPECT_EQ(storedSet(), std::set<std::string>(ids.begin(), ids.end()));
    EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(SyncBatchTest, TheLaunchAfterAKillBetweenFilesAndRowsRemovesTheFilesAndListsNothingOfThem) {
    auto deps = bridge();
    auto handle = spawn(main, deps.ingestBatch(arrivals({"A", "B"})));
    // The store's queue is held: the files are placed and named, no row lands.
    while (main.runOne() || background.runOne() || writeQueue.runOne()) {
    }
    ASSERT_TRUE(hasPayload("A") && hasPayload("B"));
    ASSERT_TRUE(storedIDs().empty());
    // What a kill now leaves on disk.
    testing::TemporaryFolder killed;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::filesystem::copy(entry.path(), killed.path() / entry.path().filename(),
                              std::filesystem::copy_options::recursive);
    }
    while (!handle.isDone()) {
        if (!(main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne())) {
            std::this_thread::yield();
        }
    }
    runAll();

    // The data folder as the kill left it, launched again.
    manager = nullptr;
    parts.reset();
    runAll();
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove_all(entry);
    for (const auto& entry : std::filesystem::directory_iterator(killed.path())) {
        std::filesystem::copy(entry.path(), folder.path() / entry.path().filename(),
                              std::filesystem::copy_options::recursive);
    }
    build(false);
    // A capture opens history.sqlite, as the launch's load does.
    manager->insertIntoHistory(capture("later", 900));
    runAll();
    // What the launch runs once the history is loaded.
    EXPECT_EQ(await(parts->importFiling().sweepInterruptedImport()), 2U);
    EXPECT_EQ(storedIDs(), std::vector<std::string>{"later"});
    EXPECT_FALSE(loaded("A") || loaded("B"));
    EXPECT_FALSE(hasPayload("A"));
    EXPECT_FALSE(hasPayload("B"));
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// Near Maximum items each arrival is weighed against the history every arrival
// before it left, as when they come one at a time.
TEST_F(SyncBatchTest, AtTheItemLimitOlderArrivalsAreDeclinedAsOneAtATime) {
    settings->set("maxHistoryItems", 3);
    auto deps = bridge();
    std::vector<SyncArrival> batch;
    for (const auto& [id, at] : std::vector<std::pair<std::string, double>>{
             {"n500", 500}, {"n400", 400}, {"n300", 300}, {"n200", 200}, {"n100", 100}}) {
        batch.push_back(arrival(id, at));
    }
    const auto outcomes = await(deps.ingestBatch(std::move(batch)));
    runAll();
    for (const auto& outcome : outcomes) EXPECT_FALSE(outcome);
    for (const std::string id : {"n500", "n400", "n300"}) EXPECT_TRUE(loaded(id)) << id;
    for (const std::string id : {"n200", "n100"}) {
        EXPECT_FALSE(loaded(id)) << id;
        EXPECT_FALSE(hasPayload(id)) << id;
        EXPECT_TRUE(parts->syncIngest().declinedOnArrivalThisLaunch().contains(id)) << id;
    }
    EXPECT_EQ(storedSet(), (std::set<std::string>{"n500", "n400", "n300"}));
}

// Clips the history holds already, arrivals that do not decode, and new clips
// mixed in one pass: each gets its own outcome, in order.
TEST_F(SyncBatchTest, HeldClipsAndFailuresAmongNewOnesKeepTheirOwnOutcomes) {
    loadClip(testing::clip("held", 100), 1);
    runAll();
    writeLog.clear();
    auto deps = bridge();
    std::vector<SyncArrival> batch = arrivals({"A", "held", "bad", "B"});
    batch[1].version = 5;
    batch[1].modifiedAt = Date(300);
    batch[2].plaintext = Bytes{'n', 'o', 't', ' ', 'j', 's', 'o', 'n'};
    const auto outcomes = await(deps.ingestBatch(std::move(batch)));
    runAll();
    ASSERT_EQ(outcomes.size(), 4U);
    EXPECT_FALSE(outcomes[0]);
    EXPECT_FALSE(outcomes[1]);
    EXPECT_TRUE(outcomes[2]);
    EXPECT_FALSE(outcomes[3]);
    EXPECT_FALSE(loaded("bad"));
    EXPECT_FALSE(hasPayload("bad"));
    EXPECT_EQ(loaded("held")->syncRevision, 5);
    EXPECT_EQ(storedSet(), (std::set<std::string>{"A", "held", "B"}));
    // In the pass's order: the clip before the held one is filed before the held one is stamped.
    const auto writes = rowWrites();
    ASSERT_GE(writes.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(writes.end() - 3, writes.end()),
              (std::vector<std::string>{"insert A", "upsert held", "insert B"}))
        << ::testing::PrintToString(writes);
}

} // namespace
} // namespace velmora
