// A history.sqlite found lacking rows (emptied, vacuumed, rows deleted, another
// profile's file put in place) brings back every payload file no erasure named,
// whatever its date: the pins and snippets a Clear History kept, rows lost from
// the middle or the start of a store that still holds rows, the user's own clips
// beside a store that is not theirs. A clip erased by any road stays out, even
// when its payload file was left behind; payload files that do not open are told.

#include "app/history/CopyPayloadJournal.hpp"
#include "app/history/ErasedClipRecord.hpp"
#include "app/history/HistoryNotices.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/PayloadFolderAgreement.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <tuple>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How a test takes the rows out of history.sqlite between two launches.
enum class Emptying { cutToZeroBytes, rowsDeletedAndVacuumed, removed };

void PrintTo(Emptying how, std::ostream* out) {
    *out << (how == Emptying::cutToZeroBytes           ? "cut to zero bytes"
             : how == Emptying::rowsDeletedAndVacuumed ? "rows deleted and vacuumed"
                                                       : "removed");
}

class ErasedClipRecordTest : public LoadingFixture {
protected:
    ErasedClipRecordTest() {
        raised = center.addObserver(HistoryNotices::historyStoreAttentionRaised,
                                    [this](const Notification&) { ++attentionRaised; });
    }

    void launch() {
        useHistory(make(true));
        load();
    }

    void quit() {
        useHistory(nullptr);
        runAll();
    }

    double now() const { return Date::fromTimePoint(clock.wallNow()).timeIntervalSinceReferenceDate(); }

    // A copy made now, its payload sealed now, as capture makes it; the clock moves on.
    VelmoraItem copied(const std::string& id, ClipboardItemKind kind = ClipboardItemKind::captured, bool pinned = false,
                       bool clockMovesOn = true) {
        const std::string text = "the text of " + id;
        VelmoraItem item = clip(id, now(), static_cast<std::int64_t>(text.size()));
        item.content = text;
        item.preview.text = text;
        item.kind = kind;
        item.isPinned = pinned;
        if (pinned) item.pinnedAt = Date(now());
        seal(id, now());
        manager->insertIntoHistory(item);
        (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
        if (clockMovesOn) clock.advance(1s);
        return item;
    }

    void seal(const std::string& id, double at, EncryptionManager* with = nullptr) {
        await(storage.performDirectWrite(sealed(id, at, with), id));
    }

    EncryptedData sealed(const std::string& id, double at, EncryptionManager* with = nullptr) {
        ClipboardData data;
        data.text = "the text of " + id;
        data.contentTypes = {ClipboardContentType::text};
        const std::string json = data.encode();
        EncryptionManager& sealer = with != nullptr ? *with : encryption;
        auto payload = sealer.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        payload.timestamp = Date(at);
        return payload;
    }

    std::set<std::string> held() const {
        std::set<std::string> ids;
        for (const auto& item : manager->clipboardItems()) ids.insert(item.id);
        return ids;
    }

    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((folder / "history.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    void removeDatabaseFiles() {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(fs::path((folder / "history.sqlite").string() + suffix));
    }

    void empty(Emptying how) {
        const fs::path database = folder / "history.sqlite";
        switch (how) {
        case Emptying::cutToZeroBytes:
            for (const char* side : {"-wal", "-shm"}) fs::remove(fs::path(database.string() + side));
            fs::resize_file(database, 0);
            break;
        case Emptying::rowsDeletedAndVacuumed:
            sql("DELETE FROM clips; VACUUM;");
            break;
        case Emptying::removed:
            removeDatabaseFiles();
            break;
        }
    }

    std::optional<HistoryStoreAttention> attention() const {
        return parts->storeRecovery().historyStoreAttention.get();
    }

    ObservationToken raised;
    int attentionRaised = 0;
};

// Pins and a snippet a Clear History kept, then the store emptied: they come back with the
// copy made after the clear, and the notice says the history was repaired.
class KeptByClearTest : public ErasedClipRecordTest, public ::testing::WithParamInterface<Emptying> {};

TEST_P(KeptByClearTest, ThePinsAndTheSnippetComeBack) {
    launch();
    for (int i = 1; i <= 3; ++i) copied("copy-" + std::to_string(i));
    copied("pin-1", ClipboardItemKind::captured, true);
    copied("pin-2", ClipboardItemKind::captured, true);
    copied("snippet", ClipboardItemKind::authored);
    // The clear half-way through a second, the copy after it and the next launch within the same
    // second: no date tells the clear from what came after.
    clock.advance(60s + 500ms);
    (void)await(parts->removal().clearHistory(true));
    runAll();
    ASSERT_EQ(held(), (std::set<std::string>{"pin-1", "pin-2", "snippet"}));
    clock.advance(100ms);
    copied("after-the-clear", ClipboardItemKind::captured, false, false);
    quit();
    empty(GetParam());
    clock.advance(100ms);

    launch();
    EXPECT_EQ(held(), (std::set<std::string>{"pin-1", "pin-2", "snippet", "after-the-clear"}))
        << "the cleared copies stay out, everything the clear kept comes back";
    const auto told = attention();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->fromPayloadFiles, 4);
    EXPECT_EQ(told->title(), "Velmora repaired its clipboard history");
    EXPECT_EQ(attentionRaised, 1);
}

INSTANTIATE_TEST_SUITE_P(Emptied, KeptByClearTest,
                         ::testing::Values(Emptying::cutToZeroBytes, Emptying::rowsDeletedAndVacuumed,
                                           Emptying::removed),
                         [](const ::testing::TestParamInfo<Emptying>& info) {
                             switch (info.param) {
                             case Emptying::cutToZeroBytes:
                                 return std::string("CutToZeroBytes");
                             case Emptying::rowsDeletedAndVacuumed:
                                 return std::string("RowsDeletedAndVacuumed");
                             case Emptying::removed:
                                 return std::string("Removed");
                             }
                             return std::string("Unknown");
                         });

// A store that still holds rows but lost others, or is not the user's at all: every clip of
// the user's comes back, whatever its date beside the rows that stayed.
struct Lost {
    const char* name;
    // The rows taken out of the 74 the history held.
    const char* statement;
    std::size_t left;
    // The store is replaced by another profile's, whose newer rows name none of the user's clips.
    bool anotherProfile = false;
};

void PrintTo(const Lost& lost, std::ostream* out) { *out << lost.name; }

class RowsLostTest : public ErasedClipRecordTest, public ::testing::WithParamInterface<Lost> {};

TEST_P(RowsLostTest, EveryClipOfTheUserComesBack) {
    const Lost lost = GetParam();
    launch();
    std::set<std::string> own;
    for (int i = 0; i < 74; ++i) own.insert(copied("clip-" + std::to_string(100 + i)).id);
    quit();
    if (lost.anotherProfile) {
        removeDatabaseFiles();
        clock.advance(3600s);
        std::vector<VelmoraItem> theirs;
        for (int i = 0; i < 5; ++i) theirs.push_back(clip("theirs-" + std::to_string(i), now() + i, 40));
        writeHistory(theirs);
    } else {
        sql(lost.statement);
        ASSERT_EQ(storedIDs().size(), lost.left);
    }

    launch();
    std::set<std::string> back = held();
    for (int i = 0; i < 5; ++i) back.erase("theirs-" + std::to_string(i));
    EXPECT_EQ(back, own) << "all 74, the oldest and the middle ones too";
    const auto told = attention();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->fromPayloadFiles, static_cast<std::int64_t>(74 - lost.left));
    EXPECT_EQ(told->title(), "Velmora repaired its clipboard history");
}

INSTANTIATE_TEST_SUITE_P(
    Stores, RowsLostTest,
    ::testing::Values(
        Lost{"EveryOtherRowDeleted",
             "DELETE FROM clips WHERE rowid IN (SELECT rowid FROM (SELECT rowid, ROW_NUMBER() OVER "
             "(ORDER BY rowid) AS n FROM clips) WHERE n % 2 = 0);",
             37},
        Lost{"TheMiddleHalfDeleted",
             "DELETE FROM clips WHERE rowid IN (SELECT rowid FROM clips ORDER BY rowid LIMIT 37 OFFSET 18);", 37},
        Lost{"TheOldestHalfDeleted",
             "DELETE FROM clips WHERE rowid IN (SELECT rowid FROM clips ORDER BY rowid LIMIT 37);", 37},
        Lost{"AllButTheNewestDeleted", "DELETE FROM clips WHERE rowid <> (SELECT MAX(rowid) FROM clips);", 1},
        Lost{"AnotherProfilesStorePutInPlace", "", 0, true}),
    [](const ::testing::TestParamInfo<Lost>& info) { return std::string(info.param.name); });

// Each road by which a clip leaves the history names it before its row goes: with its payload
// file left behind (an erasure cut short) and Recently Deleted gone, a store emptied afterwards
// still does not bring it back. The clips no erasure took come back.
class ErasureRoadTest;

struct ErasureRoad {
    const char* name;
    std::function<void(ErasureRoadTest&, const VelmoraItem& victim)> erase;
    // The road takes every clip, the bystander too.
    bool takesEverything = false;
};

void PrintTo(const ErasureRoad& road, std::ostream* out) { *out << road.name; }

class ErasureRoadTest : public ErasedClipRecordTest, public ::testing::WithParamInterface<ErasureRoad> {
public:
    template <typename T>
    T run(Task<T> task) {
        return await(std::move(task));
    }
    void copy(const std::string& id) { (void)copied(id); }
    UserDefaults& defaults() { return *settings; }
    HistoryComponents& history() { return *parts; }
};

TEST_P(ErasureRoadTest, AnErasedClipNeverComesBack) {
    const ErasureRoad road = GetParam();
    launch();
    const VelmoraItem victim = copied("victim");
    copied("bystander");
    road.erase(*this, victim);
    runAll();
    ASSERT_FALSE(held().contains("victim")) << "the road took it";
    if (!held().contains("after")) copied("after");
    // Its file left behind, as an erasure cut short leaves it, and nothing else to name it.
    if (!storage.payloadIsStored("victim")) seal("victim", victim.timestamp.timeIntervalSinceReferenceDate());
    quit();
    fs::remove(folder / RecentlyDeletedFile::fileName);
    if (fs::exists(folder / "history.sqlite")) empty(Emptying::cutToZeroBytes);

    launch();
    std::set<std::string> expected{"after"};
    if (!road.takesEverything) expected.insert("bystander");
    EXPECT_EQ(held(), expected);
    EXPECT_TRUE(storage.payloadIsStored("victim")) << "left on disk, never shown";

    // And at the launch after, once the rows are ordinary rows again.
    quit();
    launch();
    EXPECT_EQ(held(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ErasureRoadTest,
    ::testing::Values(ErasureRoad{"DeletedIntoRecentlyDeleted",
                                  [](ErasureRoadTest& t, const VelmoraItem& victim) {
                                      (void)t.run(t.history().removal().deleteClip(victim));
                                  }},
                      ErasureRoad{"ErasedFromRecentlyDeleted",
                                  [](ErasureRoadTest& t, const VelmoraItem& victim) {
                                      (void)t.run(t.history().removal().deleteClip(victim));
                                      (void)t.run(t.history().removal().eraseFromRecentlyDeleted(std::nullopt));
                                  }},
                      ErasureRoad{"ClearedKeepingPins",
                                  [](ErasureRoadTest& t, const VelmoraItem&) {
                                      (void)t.run(t.history().removal().clearHistory(true));
                                  },
                                  true},
                      ErasureRoad{"ClearedWhole",
                                  [](ErasureRoadTest& t, const VelmoraItem&) {
                                      (void)t.run(t.history().removal().clearHistory(false));
                                  },
                                  true},
                      ErasureRoad{"PushedOutByTheItemLimit",
                                  [](ErasureRoadTest& t, const VelmoraItem&) {
                                      t.defaults().set("maxHistoryItems", 2);
                                      t.copy("after");
                                  }},
                      ErasureRoad{"SweptByTheItemCap",
                                  [](ErasureRoadTest& t, const VelmoraItem&) {
                                      t.defaults().set("maxHistoryItems", 1);
                                      t.run(t.history().removal().performDataRetentionCleanup());
                                      t.defaults().set("maxHistoryItems", 100);
                                  }},
                      ErasureRoad{"DeletedOnAnotherComputer",
                                  [](ErasureRoadTest& t, const VelmoraItem& victim) {
                                      t.run(t.history().syncIngest().removeSyncedItems({victim.id}));
                                  }},
                      ErasureRoad{"ErasedWithEverything",
                                  [](ErasureRoadTest& t, const VelmoraItem&) {
                                      (void)t.run(t.history().removal().performUserDataDeletion(
                                          HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
                                  },
                                  true}),
    [](const ::testing::TestParamInfo<ErasureRoad>& info) { return std::string(info.param.name); });

// A clip deleted and then restored from Recently Deleted is the history's again: its id leaves the
// record, and a store emptied afterwards brings it back.
TEST_F(ErasedClipRecordTest, AClipRestoredFromRecentlyDeletedComesBackAfterTheStoreIsEmptied) {
    launch();
    const VelmoraItem restored = copied("restored");
    copied("kept");
    ASSERT_EQ(await(parts->removal().deleteClip(restored)), HistoryClipDeletion::Result::deleted);
    runAll();
    const auto bin = parts->recentlyDeletedBin().rows.get();
    ASSERT_EQ(bin.size(), 1u);
    ASSERT_EQ(await(parts->removal().restoreFromRecentlyDeleted({bin.front().metadata.id})).restored, 1);
    runAll();
    // It comes back under the id Recently Deleted kept it by.
    const std::set<std::string> expected = held();
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_TRUE(expected.contains(bin.front().metadata.id));
    quit();
    const ErasedClipRecord record(ErasedClipRecord::pathIn(folder.path()), {});
    for (const auto& id : expected) EXPECT_FALSE(record.names(id)) << id;
    empty(Emptying::cutToZeroBytes);

    launch();
    EXPECT_EQ(held(), expected);
}

// Payload files without a row that do not open (sealed under a key this computer's keyring no
// longer holds) beside an emptied store are told, with the clips that came back or alone, and
// the history is not called repaired.
TEST_F(ErasedClipRecordTest, PayloadFilesThatDoNotOpenAreToldNotCalledRepaired) {
    struct Case {
        const char* name;
        int own;
        int foreign;
    };
    const std::vector<Case> cases = {{"beside clips that came back", 2, 3}, {"alone", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quit();
        for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
        attentionRaised = 0;
        launch();
        for (int i = 0; i < c.own; ++i) copied("own-" + std::to_string(i));
        ByteKeyProvider lostKey;
        lostKey.fill = 9;
        EncryptionManager lost{lostKey};
        for (int i = 0; i < c.foreign; ++i) seal("sealed-elsewhere-" + std::to_string(i), now(), &lost);
        quit();
        if (fs::exists(folder / "history.sqlite")) {
            empty(Emptying::cutToZeroBytes);
        } else {
            std::ofstream(folder / "history.sqlite", std::ios::binary);
        }

        launch();
        EXPECT_EQ(held().size(), static_cast<std::size_t>(c.own));
        const auto told = attention();
        ASSERT_TRUE(told.has_value()) << "a history emptied is never left without a word";
        EXPECT_EQ(told->fromPayloadFiles, c.own);
        EXPECT_EQ(told->unopenedPayloads, c.foreign);
        EXPECT_EQ(told->title(), "Velmora couldn't recover all of its clipboard history");
        const std::string files = c.foreign == 1 ? "1 payload file" : std::to_string(c.foreign) + " payload files";
        EXPECT_NE(told->message().find(files + " without a row can't be opened"), std::string::npos) << told->message();
        EXPECT_NE(told->toolTip().find(files + " not brought back"), std::string::npos) << told->toolTip();
        EXPECT_EQ(attentionRaised, 1);
    }
}

// A copy of this run whose payload file is written while its row has not landed is not a
// lost row: the rebuild at the launch leaves it to the copy.
TEST_F(ErasedClipRecordTest, ACopyInFlightAtTheLaunchIsNotALostRow) {
    launch();
    copied("saved");
    quit();
    empty(Emptying::cutToZeroBytes);

    useHistory(make(true));
    ASSERT_TRUE(parts->copyPayloadJournal());
    ASSERT_TRUE(parts->copyPayloadJournal()->open("in-flight"));
    seal("in-flight", now());
    load();
    EXPECT_EQ(held(), (std::set<std::string>{"saved"}));
    const auto told = attention();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->fromPayloadFiles, 1) << "the copy in flight is not counted as recovered";
    parts->copyPayloadJournal()->close("in-flight");
}

// Nor is a copy that settles while the launch loads, whenever it settles: after the launch took
// the clips it holds and before it read the payload folder among them. No repair is told, the
// store is not read again, and the copy's own row lands once the history is loaded.
TEST_F(ErasedClipRecordTest, ACopySettledWhileTheLaunchLoadsIsNotALostRow) {
    launch();
    copied("saved");
    quit();
    std::set<std::string> kept{"saved"};
    // The launch is let run up to its `steps`-th wait on the history's write queue, and the copy
    // settles there; until a launch ends before it.
    for (int steps = 0;; ++steps) {
        SCOPED_TRACE("the copy settles at the launch's wait " + std::to_string(steps));
        const std::string id = "late-" + std::to_string(steps);
        useHistory(make(true));
        const std::shared_ptr<CopyPayloadJournal> journal = parts->copyPayloadJournal();
        ASSERT_TRUE(journal);
        JoinHandle<void> loading = spawn(main, parts->launchLoad().loadClipboardHistory());
        for (int step = 0; step <= steps && !loading.isDone(); ++step) {
            if (step > 0) writeQueue.runOne();
            ManualExecutor::runUntilAllIdle({&main, &background, &storeQueue, &readPool});
        }
        if (loading.isDone()) {
            ASSERT_GT(steps, 1) << "the launch waits on the write queue while it judges the folder";
            break;
        }
        // As a capture does: the id in the journal, then the payload file, then the row.
        ASSERT_TRUE(journal->open(id));
        JoinHandle<void> writing = spawn(main, storage.performDirectWrite(sealed(id, now()), id));
        ManualExecutor::runUntilAllIdle({&main, &background, &storeQueue, &readPool});
        ASSERT_TRUE(writing.isDone());
        VelmoraItem late = clip(id, now(), 20);
        late.content = "the text of " + id;
        late.preview.text = late.content;
        manager->insertIntoHistory(late);
        journal->close(id);
        runAll();
        loading.result();
        kept.insert(id);

        EXPECT_FALSE(attention().has_value()) << "no repair happened";
        EXPECT_EQ(attentionRaised, 0);
        EXPECT_EQ(held(), kept);
        EXPECT_FALSE(journal->copiedThisRun(id)) << "forgotten once the history is loaded";
        (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
        const std::vector<std::string> stored = storedIDs();
        EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), kept);
        EXPECT_EQ(stored.size(), kept.size());
        quit();
        clock.advance(1s);
    }
}

// A history an earlier version kept has no record: its first launch judges the payload files
// without a row by their dates, as that version did, and names what they leave out; from then
// on a clip the record does not name comes back whatever its date.
TEST_F(ErasedClipRecordTest, AHistoryKeptWithoutARecordIsJudgedByDatesOnceThenByTheRecord) {
    const double start = now();
    writeHistory({clip("a", start, 10), clip("b", start + 20, 10)});
    seal("a", start);
    seal("b", start + 20);
    // An erasure the earlier version cut short: older than the newest row, no row of its own.
    seal("cut-short", start + 10);
    const fs::path record = ErasedClipRecord::pathIn(folder.path());
    ASSERT_FALSE(fs::exists(record));

    launch();
    EXPECT_EQ(held(), (std::set<std::string>{"a", "b"}));
    ASSERT_TRUE(fs::exists(record));
    ErasedClipRecord written(record, {});
    EXPECT_TRUE(written.complete());
    EXPECT_EQ(written.erasedIDs(), (std::unordered_set<std::string>{"cut-short"}));

    // The oldest row lost afterwards comes back; the clip the dates judged erased does not.
    clock.advance(60s);
    quit();
    sql("DELETE FROM clips WHERE rowid = (SELECT MIN(rowid) FROM clips);");
    launch();
    EXPECT_EQ(held(), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(storage.payloadIsStored("cut-short"));
}

// The first launch over a history kept without a record whose payload files all have their
// rows finds nothing for the dates to judge: the record is complete and names nothing, and the
// folder is recorded as agreeing with the store, so the next launch reads it no more.
TEST_F(ErasedClipRecordTest, AHistoryKeptWithoutARecordWhoseFilesAllHaveRowsIsRecordedAsAgreeing) {
    const double start = now();
    writeHistory({clip("a", start, 10), clip("b", start + 20, 10)});
    seal("a", start);
    seal("b", start + 20);
    const fs::path record = ErasedClipRecord::pathIn(folder.path());
    ASSERT_FALSE(fs::exists(record));
    // The folder has not changed for a while: a launch that finds it agreeing may record it.
    clock.setWallNow(std::chrono::system_clock::now() + 1min);

    launch();
    EXPECT_EQ(held(), (std::set<std::string>{"a", "b"}));
    ErasedClipRecord written(record, {});
    EXPECT_TRUE(written.complete());
    EXPECT_TRUE(written.erasedIDs().empty());
    EXPECT_TRUE(fs::exists(folder.path() / PayloadFolderAgreement::fileName))
        << "every payload file had its row in the store: recorded";
    EXPECT_FALSE(attention().has_value()) << "nothing was lacking";
    quit();
}

// A launch whose payload files all have their rows writes nothing, and lets go of the ids the
// record names whose payload files are gone (writing it then).
TEST_F(ErasedClipRecordTest, ALaunchThatFindsEveryPayloadWithItsRowWritesNothing) {
    launch();
    for (const char* id : {"kept-1", "kept-2", "kept-3"}) (void)copied(id);
    quit();
    launch();
    quit();
    const fs::path file = ErasedClipRecord::pathIn(folder.path());
    ASSERT_TRUE(ErasedClipRecord(file, {}).complete()) << "the launch judged the payload files once";
    const auto inode = [&file] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    const auto before = inode();

    launch();
    EXPECT_EQ(held(), (std::set<std::string>{"kept-1", "kept-2", "kept-3"}));
    quit();
    EXPECT_EQ(inode(), before) << "nothing was wrong: the record is not written again";

    {
        ErasedClipRecord record(file, {});
        ASSERT_TRUE(record.add({"gone"}));
        ASSERT_TRUE(record.write());
    }
    launch();
    quit();
    EXPECT_FALSE(ErasedClipRecord(file, {}).names("gone")) << "its payload file is gone: the id is let go";
    EXPECT_TRUE(ErasedClipRecord(file, {}).complete());
}

// A launch that found every payload file with its row records the folder and the store as
// they stood, and the next one that finds both so reads the folder no more. A row the store
// lost since, or a payload file that came since, moves one of them: the clip still comes back,
// whether the store's ids are digested by the check or by a launch read on a pool.
enum class BehindTheBack { rowDeleted, payloadAdded };

class AgreementRecordTest : public ErasedClipRecordTest,
                            public ::testing::WithParamInterface<std::tuple<BehindTheBack, bool>> {};

TEST_P(AgreementRecordTest, AChangeSinceTheRecordIsStillFound) {
    launchReadsOnAPool = std::get<1>(GetParam());
    launch();
    for (const char* id : {"kept-1", "kept-2", "kept-3"}) (void)copied(id);
    quit();
    launch();
    quit();
    // The folder has not changed for a while: the launch records it.
    clock.setWallNow(std::chrono::system_clock::now() + 1min);
    launch();
    quit();
    const fs::path agreed = folder.path() / PayloadFolderAgreement::fileName;
    ASSERT_TRUE(fs::exists(agreed)) << "every payload file had its row: recorded";
    launch();
    EXPECT_EQ(held(), (std::set<std::string>{"kept-1", "kept-2", "kept-3"})) << "nothing changed";
    quit();

    std::set<std::string> expected{"kept-1", "kept-2", "kept-3"};
    if (std::get<0>(GetParam()) == BehindTheBack::rowDeleted) {
        sql("DELETE FROM clips WHERE id = 'kept-2';");
    } else {
        seal("came-later", now());
        expected.insert("came-later");
    }
    launch();
    EXPECT_EQ(held(), expected) << "the clip whose row was lacking came back";
    quit();
}

INSTANTIATE_TEST_SUITE_P(Agreement, AgreementRecordTest,
                         ::testing::Combine(::testing::Values(BehindTheBack::rowDeleted, BehindTheBack::payloadAdded),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == BehindTheBack::rowDeleted ? "RowDeleted"
                                                                                                     : "PayloadAdded") +
                                    (std::get<1>(info.param) ? "ReadOnAPool" : "ReadInLine");
                         });

// The launch's sweep reads the payload folder while the history's rows are read; the check after
// the read takes that reading for the folder only while the folder stands as it was read and
// held a file for exactly the store's rows. A payload file that came after it, or a row the store
// lost, is still found and its clip comes back.
TEST_F(ErasedClipRecordTest, TheSweepsReadingStandsForThePayloadFolderOnlyWhileItStandsAsRead) {
    launch();
    for (const char* id : {"kept-1", "kept-2", "kept-3"}) (void)copied(id);
    quit();
    const fs::path payloads = folder.path() / "EncryptedData";
    enum class Since { nothing, payloadCame, rowLost };
    std::set<std::string> expected{"kept-1", "kept-2", "kept-3"};
    for (const Since since : {Since::nothing, Since::payloadCame, Since::rowLost}) {
        SCOPED_TRACE(since == Since::nothing ? "the folder and the store as read"
                     : since == Since::payloadCame ? "a payload file came since the reading"
                                                   : "the store lost a row since the reading");
        SecureStorageManager relaunched(payloads, main, background);
        runAll(); // its sweep reads the folder
        const std::optional<FolderStamp> read = FolderStamp::of(payloads);
        ASSERT_TRUE(read);
        if (since == Since::payloadCame) {
            seal("came-later", now());
            expected.insert("came-later");
            // The folder's times move in ticks of its clock: it is changed until they show it.
            while (FolderStamp::of(payloads) == read) {
                std::ofstream(payloads / "moving.txt") << "a change";
                fs::remove(payloads / "moving.txt");
            }
        } else if (since == Since::rowLost) {
            // Its clip comes back from its payload file.
            sql("DELETE FROM clips WHERE id = 'kept-2';");
            ASSERT_EQ(FolderStamp::of(payloads), read) << "the folder stands as it was read";
        }
        GivenToManager given;
        given.storage = &relaunched;
        useHistory(make(true, std::move(given)));
        load();
        EXPECT_EQ(held(), expected);
        quit();
    }
}

// The record keeps ids alone, survives a relaunch, lets an id go when its row is written
// again, and drops ids whose payload files are gone once it has grown.
TEST_F(ErasedClipRecordTest, TheRecordHoldsIdsOnlyAndDropsThoseWithoutFiles) {
    const fs::path file = ErasedClipRecord::pathIn(folder.path());
    std::set<std::string> onDisk;
    {
        ErasedClipRecord record(file, [&onDisk](const std::string& id) { return onDisk.contains(id); });
        EXPECT_FALSE(record.complete()) << "no record yet: not complete";
        std::unordered_set<std::string> ids;
        for (int i = 0; i < 70; ++i) ids.insert("id-" + std::to_string(i));
        onDisk = {"id-1", "id-2"};
        EXPECT_TRUE(record.completeWith(ids, std::nullopt, {"id-3"}));
        EXPECT_EQ(record.erasedIDs().size(), 69u) << "an id with a row is not erased";
        EXPECT_TRUE(record.remove("id-4"));
        EXPECT_FALSE(record.remove("id-4"));
        EXPECT_TRUE(record.write());
    }
    {
        ErasedClipRecord reread(file, {});
        EXPECT_TRUE(reread.complete());
        EXPECT_EQ(reread.erasedIDs().size(), 68u);
        EXPECT_FALSE(reread.names("id-4"));
    }
    {
        ErasedClipRecord record(file, [&onDisk](const std::string& id) { return onDisk.contains(id); });
        std::unordered_set<std::string> more;
        for (int i = 100; i < 170; ++i) more.insert("id-" + std::to_string(i));
        ASSERT_TRUE(record.add(more));
        ASSERT_TRUE(record.write());
        EXPECT_EQ(record.erasedIDs(), (std::unordered_set<std::string>{"id-1", "id-2"}))
            << "grown to twice its size: the ids whose files are gone are dropped";
    }
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, R"({"complete":true,"erased":["id-1","id-2"]})");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A record that does not read is not trusted: the dates judge again until a launch names anew.
    std::ofstream(file, std::ios::trunc) << "{\"complete\": tru";
    ErasedClipRecord damaged(file, {});
    EXPECT_FALSE(damaged.complete());
    EXPECT_TRUE(damaged.erasedIDs().empty());
}

} // namespace
} // namespace velmora::testing
