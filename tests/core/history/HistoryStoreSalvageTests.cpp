/*
 * Damages real history files on purpose and checks which rows a raw scan of their pages still
 * yields. The scanning tests write rows through HistoryStore into a temporary folder, overwrite
 * chosen bytes of the file or of a copy, and pass it to scanClipRows with a filter that decides
 * which candidate rows are kept. The fixture's expected map, filled while rows are written, is
 * what the surviving rows are compared with. The last two tests cover how a failure is classified
 * and how a database and its log are moved aside together.
 */
#include "core/history/HistoryStoreSalvage.hpp"
#include "core/history/HistoryTestSupport.hpp"
#include "support/TemporaryFolder.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// A page is found at (number - 1) * pageSize throughout this code, so this has to match the page
// size of the files the store writes.
constexpr std::size_t pageSize = 4096;

// A row's sealed meta stands in as bytes that name the row: the scan's caller
// would authenticate it; here it must only come back whole.
Bytes metaOf(const std::string& id, std::size_t size = 500) {
    Bytes meta(size, 0);
    // Every byte depends on the id, so a meta attached to the wrong row does not match. For "ab"
    // the bytes are 'a' + 0, 'b' + 1, 'a' + 2 and so on. The id must not be empty, since its size
    // is the divisor.
    for (std::size_t i = 0; i < size; ++i) meta[i] = static_cast<std::uint8_t>(id[i % id.size()] + i % 7);
    return meta;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void overwrite(const fs::path& path, std::size_t offset, std::size_t count) {
    // Opened for reading as well as writing because a stream opened for output alone would empty
    // the file first.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    const std::string garbage = "overwritten by a faulty disk; ";
    // A page overwritten from its start begins with 'o' (0x6F), which is no b-tree page type, so a
    // scan can't take it for a leaf.
    for (std::size_t i = 0; i < count; ++i) file.put(garbage[i % garbage.size()]);
}

// The numbers of the pages of one b-tree kind (0x0D table leaf, 0x05 table
// interior), the page with the most cells first.
std::vector<std::size_t> pagesOfKind(const fs::path& path, std::uint8_t kind) {
    const Bytes bytes = readFile(path);
    std::vector<std::pair<int, std::size_t>> pages;
    // Pages are numbered from 1. Page 1 is left out because the 100-byte file header stands before
    // its b-tree header, so its first byte is not a page type. A partial page at the end fails the
    // bound and is left out too.
    for (std::size_t number = 2; number * pageSize <= bytes.size(); ++number) {
        const std::uint8_t* page = bytes.data() + (number - 1) * pageSize;
        // Bytes 3 and 4 of a b-tree page hold its cell count, high byte first. It is negated so
        // that an ascending sort puts the fullest page first: counts 7 and 3 become -7 and -3.
        // Equal counts fall back to the lower page number.
        if (page[0] == kind) pages.emplace_back(-((page[3] << 8) | page[4]), number);
    }
    std::sort(pages.begin(), pages.end());
    std::vector<std::size_t> numbers;
    for (const auto& page : pages) numbers.push_back(page.second);
    return numbers;
}

// Whether SQLite itself still reads every row of `clips`.
bool sqliteReadsTheClips(const fs::path& path) {
    try {
        (void)HistoryStore::readClipMetaRows(path);
        // A Failure is the expected sign of damage; an exception of another type is not caught and
        // fails the test.
        return true;
    } catch (const HistoryStore::Failure&) {
        return false;
    }
}

// Holds the path of a store in a folder of its own, the rows written to it, and a way to reduce a
// scan to one entry per id.
class HistoryStoreSalvageTest : public ::testing::Test {
protected:
    // `count` rows; every fifth carries an overview larger than a page, so
    // its record runs on over overflow pages.
    void writeRows(int count) {
        HistoryStore store(path);
        for (int i = 0; i < count; ++i) {
            const std::string id = "clip-" + std::to_string(i);
            std::optional<Bytes> overview;
            if (i % 5 == 0) overview = metaOf(id + "-overview", 9000);
            syncWait(store.insert(id, metaOf(id), overview));
            // A row without an overview is recorded as nullopt, so a scan that invents an overview
            // is caught as well as one that loses it.
            expected[id] = overview;
        }
        // The rows must be in the database file before it is damaged. Copies left in the log could
        // be found there and would hide the loss of a page.
        syncWait(store.checkpointToDisk());
        syncWait(store.close());
    }

    std::map<std::string, std::optional<Bytes>> salvaged(const fs::path& at) {
        std::map<std::string, std::optional<Bytes>> rows;
        const auto found = HistoryStoreSalvage::scanClipRows(at, [](const HistoryStoreSalvage::ClipRow& row) {
            return row.meta == metaOf(row.id);
        });
        // A later copy of an id replaces an earlier one, so the map's size counts distinct rows
        // however often a row was found.
        for (const auto& row : found) rows[row.id] = row.overview;
        return rows;
    }

    TemporaryFolder folder;
    // Uses folder in its initializer, so it has to be declared after it.
    fs::path path = folder / "history.sqlite";
    std::map<std::string, std::optional<Bytes>> expected;
};

// SQLite gives up on each of these files; the pages still hold the rows.
TEST_F(HistoryStoreSalvageTest, RowsComeBackFromAFileSQLiteNoLongerReads) {
    // Enough rows to spread the table over several leaves below an interior page; two of the cases
    // assert this before they overwrite anything.
    writeRows(60);
    // Kept so that each case starts from the undamaged file and damage does not add up from case
    // to case.
    const Bytes intact = readFile(path);
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool everyRow;
    };
    const std::vector<Case> cases = {
        {"the header overwritten", [&] { overwrite(path, 0, 100); }, true},
        {"the first page overwritten (the header and the schema)", [&] { overwrite(path, 0, pageSize); }, true},
        {"the table's interior page overwritten",
         [&] {
             // An interior page holds only keys and child page numbers. The leaves below it still
             // carry whole rows, so a scan that does not follow the tree loses nothing.
             const auto interior = pagesOfKind(path, 0x05);
             ASSERT_FALSE(interior.empty());
             overwrite(path, (interior.front() - 1) * pageSize, pageSize);
         },
         true},
        {"one leaf page of the table overwritten",
         [&] {
             const auto leaves = pagesOfKind(path, 0x0D);
             ASSERT_GT(leaves.size(), 3u);
             // The fullest leaf is taken because a table with few or no rows has a leaf page too,
             // and overwriting that one would cost no clip.
             overwrite(path, (leaves.front() - 1) * pageSize, pageSize);
         },
         false},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        {
            // The stream is a temporary: it is flushed and closed at the end of the statement,
            // before the damage opens the same file.
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(intact.data()), static_cast<std::streamsize>(intact.size()));
        }
        damage.damage();
        // Shows that the damage really stops SQLite; without it the scan would prove nothing
        // beyond an ordinary read.
        EXPECT_FALSE(sqliteReadsTheClips(path));
        const auto rows = salvaged(path);
        for (const auto& [id, overview] : rows) {
            ASSERT_TRUE(expected.contains(id)) << id;
            EXPECT_EQ(overview, expected.at(id)) << id << ": its overview comes back whole, overflow pages and all";
        }
        if (damage.everyRow) {
            EXPECT_EQ(rows.size(), expected.size());
        } else {
            // Only the rows of the overwritten page are gone (a page holds a handful).
            EXPECT_LT(rows.size(), expected.size());
            // At least 52 of the 60 rows must remain: with metas of 500 bytes, no more than eight
            // rows can share a page of 4,096.
            EXPECT_GE(rows.size(), expected.size() - 8);
        }
    }
}

// Rows written since the last checkpoint live only in the log: they come back
// too, and the last copy of a row found is its newest version.
TEST_F(HistoryStoreSalvageTest, RowsOnlyTheLogHoldsComeBackNewestLast) {
    const fs::path copy = folder / "copy";
    fs::create_directories(copy);
    {
        HistoryStore store(path);
        for (int i = 0; i < 12; ++i) {
            const std::string id = "clip-" + std::to_string(i);
            syncWait(store.insert(id, metaOf(id)));
        }
        // The log now holds two versions of clip-3: the frames of its insert and, after them,
        // those of this edit.
        syncWait(store.updateMeta("clip-3", metaOf("clip-3-edited")));
        // Taken while the store is open: closing it would fold the log into the file.
        fs::copy_file(path, copy / "history.sqlite");
        // SQLite pairs a log with its database by name, so the copy keeps the "-wal" suffix. No
        // write happens between the two copies, so they belong to the same state.
        fs::copy_file(fs::path(path.string() + "-wal"), copy / "history.sqlite-wal");
        syncWait(store.close());
    }
    ASSERT_GT(fs::file_size(copy / "history.sqlite-wal"), 0u);
    overwrite(copy / "history.sqlite", 0, 100);
    std::map<std::string, Bytes> last;
    std::set<std::string> fromLog;
    const auto rows = HistoryStoreSalvage::scanClipRows(copy / "history.sqlite", [](const auto& row) {
        // An edited meta is built from "clip-3-edited" while the row's id stays "clip-3". The
        // filter accepts both forms, so both versions come back and their order can be tested.
        return row.meta == metaOf(row.id) || row.meta == metaOf(row.id + "-edited");
    });
    for (const auto& row : rows) {
        last[row.id] = row.meta;
        if (row.fromLog) fromLog.insert(row.id);
    }
    EXPECT_EQ(fromLog.size(), 12u);
    EXPECT_EQ(last.at("clip-3"), metaOf("clip-3-edited"));
    EXPECT_EQ(last.at("clip-4"), metaOf("clip-4"));
}

TEST_F(HistoryStoreSalvageTest, GarbageThatLooksLikeARowIsLeftToTheCaller) {
    writeRows(10);
    overwrite(path, 0, 100);
    std::size_t offered = 0;
    // The filter counts and refuses every candidate, which shows that it alone decides what the
    // scan returns.
    const auto rows = HistoryStoreSalvage::scanClipRows(path, [&offered](const auto&) {
        ++offered;
        return false;
    });
    EXPECT_TRUE(rows.empty());
    EXPECT_GE(offered, 10u) << "every row was offered, and refused";
    // A file that does not exist gives an empty result and no exception, even with a filter that
    // accepts everything.
    EXPECT_TRUE(HistoryStoreSalvage::scanClipRows(folder / "missing.sqlite", [](const auto&) { return true; }).empty());
}

TEST_F(HistoryStoreSalvageTest, ADamagedFileIsToldApartFromADiskThatRefuses) {
    writeRows(3);
    overwrite(path, 0, 100);
    std::exception_ptr opening;
    try {
        HistoryStore store(path);
    } catch (...) {
        // Keeps the exception beyond the catch block in the form the classifiers take. It stays
        // null if the open succeeds, which the assertion below catches.
        opening = std::current_exception();
    }
    ASSERT_TRUE(opening);
    EXPECT_TRUE(HistoryStoreSalvage::showsDamage(opening));
    EXPECT_FALSE(HistoryStoreSalvage::mayPass(opening));
    const auto full = std::make_exception_ptr(HistoryStoreFailure::diskFull(SQLITE_FULL));
    // A full disk gives the opposite answers to a damaged file: it says nothing against the data,
    // and a later try may work.
    EXPECT_FALSE(HistoryStoreSalvage::showsDamage(full));
    EXPECT_TRUE(HistoryStoreSalvage::mayPass(full));
    const auto io = std::make_exception_ptr(HistoryStoreFailure::sqliteError(SQLITE_IOERR_WRITE));
    EXPECT_TRUE(HistoryStoreSalvage::mayPass(io));
    EXPECT_TRUE(HistoryStoreSalvage::showsDamage(std::make_exception_ptr(HistoryStoreFailure::sqliteError(SQLITE_CORRUPT))));
    // A duplicate id is a failure that waiting does not cure, though the disk has no part in it.
    EXPECT_FALSE(HistoryStoreSalvage::mayPass(std::make_exception_ptr(HistoryStoreFailure::duplicateClipID("a"))));
}

TEST_F(HistoryStoreSalvageTest, MovingAsideKeepsEveryFileAndMovesBackOnFailure) {
    {
        std::ofstream(path) << "database";
        std::ofstream(path.string() + "-wal") << "log";
    }
    // The target folder does not exist, so the move fails. Both files must then be where they
    // started, since a database without its log can lack its latest commits.
    EXPECT_THROW(HistoryStoreSalvage::moveAside(path, folder / "missing-folder" / "aside.sqlite"), std::exception);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(path.string() + "-wal")) << "the log is moved back beside its database";

    const fs::path aside = folder / "history.damaged.sqlite";
    HistoryStoreSalvage::moveAside(path, aside);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_EQ(readFile(aside), bytesOf("database"));
    // The log takes the new database name plus "-wal", so the two still belong together under the
    // new name.
    EXPECT_EQ(readFile(aside.string() + "-wal"), bytesOf("log"));
}

} // namespace
} // namespace velmora::testing
