/*
 * Checks how stored payload files are overwritten and removed, singly, in batches and all
 * together, and how the folder's files are measured and matched against known identifiers. Tests
 * put files there through performDirectWrite or as raw text, then look at the folder, the cache
 * and the log. Bound observers record whether the work ran on the main thread. A replaced random
 * source makes each overwrite visible, or makes it fail.
 */
#include "app/crypto/CryptoTestSupport.hpp"
#include "app/crypto/storage/StorageErase.hpp"
#include "app/crypto/storage/StorageReview.hpp"
#include "app/storage/StorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class PayloadErasureTests : public ::testing::Test, public StorageFixture {};

// Each pass writes the random bytes it draws over the whole file: what the file holds is read
// as the next pass starts and, through a second link to it, once it is removed.
TEST_F(PayloadErasureTests, OverwritesThreeTimesInFourKiBChunksThenRemoves) {
    const fs::path file = folder / "big.enc";
    // 10,000 bytes split into 4096 + 4096 + 1808, so each pass takes three draws and the last one
    // is short.
    writeText(file, std::string(10'000, 'p'));
    const fs::path secondLink = root.path() / "big.link";
    fs::create_hard_link(file, secondLink);
    constexpr std::size_t chunksPerPass = 3;
    std::vector<std::size_t> chunks;
    std::string drawnThisPass;
    std::vector<std::string> drawnPerPass;
    std::vector<std::string> heldAfterPass;
    store.setRandomSourceForTesting([&](std::size_t n) {
        // Draws four and seven open a new pass, and at that moment the file still holds the result
        // of the pass before. No draw follows the third pass, so its bytes and the file's text are
        // collected after the deletion.
        if (!chunks.empty() && chunks.size() % chunksPerPass == 0) {
            drawnPerPass.push_back(std::exchange(drawnThisPass, {}));
            heldAfterPass.push_back(fileText(file));
        }
        chunks.push_back(n);
        // Each draw is filled with its own number, 1 to 9, as its size has just been added to
        // chunks. A chunk left over from an earlier pass, or written at the wrong offset,
        // therefore shows up in the comparison.
        const Bytes drawn(n, static_cast<std::uint8_t>(chunks.size()));
        drawnThisPass.append(drawn.begin(), drawn.end());
        return drawn;
    });
    std::vector<bool> observed;
    auto binding = StorageErase::threadObserver.bind([&](bool isMain) { observed.push_back(isMain); });
    store.secureDeleteFile(file);
    drawnPerPass.push_back(drawnThisPass);
    heldAfterPass.push_back(fileText(secondLink));
    EXPECT_EQ(chunks, (std::vector<std::size_t>{4096, 4096, 1808, 4096, 4096, 1808, 4096, 4096, 1808}));
    ASSERT_EQ(heldAfterPass.size(), 3u);
    for (std::size_t pass = 0; pass < heldAfterPass.size(); ++pass) {
        EXPECT_EQ(heldAfterPass[pass], drawnPerPass[pass]) << "after pass " << pass + 1;
    }
    EXPECT_FALSE(fs::exists(file));
    // secureDeleteFile is called directly, not through the main executor, and it reports once for
    // the file, not once per pass.
    EXPECT_EQ(observed, std::vector<bool>{false});
}

TEST_F(PayloadErasureTests, AnEmptyFileIsRemovedAndALinkIsRemovedWithoutTouchingItsTarget) {
    writeText(folder / "empty.enc", "");
    store.secureDeleteFile(folder / "empty.enc");
    EXPECT_FALSE(fs::exists(folder / "empty.enc"));

    const fs::path target = root.path() / "precious.txt";
    writeText(target, "keep me");
    // The link's name makes it the payload file of "link". An overwrite that followed it would
    // destroy the target's text, so the link itself has to go and the target must keep its
    // content.
    fs::create_symlink(target, folder / "link.enc");
    run(store.eraseStoredFile("link"));
    EXPECT_FALSE(fs::is_symlink(folder / "link.enc"));
    EXPECT_EQ(fileText(target), "keep me");
}

TEST_F(PayloadErasureTests, RandomFailureStopsTheEraseWithTheFileInPlace) {
    writeText(folder / "a.enc", "abc");
    // The source throws on its first call, so no random bytes are ever available for an overwrite.
    // The erase must then give up instead of removing a file that was not overwritten.
    store.setRandomSourceForTesting([](std::size_t) -> Bytes { throw std::runtime_error("no entropy"); });
    LogCapture log;
    try {
        run(store.eraseStoredFile("a"));
        FAIL();
    } catch (const StorageError& error) {
        EXPECT_EQ(error.code(), StorageError::Code::deleteFailed);
        EXPECT_STREQ(error.what(), "Delete operation failed: Failed to generate secure random data");
    }
    // Two messages are expected for the one failure: one about the random data and one about the
    // delete as a whole.
    EXPECT_EQ(log.count(LogLevel::error, "Failed to generate secure random data: "), 1);
    EXPECT_EQ(log.count(LogLevel::error, "Failed to delete encrypted data: "), 1);
    EXPECT_TRUE(fs::exists(folder / "a.enc"));
}

TEST_F(PayloadErasureTests, EraseOneEvictsAndSucceedsWithoutAFile) {
    // The record is only in the cache, so the erase meets no file. It still has to evict the
    // record, and it logs the deletion as usual.
    run(store.updateCache(sampleRecord(), "gone"));
    LogCapture log;
    run(store.eraseStoredFile("gone"));
    EXPECT_FALSE(store.getCachedData("gone").has_value());
    EXPECT_EQ(log.count(LogLevel::debug, "Deleted encrypted data for "), 1);

    run(store.performDirectWrite(sampleRecord(), "clip"));
    run(store.eraseStoredFile("clip"));
    EXPECT_FALSE(store.payloadIsStored("clip"));
}

TEST_F(PayloadErasureTests, EraseManySkipsWhatIsNotListedAndGoesOnPastFailures) {
    for (const char* id : {"a", "b", "c"}) run(store.performDirectWrite(sampleRecord(), id));
    run(store.updateCache(sampleRecord(), "a"));
    // An empty list means nothing to erase, not everything.
    run(store.eraseStoredFiles({}));
    EXPECT_TRUE(store.payloadIsStored("a"));
    ASSERT_EQ(::mkfifo((folder / "fifo.enc").c_str(), 0600), 0); // cannot be erased
    writeText(folder / ".hidden.enc", "h");                       // no payload file
    // run passes a task's exception on to the test, so this line also shows that the pipe's
    // failure does not escape the batch. "missing" has no file and ".hidden" is not listed as a
    // payload, so both are passed over.
    run(store.eraseStoredFiles({"a", "fifo", "missing", "c", ".hidden"}));
    EXPECT_FALSE(store.getCachedData("a").has_value());
    EXPECT_FALSE(store.payloadIsStored("a"));
    // "b" is stored but was not named, so it must survive.
    EXPECT_TRUE(store.payloadIsStored("b"));
    EXPECT_FALSE(store.payloadIsStored("c"));
    EXPECT_TRUE(store.payloadIsStored("fifo"));
    EXPECT_TRUE(fs::exists(folder / ".hidden.enc"));
}

TEST_F(PayloadErasureTests, ClearAllErasesOnlyVisiblePayloadFiles) {
    run(store.performDirectWrite(sampleRecord(), "a"));
    run(store.updateCache(sampleRecord(), "a"));
    // Neither of these names counts as a payload: the first does not end in ".enc" and the second
    // starts with a dot.
    writeText(folder / "b.enc.tmp", "t");
    writeText(folder / ".hidden.enc", "h");
    LogCapture log;
    run(store.clearAllData());
    EXPECT_EQ(store.cachedRecordCount(), 0u);
    EXPECT_FALSE(fs::exists(folder / "a.enc"));
    EXPECT_TRUE(fs::exists(folder / "b.enc.tmp"));
    EXPECT_TRUE(fs::exists(folder / ".hidden.enc"));
    EXPECT_EQ(log.count(LogLevel::info, "All stored data cleared successfully"), 1);
}

TEST_F(PayloadErasureTests, StatisticsMeasurePayloadFiles) {
    std::vector<bool> observed;
    auto binding = StorageStatistics::scanObserver.bind([&](bool isMain) { observed.push_back(isMain); });
    StorageStatistics empty = store.getStorageStatistics();
    EXPECT_EQ(empty.fileCount, 0);
    EXPECT_EQ(empty.totalSize, 0);
    EXPECT_FALSE(empty.oldestFile.has_value());
    EXPECT_EQ(empty.storageDirectory, folder);

    writeText(folder / "a.enc", "123");
    writeText(folder / "a#thumb.enc", "12345");
    // Left out of the figures by its ending. The two payload files give 3 + 5 = 8 bytes; with this
    // one the total would be 17.
    writeText(folder / "x.enc.tmp", "123456789");
    const auto stamp = fs::file_time_type::clock::now();
    // Both payloads get the same time, so the oldest and the newest date must come out equal.
    fs::last_write_time(folder / "a.enc", stamp - std::chrono::hours(2));
    fs::last_write_time(folder / "a#thumb.enc", stamp - std::chrono::hours(2));
    const StorageStatistics stats = store.getStorageStatistics();
    EXPECT_EQ(stats.fileCount, 2);
    EXPECT_EQ(stats.totalSize, 8);
    ASSERT_TRUE(stats.oldestFile && stats.newestFile);
    EXPECT_EQ(*stats.oldestFile, *stats.newestFile);
    // One entry for each getStorageStatistics call, the one on the empty folder included.
    EXPECT_EQ(observed, (std::vector<bool>{false, false}));
}

TEST_F(PayloadErasureTests, StatisticsOfAnUnusableFolderAreZero) {
    fs::remove_all(folder);
    // A regular file now stands at the folder's path, so it cannot be listed as a directory. The
    // caller gets zeros and a log entry, not an exception.
    writeText(folder, "a file where the folder should be");
    LogCapture log;
    const StorageStatistics stats = store.getStorageStatistics();
    EXPECT_EQ(stats.fileCount, 0);
    EXPECT_NE(stats.storageDirectory, folder);
    EXPECT_EQ(log.count(LogLevel::error, "Failed to get storage statistics: "), 1);
}

TEST_F(PayloadErasureTests, OrphansAreFilesNoKnownIdentifierOwns) {
    writeText(folder / "a.enc", "1");
    writeText(folder / "b.enc", "123");
    writeText(folder / "a#thumb.enc", "12345");
    std::vector<bool> observed;
    auto binding = StorageReview::orphanScanObserver.bind([&](bool isMain) { observed.push_back(isMain); });
    // Identifiers are compared whole: knowing "a" does not cover "a#thumb", so the thumbnail
    // counts as an orphan beside "b", with 3 + 5 = 8 bytes.
    const PayloadOrphanScan scan = store.orphanedPayloads({"a"});
    EXPECT_EQ(scan.count, 2);
    EXPECT_EQ(scan.bytes, 8);
    EXPECT_EQ(scan.sizes, (std::map<std::string, std::int64_t>{{"b", 3}, {"a#thumb", 5}}));
    EXPECT_EQ(observed, std::vector<bool>{false});
}

TEST_F(PayloadErasureTests, ObserversSeeTheMainThreadOnlyWhenWorkRunsThere) {
    run(store.performDirectWrite(sampleRecord(), "a"));
    std::vector<bool> observed;
    auto binding = StorageErase::threadObserver.bind([&](bool isMain) { observed.push_back(isMain); });
    run(store.eraseStoredFile("a"));   // off the main executor
    // "a" is already erased, so this gives clearAllData a file to work on. The writes themselves
    // add nothing to observed: two erasures, two entries.
    run(store.performDirectWrite(sampleRecord(), "b"));
    run(store.clearAllData());         // wholly on the main executor
    EXPECT_EQ(observed, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace velmora::testing
