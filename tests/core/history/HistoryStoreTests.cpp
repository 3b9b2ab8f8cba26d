/*
 * Drives HistoryStore against real SQLite files in a temporary folder and checks what reaches the
 * disk, what survives a reopen and which failure a fault raises. The fixture opens the store with
 * a flush hook that counts its calls and returns a result the test chooses, so a test can see when
 * a flush runs and make it fail. Store operations are tasks that syncWait runs to their end, and
 * two helpers turn a thrown Failure into a value to compare. Some tests copy the database and its
 * log while the store is open, to get the files a crash would leave.
 */
#include "core/history/HistoryTestSupport.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "support/TemporaryFolder.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Failure = HistoryStore::Failure;
using FailureCode = Failure::Code;

// Runs the task and returns the code of the Failure it throws. If nothing is thrown the test is
// marked as failed, and storeClosed is returned only because some value must be; read that message
// first when a comparison with storeClosed passes. Exceptions of other types go through.
template <typename T>
FailureCode failureOf(Task<T> task) {
    try {
        syncWait(std::move(task));
    } catch (const Failure& failure) {
        return failure.code();
    }
    ADD_FAILURE() << "no store failure";
    return FailureCode::storeClosed;
}

// Returns the whole Failure and not just its code, so that a test can also compare the SQLite
// result code or the value the failure carries.
template <typename F>
Failure constructionFailure(F&& make) {
    try {
        make();
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the open should fail";
    return Failure::storeClosed();
}

std::string runCommand(const std::string& command) {
    // The deleter closes the pipe and waits for the command to end. If popen fails the pointer is
    // null, the deleter is not run and the output is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
    // Holds standard output only, with its line ends, which is why the expected texts end in a
    // newline.
    return output;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Listing the folder takes a descriptor of its own, which is counted as well. Only the difference
// between two counts means something.
int openDescriptorCount() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

class HistoryStoreTests : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path path = folder / "history.sqlite";
    // Counts every call of the hook, including the one made by an ordinary open, so a freshly
    // opened store stands at 1.
    int flushes = 0;
    // Read anew at each flush, so a test can make flushes fail or succeed after the store is open.
    // Zero means success.
    std::int32_t hookResult = 0;

    std::unique_ptr<HistoryStore> open() {
        // The hook captures the fixture, so the store must be gone before the fixture is.
        return std::make_unique<HistoryStore>(path, HistoryStore::defaultPragmas(), [this](std::int32_t fd) {
            EXPECT_GE(fd, 0);
            ++flushes;
            return hookResult;
        });
    }
};

TEST_F(HistoryStoreTests, TheSqliteToolSeesExactlyTheSchemaAndSettings) {
    auto store = open();
    // The store is still open here, so the tool reads beside it. The single quotes keep the path
    // one word for the shell.
    const std::string schema = runCommand("sqlite3 '" + path.string() + "' .schema");
    EXPECT_EQ(schema,
              "CREATE TABLE clips(rid INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, meta BLOB NOT NULL, overview BLOB);\n"
              "CREATE TABLE recently_deleted(rid INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, meta BLOB NOT NULL);\n"
              "CREATE TABLE store_info(key TEXT PRIMARY KEY, value BLOB);\n");
    EXPECT_EQ(runCommand("sqlite3 '" + path.string() + "' 'PRAGMA journal_mode;'"), "wal\n");
    // These are the indexes SQLite makes by itself: one for each of the two UNIQUE ids and one for
    // the TEXT primary key. An INTEGER PRIMARY KEY is the rowid itself and needs none.
    EXPECT_EQ(runCommand("sqlite3 '" + path.string() + "' \"SELECT count(*) FROM sqlite_master WHERE type='index';\""),
              "3\n");
    for (const auto& rule : HistoryStore::defaultPragmas()) {
        EXPECT_EQ(syncWait(store->pragmaValue(rule.name)), rule.expectedReadback) << rule.name;
    }
    EXPECT_EQ(flushes, 1); // the open ends with a checkpoint and flush
    EXPECT_GE(store->descriptorForTesting(), 0);
}

TEST_F(HistoryStoreTests, RowsSurviveACloseAndReopen) {
    {
        auto store = open();
        const auto rid = syncWait(store->insert("a", bytesOf("meta-a"), bytesOf("ov-a")));
        EXPECT_GT(rid, 0);
        // Covers both ways an overview can hold nothing: b has none at all, while c has one of
        // zero bytes. The two must stay distinct through the reopen.
        syncWait(store->insertClipBatch({{"b", bytesOf("meta-b"), std::nullopt}, {"c", Bytes{}, Bytes{}}}));
        syncWait(store->setStoreInfo(bytesOf("v"), "k"));
        syncWait(store->close());
    }
    auto store = open();
    const auto rows = syncWait(store->allClipRows());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& l, auto& r) { return l.rid < r.rid; }));
    const auto a = syncWait(store->row("a"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->meta, bytesOf("meta-a"));
    EXPECT_EQ(a->overview, bytesOf("ov-a"));
    EXPECT_EQ(syncWait(store->row("b"))->overview, std::nullopt);
    EXPECT_EQ(syncWait(store->row("c"))->overview, Bytes{}); // empty, not NULL
    EXPECT_EQ(syncWait(store->row("zzz")), std::nullopt);
    EXPECT_EQ(syncWait(store->storeInfo("k")), bytesOf("v"));
    const auto metaRows = syncWait(store->allClipMetaRows());
    ASSERT_EQ(metaRows.size(), 3u);
    // The flag tells a stored value from NULL and not a long one from an empty one: it is true for
    // a and c and false for b.
    for (const auto& row : metaRows) EXPECT_EQ(row.hasOverview, row.id != "b") << row.id;
}

TEST_F(HistoryStoreTests, DamagedOrForeignFilesFailTheOpenInsteadOfReadingEmpty) {
    {
        std::ofstream(path) << "this is a text file, not a database, and it is long enough to have a header";
    }
    const Failure foreign = constructionFailure([&] { open(); });
    EXPECT_EQ(foreign.code(), FailureCode::sqliteError);
    EXPECT_EQ(foreign.resultCode(), SQLITE_NOTADB);
    // The static reader gives an empty list for an absent file, so it has to throw here, or a
    // foreign file would look like an empty history.
    EXPECT_THROW(HistoryStore::readClipMetaRows(path), Failure);

    // A real database cut short in the middle of its pages.
    fs::remove(path);
    {
        auto store = open();
        for (int i = 0; i < 200; ++i) {
            syncWait(store->insert("id-" + std::to_string(i), Bytes(300, static_cast<std::uint8_t>(i))));
        }
        syncWait(store->close());
    }
    fs::resize_file(path, fs::file_size(path) / 2);
    // The damage may show when the store opens or only when all rows are read, so both stand in
    // the same try block and either one counts.
    bool reportedDamage = false;
    try {
        auto store = open();
        syncWait(store->allClipMetaRows());
    } catch (const Failure& failure) {
        reportedDamage = true;
    }
    EXPECT_TRUE(reportedDamage);
}

TEST_F(HistoryStoreTests, APragmaThatReadsBackDifferentlyFailsTheOpenAndLeavesNothingOpen) {
    // Taken before the store exists; a constructor that throws must give back every descriptor it
    // took.
    const int before = openDescriptorCount();
    auto rules = HistoryStore::defaultPragmas();
    // The entry at index 1 has to be the journal_mode rule, because the failure expected below
    // names it. The file still switches to wal, so reading back "wal" no longer matches.
    rules[1].expectedReadback = "delete";
    const Failure failure = constructionFailure([&] { HistoryStore store(path, rules, [](std::int32_t) { return 0; }); });
    EXPECT_EQ(failure, Failure::pragmaMismatch("journal_mode=wal"));
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(HistoryStoreTests, AFailingFlushFailsTheOpen) {
    // The open ends with a flush, so the hook's result surfaces in the constructor and is carried
    // unchanged in the failure.
    hookResult = 28;
    const Failure failure = constructionFailure([&] { open(); });
    EXPECT_EQ(failure, Failure::fullfsyncFailed(28));
}

TEST_F(HistoryStoreTests, AFailedFlushAfterACommitStaysPendingUntilALaterOneSucceeds) {
    auto store = open();
    syncWait(store->insert("a", bytesOf("m")));
    syncWait(store->insert("b", bytesOf("m")));
    // Set only after the open and the inserts, so the flush that follows the delete is the first
    // to fail.
    hookResult = 5;
    EXPECT_EQ(failureOf(store->deleteRows({"a"})), FailureCode::fullfsyncFailed);
    EXPECT_EQ(syncWait(store->row("a")), std::nullopt); // the delete itself committed
    EXPECT_TRUE(store->isPendingCheckpointFlush());
    // The next write of any kind retries the flush.
    EXPECT_EQ(failureOf(store->setStoreInfo(bytesOf("v"), "k")), FailureCode::fullfsyncFailed);
    hookResult = 0;
    // Counted after the failed tries, so the numbers below cover only the writes made once the
    // hook succeeds again.
    const int flushesBefore = flushes;
    syncWait(store->setStoreInfo(bytesOf("w"), "k"));
    EXPECT_EQ(flushes, flushesBefore + 1);
    EXPECT_FALSE(store->isPendingCheckpointFlush());
    syncWait(store->setStoreInfo(bytesOf("x"), "k"));
    EXPECT_EQ(flushes, flushesBefore + 1); // nothing pending, no flush
}

TEST_F(HistoryStoreTests, AClosedStoreRefusesEveryOperation) {
    auto store = open();
    syncWait(store->close());
    EXPECT_EQ(store->descriptorForTesting(), -1);
    // Closing a second time is allowed and throws nothing.
    syncWait(store->close());
    EXPECT_EQ(failureOf(store->insert("a", bytesOf("m"))), FailureCode::storeClosed);
    // An empty batch is refused like a full one, as is the empty delete below: having nothing to
    // do must not hide that the store is closed.
    EXPECT_EQ(failureOf(store->insertClipBatch({})), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->updateMeta("a", bytesOf("m"))), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->deleteRows({})), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->row("a")), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->allClipRows()), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->allClipMetaRows()), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->checkpointToDisk()), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->overviewsByRID({1})), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->allRecentlyDeletedRows()), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->storeInfo("k")), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->setStoreInfo({}, "k")), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->pragmaValue("journal_mode")), FailureCode::storeClosed);
}

TEST_F(HistoryStoreTests, DeferredCheckpointsKeepEveryBatchInTheLogUntilTheyResume) {
    auto store = open();
    const fs::path log = path.string() + "-wal";
    // Eight batches of some 500 pages each: at the ordinary pace the log is checkpointed and begun
    // again once it passes 1,000 pages, so it never holds more than that and one batch (a page
    // takes 4,096 bytes and a frame header of 24 in the log).
    constexpr int batches = 8;
    constexpr int rowsPerBatch = 500;
    // With 1,000 ordinary pages this is 1,600 * 4,120 = 6,592,000 bytes; the 600 leaves room for
    // one batch of some 500 pages. The metas of eight batches alone take 8 * 500 * 2,000 =
    // 8,000,000 bytes, so a log that keeps them all must exceed the limit.
    const std::uintmax_t mostAtOrdinaryPace = (HistoryStore::ordinaryCheckpointPages + 600) * (4096 + 24);
    const auto insertBatches = [&](int first) {
        for (int b = first; b < first + batches; ++b) {
            std::vector<HistoryStore::ClipInput> rows;
            for (int r = 0; r < rowsPerBatch; ++r) {
                // Ids go on from batch to batch: the second call starts at batch 8 and so at
                // clip-4000. A repeated id would break the UNIQUE rule of the table.
                rows.push_back({"clip-" + std::to_string(b * rowsPerBatch + r),
                                Bytes(2000, static_cast<std::uint8_t>(r)), std::nullopt});
            }
            syncWait(store->insertClipBatch(std::move(rows)));
        }
    };
    syncWait(store->deferCheckpoints());
    insertBatches(0);
    EXPECT_GT(fs::file_size(log), mostAtOrdinaryPace);
    EXPECT_EQ(flushes, 1); // only the open's: no checkpoint ran

    // A run cut short here leaves every batch in the log: a copy of the files as they stand now
    // opens with all of them.
    {
        TemporaryFolder crashed;
        // The store stays open and idle during both copies, so the database and the log show the
        // same moment.
        fs::copy_file(path, crashed / "history.sqlite");
        fs::copy_file(log, crashed / "history.sqlite-wal");
        EXPECT_EQ(HistoryStore::readClipIDs(crashed / "history.sqlite").size(),
                  static_cast<std::size_t>(batches * rowsPerBatch));
    }

    syncWait(store->resumeCheckpoints());
    // Resuming folds the log into the database at once and cuts it to zero length; the file itself
    // stays. The single flush counted below belongs to that step.
    EXPECT_EQ(fs::file_size(log), 0u);
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(HistoryStore::readClipIDs(path).size(), static_cast<std::size_t>(batches * rowsPerBatch));
    // The ordinary pace is back: another eight batches leave no more in the log than it allows.
    insertBatches(batches);
    EXPECT_LE(fs::file_size(log), mostAtOrdinaryPace);

    syncWait(store->close());
    EXPECT_EQ(failureOf(store->deferCheckpoints()), FailureCode::storeClosed);
    EXPECT_EQ(failureOf(store->resumeCheckpoints()), FailureCode::storeClosed);
}

// An open that leaves its checkpoint pending still reads every commit of a log a crash left, and
// folds the log into the database (truncating it) when asked, at the first write, or, when the
// flush fails, at the next try.
TEST_F(HistoryStoreTests, AnOpenThatLeavesItsCheckpointPendingReadsACrashedLogAndFoldsItInLater) {
    constexpr int rows = 300;
    TemporaryFolder crashed;
    const fs::path crashedPath = crashed / "history.sqlite";
    const fs::path crashedLog = crashedPath.string() + "-wal";
    {
        auto store = open();
        // Without this an ordinary checkpoint could move commits into the database before the
        // copy, and the log would no longer hold them all.
        syncWait(store->deferCheckpoints());
        for (int i = 0; i < rows; ++i) syncWait(store->insert("clip-" + std::to_string(i), Bytes(500, 7)));
        // The files as a crash leaves them: every commit in the log, none in the database.
        fs::copy_file(path, crashedPath);
        fs::copy_file(path.string() + "-wal", crashedLog);
    }
    // The ways in which a checkpoint left pending gets done. They differ in what sets it off and
    // how many flushes it takes, and all end with an empty log.
    enum class Then { asked, firstWrite, failedFlushThenAsked };
    struct Case {
        const char* name;
        Then then;
    };
    for (const Case& c : {Case{"asked", Then::asked}, Case{"first write", Then::firstWrite},
                          Case{"a failed flush, then asked", Then::failedFlushThenAsked}}) {
        SCOPED_TRACE(c.name);
        // Each case folds the log into its own copy, so the crashed pair stays as it was for the
        // next one.
        TemporaryFolder folderOfCase;
        const fs::path at = folderOfCase / "history.sqlite";
        const fs::path log = at.string() + "-wal";
        fs::copy_file(crashedPath, at);
        fs::copy_file(crashedLog, log);
        // The store that wrote the crashed files has already added to the count.
        flushes = 0;
        // Set before the open, which must not call the hook at all; a failing result therefore
        // shows up only at the first flush asked for.
        hookResult = c.then == Then::failedFlushThenAsked ? 5 : 0;
        HistoryStore store(
            at, HistoryStore::defaultPragmas(),
            [this](std::int32_t) {
                ++flushes;
                return hookResult;
            },
            nullptr, HistoryStore::OpenCheckpoint::pending);
        EXPECT_EQ(flushes, 0);
        EXPECT_TRUE(store.isPendingCheckpointFlush());
        EXPECT_GT(fs::file_size(log), 0u) << "the open left the log as it found it";
        EXPECT_EQ(syncWait(store.allClipMetaRows()).size(), static_cast<std::size_t>(rows));
        // A second connection sees the rows too, while they are still only in the log.
        EXPECT_EQ(HistoryStore::readClipIDs(at).size(), static_cast<std::size_t>(rows));

        switch (c.then) {
        case Then::asked:
            syncWait(store.flushPending());
            break;
        case Then::firstWrite:
            syncWait(store.insert("new", bytesOf("m")));
            break;
        case Then::failedFlushThenAsked:
            EXPECT_EQ(failureOf(store.flushPending()), FailureCode::fullfsyncFailed);
            // The failed flush keeps the work pending; if the flag were cleared, the next call
            // would do nothing and the log would stay.
            EXPECT_TRUE(store.isPendingCheckpointFlush());
            hookResult = 0;
            syncWait(store.flushPending());
            break;
        }
        const int flushed = flushes;
        // Two in the failing case, for the failed try and the one that works; otherwise a single
        // flush does it.
        EXPECT_EQ(flushed, c.then == Then::failedFlushThenAsked ? 2 : 1);
        EXPECT_FALSE(store.isPendingCheckpointFlush());
        EXPECT_EQ(fs::file_size(log), 0u);
        syncWait(store.flushPending());
        EXPECT_EQ(flushes, flushed) << "nothing was left pending";
        syncWait(store.close());
        // At least 300 and not exactly, since the first-write case has added one row of its own.
        EXPECT_GE(HistoryStore::readClipIDs(at).size(), static_cast<std::size_t>(rows));
    }
}

TEST_F(HistoryStoreTests, StaticReadersNeverCreateOrChangeTheFile) {
    // Nothing has been written yet, so the readers meet a missing file. They must report nothing
    // and leave no new file behind.
    EXPECT_TRUE(HistoryStore::readClipIDs(path).empty());
    EXPECT_TRUE(HistoryStore::readClipMetaRows(path).empty());
    EXPECT_EQ(HistoryStore::readStoreInfo(path, "k"), std::nullopt);
    EXPECT_FALSE(fs::exists(path));

    {
        auto store = open();
        // The last argument supplies the rid. b is inserted first but gets 20 and a gets 10, so
        // the a, b order expected below can come only from the rid and not from the order of
        // insertion.
        const auto b = syncWait(store->insert("b", bytesOf("mb"), bytesOf("o"), [] { return 20; }));
        const auto a = syncWait(store->insert("a", bytesOf("ma"), std::nullopt, [] { return 10; }));
        EXPECT_EQ(a, 10);
        EXPECT_EQ(b, 20);
        syncWait(store->setStoreInfo(bytesOf("value"), "k"));
        syncWait(store->close());
    }
    // Taken after the close, so the comparison after the reads shows changes made by the readers
    // alone.
    const std::string before = fileBytes(path);
    EXPECT_EQ(HistoryStore::readClipIDs(path), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(HistoryStore::readClipMetaRows(path),
              (std::vector<HistoryStore::StoredMetaRow>{{10, "a", bytesOf("ma"), false}, {20, "b", bytesOf("mb"), true}}));
    EXPECT_EQ(HistoryStore::readStoreInfo(path, "k"), bytesOf("value"));
    EXPECT_EQ(HistoryStore::readStoreInfo(path, "missing"), std::nullopt);
    EXPECT_EQ(fileBytes(path), before);

    // A reader works beside the open store, too.
    auto store = open();
    EXPECT_EQ(HistoryStore::readClipIDs(path).size(), 2u);
}

TEST_F(HistoryStoreTests, DestroyFilesRemovesWhatIsThere) {
    // Removing a store that was never created is no error.
    EXPECT_NO_THROW(HistoryStore::destroyFiles(path));
    {
        auto store = open();
        syncWait(store->insert("a", bytesOf("m")));
        syncWait(store->close());
    }
    // Made by hand, so that there is a file with this suffix to remove although the store is
    // closed.
    std::ofstream(path.string() + "-shm") << "x";
    HistoryStore::destroyFiles(path);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(path.string() + suffix)) << suffix;
}

} // namespace
} // namespace velmora::testing
