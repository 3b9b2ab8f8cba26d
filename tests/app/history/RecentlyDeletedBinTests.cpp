/*
 * Exercises the bin that keeps deleted clips, over a real sealed file and real payload files in a
 * temporary folder. Clips enter with keep, which gives them a new id and moves their payloads, and
 * leave by erasure, expiry, the storage limit or recovery. The bin's rows change ahead of the work
 * on disk, so the tests often check once before and once after draining the executors. The set of
 * live ids stands for the history, and changing it between those steps plays out a clip coming
 * back midway.
 */
#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace velmora {
namespace {

using Rows = RecentlyDeletedBin::Rows;
using Ids = std::vector<std::string>;
using DeletionReason = RecentlyDeletedRow::Reason;
using testing::TemporaryFolder;

// A bin over the real payload store and file in a temporary folder, with every
// executor driven by hand and the history's live ids set by the test.
class RecentlyDeletedBinTest : public ::testing::Test {
protected:
    RecentlyDeletedBinTest() { Logger::setMinimumLevel(LogLevel::fault); }
    ~RecentlyDeletedBinTest() override { Logger::setMinimumLevel(LogLevel::info); }

    // Drains all three executors together, because work on one may queue more on another. Tests
    // that need to stop halfway drain main alone.
    void runAll() { ManualExecutor::runUntilAllIdle({&main, &background, &writeQueue}); }

    template <typename T>
    T await(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        runAll();
        return handle.result();
    }

    void storePayload(const std::string& id) { storePayloadIn(storage, id); }
    // Takes the store as an argument so that a test with a payload folder of its own can fill it
    // the same way.
    void storePayloadIn(SecureStorageManager& into, const std::string& id) {
        const std::string text = "payload of " + id;
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        auto write = into.performDirectWrite(sealed, id);
        await(std::move(write));
    }
    bool hasPayload(const std::string& id) const { return storage.payloadIsStored(id); }

    // The original id differs from the row's own: row("moved", 2) has id "moved" and original id
    // "was-moved". Recovery tests rely on this to store a payload under the old name.
    static RecentlyDeletedRow row(const std::string& id, double removedAt, std::int64_t size = 10) {
        return {testing::rowOf(testing::clip(id, 1, size)), "was-" + id, Date(removedAt), DeletionReason::deleted};
    }

    // ASSERT_ macros return from the enclosing function, which must be void. A failure here marks
    // the test as failed but does not stop the caller.
    void writeFile(const Rows& rows) { ASSERT_TRUE(RecentlyDeletedFile::write(rows, fileURL(), encryption)); }
    // Decodes the file from disk afresh, so it shows what was really written and not what the bin
    // holds in memory.
    Rows fileRows() {
        return RecentlyDeletedFile::decode(Files::readFile(fileURL(), 1 << 20), opener());
    }
    RecentlyDeletedBin::Opener opener() {
        return [this](const EncryptedData& sealed) { return encryption.decrypt(sealed); };
    }
    std::filesystem::path fileURL() const { return folder / RecentlyDeletedFile::fileName; }

    // Loads the bin from a file holding `rows`, their payloads stored under their ids.
    void loadWith(const Rows& rows) {
        // Payloads go in before the bin loads, so each loaded row starts with a file under its own
        // id.
        for (const auto& kept : rows) storePayload(kept.metadata.id);
        writeFile(rows);
        bin.load(false, opener(), Date(0));
        runAll();
        ASSERT_EQ(bin.state(), RecentlyDeletedState::loaded);
    }

    static Ids idsOf(const Rows& rows) {
        Ids ids;
        for (const auto& kept : rows) ids.push_back(kept.metadata.id);
        return ids;
    }

    // Lists regular files alone, which leaves out the EncryptedData folder. The names are sorted
    // because directory iteration has no set order.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor writeQueue{clock};
    ManualExecutor background{clock};
    testing::FixedKeyProvider keys;
    EncryptionManager encryption{keys};
    SecureStorageManager storage{folder / "EncryptedData", main, background};
    // The bin gets this set through a callback that copies it at each call, so a change made here
    // counts from the next time the bin asks.
    std::unordered_set<std::string> live;
    // Declared last, so it is built after everything it refers to and destroyed first.
    RecentlyDeletedBin bin{{main, writeQueue, encryption, storage, fileURL(), [this] { return live; }}};
};

TEST_F(RecentlyDeletedBinTest, LoadingSettlesTheStateFromWhatTheFileHolds) {
    enum class File { none, sealedRows, garbage, keyMissing };
    struct Case {
        const char* name;
        File file;
        bool indexAwaitsKey;
        RecentlyDeletedState state;
        std::size_t rows;
        // The file as the folder holds it afterwards.
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"no file: an empty, usable bin", File::none, false, RecentlyDeletedState::loaded, 0, {}},
        {"a sealed file is read whole", File::sealedRows, false, RecentlyDeletedState::loaded, 2,
         {"recently-deleted.json"}},
        // Named by the seconds since 1970 of the load (1000 s after 2001-01-01).
        {"an undecodable file is set aside", File::garbage, false, RecentlyDeletedState::setAside, 0,
         {"recently-deleted.unreadable-978308200.json"}},
        {"no key: left unread and in place", File::keyMissing, false, RecentlyDeletedState::leftUnread, 0,
         {"recently-deleted.json"}},
        {"the index awaits its key: not read", File::sealedRows, true, RecentlyDeletedState::leftUnread, 0,
         {"recently-deleted.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the file names can be compared exactly with nothing left
        // from the case before.
        TemporaryFolder here;
        const auto url = here / RecentlyDeletedFile::fileName;
        if (c.file == File::sealedRows || c.file == File::keyMissing) {
            ASSERT_TRUE(RecentlyDeletedFile::write({row("a", 5), row("b", 6)}, url, encryption));
        } else if (c.file == File::garbage) {
            Files::atomicWrite(url, std::string_view("not json"));
        }
        RecentlyDeletedBin::Opener open = opener();
        // The file is the same valid one as for sealedRows; just the opener fails. A missing key
        // must not be taken for damage: setting the file aside would lose rows that can be read
        // once the key is there.
        if (c.file == File::keyMissing) {
            open = [](const EncryptedData&) -> Bytes { throw EncryptionError(EncryptionError::Code::keyNotAvailable); };
        }
        RecentlyDeletedBin subject{{main, writeQueue, encryption, storage, url, [] { return std::unordered_set<std::string>{}; }}};
        subject.load(c.indexAwaitsKey, open, Date(1000));
        // Checked without draining the executors: the state and the rows have to be settled when
        // load returns.
        EXPECT_EQ(subject.state(), c.state);
        EXPECT_EQ(subject.rows.get().size(), c.rows);
        // Left unsorted, which is fine as no case leaves more than one file.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(here.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, c.files);
    }
}

// With no file there is nothing to protect, and the bin becomes usable. With a file, it stays
// unread, so this run cannot replace rows it never looked at.
TEST_F(RecentlyDeletedBinTest, ARunThatReadsNoHistoryLeavesAnExistingFileUnread) {
    for (const bool fileExists : {false, true}) {
        SCOPED_TRACE(fileExists ? "a file exists" : "no file");
        TemporaryFolder here;
        const auto url = here / RecentlyDeletedFile::fileName;
        if (fileExists) {
            ASSERT_TRUE(RecentlyDeletedFile::write({row("a", 5)}, url, encryption));
        }
        RecentlyDeletedBin subject{{main, writeQueue, encryption, storage, url, [] { return std::unordered_set<std::string>{}; }}};
        subject.leaveToTheBuildThatWroteIt();
        // The state does not change within the call; looking for the file waits for the executors.
        EXPECT_EQ(subject.state(), RecentlyDeletedState::notRead);
        runAll();
        EXPECT_EQ(subject.state(), fileExists ? RecentlyDeletedState::leftUnread : RecentlyDeletedState::loaded);
    }
}

TEST_F(RecentlyDeletedBinTest, KeepMovesThePayloadUnderAFreshIdAndWritesTheFile) {
    loadWith({});
    storePayload("A");
    storePayload("A#thumb");
    // "NoPayload" has no stored file, so there is nothing to keep. The answer names the accepted
    // clips by their ids in the history, not by the new ones.
    const auto kept = bin.keep({testing::rowOf(testing::clip("A", 3)), testing::rowOf(testing::clip("NoPayload", 4))},
                               DeletionReason::cleared, Date(50));
    EXPECT_EQ(kept, (std::unordered_set<std::string>{"A"}));
    // The row is in the bin as soon as keep returns, while the file work is still queued. This
    // copy is compared with the written file at the end.
    const Rows rows = bin.rows.get();
    ASSERT_EQ(rows.size(), 1u);
    const std::string newID = rows[0].metadata.id;
    // A fresh id keeps the binned payload apart from a clip that may later return to the history
    // under "A".
    EXPECT_NE(newID, "A");
    EXPECT_EQ(rows[0].originalID, "A");
    EXPECT_EQ(rows[0].reason, DeletionReason::cleared);
    EXPECT_EQ(rows[0].removedAt, Date(50));

    runAll();
    EXPECT_FALSE(hasPayload("A"));
    // The thumbnail payload is stored under the clip's id plus "#thumb" and has to move along with
    // it, or it would be left behind under an id that no row holds.
    EXPECT_FALSE(hasPayload("A#thumb"));
    EXPECT_TRUE(hasPayload(newID));
    EXPECT_TRUE(hasPayload(newID + "#thumb"));
    EXPECT_EQ(fileRows(), rows);
}

TEST_F(RecentlyDeletedBinTest, AFailedKeepLeavesTheBinAndErasesOnlyWhatIsNotLiveAgain) {
    loadWith({});
    storePayload("Gone");
    storePayload("Live");
    // Takes the place of the rename that moves payloads, so both moves fail once the executors
    // run.
    auto failingRename = [](const std::string&, const std::string&) -> bool { throw std::runtime_error("no rename"); };
    const auto kept = bin.keep({testing::rowOf(testing::clip("Gone", 1)), testing::rowOf(testing::clip("Live", 2))},
                               DeletionReason::deleted, Date(10), failingRename);
    // The failure is not known yet: both clips are answered as kept and both rows are in the bin.
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(bin.rows.get().size(), 2u);
    // The history takes "Live" back before the keep is found to have failed.
    live = {"Live"};
    runAll();
    // The failed keep takes its rows out again. "Gone" was deleted by the user and now has no row,
    // so its payload, still under the old name, is erased; "Live" is back in the history, which
    // needs that same file.
    EXPECT_TRUE(bin.rows.get().empty());
    EXPECT_TRUE(fileRows().empty());
    EXPECT_FALSE(hasPayload("Gone"));
    EXPECT_TRUE(hasPayload("Live"));
}

TEST_F(RecentlyDeletedBinTest, ErasureSkipsRowsNotInTheBinAndPayloadsLiveAgainByTheTimeItRuns) {
    loadWith({row("r1", 1), row("r2", 2), row("r3", 3)});
    live = {"r3"};
    // "r3" is live already; "stranger" was never in the bin.
    auto erasing = bin.erase({row("r1", 1), row("r2", 2), row("r3", 3), row("stranger", 4)});
    auto handle = spawn(main, std::move(erasing));
    // Drains main alone: the rows leave the bin while the payload work still waits on the write
    // queue. "r3" was live from the start, so its row stays.
    main.runUntilIdle();
    EXPECT_EQ(idsOf(bin.rows.get()), (Ids{"r3"}));
    // "r2" comes back into the history while the erasure waits for the write queue.
    live = {"r2", "r3"};
    runAll();
    const auto result = handle.result();
    // "r2" counts as erased because its row left the bin, although its payload is spared. The live
    // ids are therefore asked twice, once for the rows and again just before the files go.
    EXPECT_EQ(idsOf(result.erased), (Ids{"r1", "r2"}));
    EXPECT_TRUE(result.dataLeftFor.empty());
    EXPECT_FALSE(hasPayload("r1"));
    EXPECT_TRUE(hasPayload("r2"));
    EXPECT_TRUE(hasPayload("r3"));
    EXPECT_EQ(idsOf(fileRows()), (Ids{"r3"}));
}

// "live" is nearly as old as "old", yet neither choice may name it, because its id is in the
// history. Its 300 bytes do not count towards the bin's total either.
TEST_F(RecentlyDeletedBinTest, RowsChosenForExpiryAndForTheStorageLimit) {
    const double day = 86'400;
    loadWith({row("old", 0, 300), row("live", 1, 300), row("mid", 20 * day, 200), row("new", 40 * day, 100)});
    live = {"live"};
    const Date now(40 * day);
    // At day 40 "old" has been in the bin for 40 days and "mid" for 20, so just the first has
    // expired. At day 60 "mid" has reached 40 days and goes too, while "new" is at 20.
    EXPECT_EQ(idsOf(bin.expiredAt(now)), (Ids{"old"}));
    EXPECT_EQ(idsOf(bin.expiredAt(Date(60 * day))), (Ids{"old", "mid"}));

    // Bytes outside the bin count against the limit. With 100 outside and a limit of 400, 700 is
    // too much and dropping "old" (300) leaves exactly 400, which fits; at 399 "mid" must go as
    // well. With 1000 outside and a limit of 1, even an empty bin is not enough, so all erasable
    // rows go. A limit of 0 chooses nothing.
    struct Case {
        std::int64_t outside;
        std::int64_t maxBytes;
        Ids chosen;
    };
    // The erasable rows hold 600 bytes; the oldest go first until the total fits.
    const std::vector<Case> cases = {
        {0, 600, {}},
        {0, 599, {"old"}},
        {100, 400, {"old"}},
        {100, 399, {"old", "mid"}},
        {1000, 1, {"old", "mid", "new"}},
        {1000, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.outside) + " outside, limit " + std::to_string(c.maxBytes));
        EXPECT_EQ(idsOf(bin.overStorageLimit(c.outside, c.maxBytes)), c.chosen);
    }
}

TEST_F(RecentlyDeletedBinTest, RecoveryFinishesInterruptedKeepsAndDropsRowsBackInTheHistory) {
    RecentlyDeletedRow back = row("back", 1);
    RecentlyDeletedRow unfinished = row("moved", 2);
    // The payload is stored under "moved" and not under "orig", while the history still lists
    // "orig": a keep that moved the file but did not get as far as taking the clip out of the
    // history.
    unfinished.originalID = "orig";
    RecentlyDeletedRow both = row("both", 3);
    both.originalID = "both-orig";
    RecentlyDeletedRow settled = row("settled", 4);
    loadWith({back, unfinished, both, settled});
    // This clip has a file under both names, so the history's entry still has its data.
    storePayload("both-orig");
    // "back" was restored; "orig" and "both-orig" are still in the history.
    live = {"back", "orig", "both-orig"};

    // The answer names live clips whose payload already sits in the bin. "both-orig" is not among
    // them, because its own file is still there.
    EXPECT_EQ(bin.recover(), (std::unordered_set<std::string>{"orig"}));
    // "back" goes because its own id is live: the clip was restored, and a second row for it would
    // share one payload. A live original id alone does not remove a row, as "moved" and "both"
    // show.
    EXPECT_EQ(idsOf(bin.rows.get()), (Ids{"moved", "both", "settled"}));
    runAll();
    EXPECT_EQ(idsOf(fileRows()), (Ids{"moved", "both", "settled"}));
}

// A kept clip whose file is under neither of its names is gone: its row goes. A folder that
// cannot be looked into says nothing of its files, and no row goes for it.
TEST_F(RecentlyDeletedBinTest, RecoveryDropsOnlyRowsWhoseFileIsKnownToBeGone) {
    struct Case {
        const char* name;
        bool folderThere;
        Ids left;
    };
    for (const Case& c : {Case{"folder there", true, Ids{"kept", "moved"}},
                          Case{"folder moved away", false, Ids{"kept", "moved", "gone"}}}) {
        SCOPED_TRACE(c.name);
        TemporaryFolder scratch;
        SecureStorageManager payloads{scratch / "EncryptedData", main, background};
        RecentlyDeletedBin recovering{
            {main, writeQueue, encryption, payloads, scratch / RecentlyDeletedFile::fileName, [] {
                 return std::unordered_set<std::string>{};
             }}};
        RecentlyDeletedRow kept = row("kept", 1);
        RecentlyDeletedRow moved = row("moved", 2);
        RecentlyDeletedRow gone = row("gone", 3);
        // "kept" has its file under its own id and "moved" just under "was-moved"; "gone" has none
        // under either name.
        storePayloadIn(payloads, "kept");
        storePayloadIn(payloads, moved.originalID);
        const Rows written{kept, moved, gone};
        ASSERT_TRUE(RecentlyDeletedFile::write(written, scratch / RecentlyDeletedFile::fileName, encryption));
        recovering.load(false, opener(), Date(0));
        runAll();
        ASSERT_EQ(recovering.state(), RecentlyDeletedState::loaded);
        // Done after loading, so it is recovery that finds the folder missing. No payload can be
        // looked up now, not even that of "kept", and taking this for loss would empty the bin.
        if (!c.folderThere) std::filesystem::rename(scratch / "EncryptedData", scratch / "elsewhere");

        (void)recovering.recover();
        runAll();
        EXPECT_EQ(idsOf(recovering.rows.get()), c.left);
        // The file must agree with memory, or a dropped row would return at the next load.
        EXPECT_EQ(idsOf(RecentlyDeletedFile::decode(Files::readFile(scratch / RecentlyDeletedFile::fileName, 1 << 20),
                                                    opener())),
                  c.left);
        if (c.folderThere) {
            EXPECT_TRUE(payloads.payloadIsStored("moved")) << "the interrupted keep is finished";
            EXPECT_FALSE(payloads.payloadIsStored(moved.originalID));
        }
    }
}

TEST_F(RecentlyDeletedBinTest, TotalErasureRemovesTheFileAndSetAsideCopies) {
    loadWith({row("r1", 1)});
    // Follows the naming of files set aside as unreadable. They may hold deleted clips too, so a
    // total erasure has to find them by name.
    Files::atomicWrite(folder / "recently-deleted.unreadable-5.json", std::string_view("x"));
    Files::atomicWrite(folder / "other.json", std::string_view("y"));
    bin.removeForTotalErasure();
    // Rows and state are settled at once; the files go when the executors run.
    EXPECT_TRUE(bin.rows.get().empty());
    EXPECT_EQ(bin.state(), RecentlyDeletedState::loaded);
    runAll();
    // The bin's own file is removed, not rewritten empty, and a file with an unrelated name is
    // left alone.
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"other.json"}));
}

} // namespace
} // namespace velmora
