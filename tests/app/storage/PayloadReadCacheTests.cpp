/*
 * Checks the in-memory record cache that stands in front of the payload files: what a record
 * costs, which records leave when the count or byte limit is passed, which are not taken in, and
 * how retrieve falls back to the file. Tests fill the cache through the store's own calls. They
 * tell a hit from a disk read by the log, by removing the file, or by running the main and
 * background executors separately.
 */
#include "app/crypto/CryptoTestSupport.hpp"
#include "app/storage/StorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class PayloadReadCacheTests : public ::testing::Test, public StorageFixture {
protected:
    // The size is that of the ciphertext alone. The record's other byte fields add to its cost, so
    // a test that needs an exact cost subtracts that overhead first.
    void cache(const std::string& id, std::size_t ciphertextSize = 16) {
        run(store.updateCache(sampleRecord(ciphertextSize), id));
    }
};

TEST_F(PayloadReadCacheTests, CostCountsEveryByteField) {
    EncryptedData record = sampleRecord(100);
    // Beside the 100 bytes of ciphertext, the sample's other byte fields add 88, which makes 188.
    // Absent associated data costs nothing; five bytes of it raise the cost to 193.
    EXPECT_EQ(SecureStorageManager::cacheCost(record), 100u + 12 + 16 + 32 + 12 + 16);
    record.associatedData = Bytes(5);
    EXPECT_EQ(SecureStorageManager::cacheCost(record), 100u + 12 + 16 + 32 + 5 + 12 + 16);
}

TEST_F(PayloadReadCacheTests, EvictsTheLeastRecentlyUsedBeyondOneHundredRecords) {
    for (int i = 0; i < 100; ++i) cache("id-" + std::to_string(i));
    EXPECT_EQ(store.cachedRecordCount(), 100u);
    // A read makes id-0 recent, so id-1 goes first; exists() and isCached() do not refresh.
    EXPECT_TRUE(store.getCachedData("id-0").has_value());
    // If either of these checks counted as a use, id-1 would move behind id-2, and id-2 would be
    // evicted in its place.
    EXPECT_TRUE(store.exists("id-1"));
    EXPECT_TRUE(store.isCached("id-1"));
    EXPECT_FALSE(store.isCached("id-100"));
    cache("id-100");
    EXPECT_EQ(store.cachedRecordCount(), 100u);
    EXPECT_TRUE(store.getCachedData("id-0").has_value());
    EXPECT_FALSE(store.getCachedData("id-1").has_value());
    EXPECT_FALSE(store.isCached("id-1"));
    EXPECT_TRUE(store.isCached("id-100"));

    // Replacing a cached record keeps the count.
    cache("id-50", 99);
    EXPECT_EQ(store.cachedRecordCount(), 100u);
    EXPECT_EQ(store.getCachedData("id-50")->ciphertext.size(), 99u);
}

TEST_F(PayloadReadCacheTests, EvictsOldestFirstBeyondFiftyMebibytes) {
    // The cost of a record without ciphertext. Taking it off the ciphertext size makes each record
    // cost exactly `largest`, so `kept` of them fill the cache to the byte. That relies on the
    // limit being a multiple of `largest`.
    const std::size_t overhead = SecureStorageManager::cacheCost(sampleRecord(0));
    const std::size_t largest = SecureStorageManager::largestCachedRecord;
    const std::size_t kept = SecureStorageManager::cacheSizeLimit / largest;
    for (std::size_t i = 0; i < kept; ++i) cache("r" + std::to_string(i), largest - overhead);
    // Exactly at the limit stays.
    EXPECT_EQ(store.currentCacheBytes(), SecureStorageManager::cacheSizeLimit);
    EXPECT_EQ(store.cachedRecordCount(), kept);
    // One byte of ciphertext still costs overhead + 1, which passes the full limit. Dropping r0
    // frees `largest` bytes, which is enough, so r1 stays.
    cache("d", 1);
    EXPECT_FALSE(store.getCachedData("r0").has_value());
    EXPECT_TRUE(store.getCachedData("r1").has_value());
    EXPECT_LE(store.currentCacheBytes(), SecureStorageManager::cacheSizeLimit);
}

// A large picture's record is read again in pieces from its file: kept, it would hold its
// megabytes long after its capture. Each way into the cache leaves it out, and takes out what
// the cache held for that clip before (an older, smaller payload), leaving the others.
TEST_F(PayloadReadCacheTests, ARecordAboveTheLargestKeptIsNotCachedByAnyWayIn) {
    const std::size_t overhead = SecureStorageManager::cacheCost(sampleRecord(0));
    // With the overhead added, this costs largestCachedRecord + 1, one byte too many, while
    // largestKept costs exactly the limit and is still accepted.
    const std::size_t tooLarge = SecureStorageManager::largestCachedRecord - overhead + 1;
    const std::size_t largestKept = SecureStorageManager::largestCachedRecord - overhead;
    struct Way {
        const char* name;
        std::function<void(StorageFixture&, const EncryptedData&)> put;
    };
    const std::vector<Way> ways = {
        {"updateCache", [](StorageFixture& f, const EncryptedData& r) { f.run(f.store.updateCache(r, "clip")); }},
        {"performDirectWriteAndCache",
         [](StorageFixture& f, const EncryptedData& r) { f.run(f.store.performDirectWriteAndCache(r, "clip")); }},
        {"sealWriteAndCache",
         [](StorageFixture& f, const EncryptedData& r) {
             // The record is captured by value, so the sealing function owns its copy whenever the
             // store calls it.
             f.run(f.store.sealWriteAndCache([r] { return r; }, "clip"));
         }},
        {"retrieve from the file",
         [](StorageFixture& f, const EncryptedData& r) {
             f.run(f.store.performDirectWrite(r, "clip"));
             // Without this, retrieve could answer from a record cached earlier and never reach
             // the file.
             f.store.evictFromCaches("clip");
             EXPECT_EQ(f.run(f.store.retrieve("clip")).ciphertext.size(), r.ciphertext.size());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A new store for each way keeps the records and byte count of one round out of the next.
        StorageFixture fixture;
        fixture.run(fixture.store.updateCache(sampleRecord(), "other"));
        fixture.run(fixture.store.updateCache(sampleRecord(), "clip"));

        way.put(fixture, sampleRecord(tooLarge, 0x42));
        EXPECT_FALSE(fixture.store.isCached("clip"));
        EXPECT_TRUE(fixture.store.isCached("other"));
        // Only "other" is left to count, so the total is the cost of one sample record: the old
        // "clip" record must be subtracted and the refused one never added.
        EXPECT_EQ(fixture.store.currentCacheBytes(), SecureStorageManager::cacheCost(sampleRecord()));

        // The same way in accepts a record exactly at the limit. Its fill byte, 0x43, tells it
        // from the refused one filled with 0x42.
        way.put(fixture, sampleRecord(largestKept, 0x43));
        ASSERT_TRUE(fixture.store.isCached("clip"));
        EXPECT_EQ(fixture.store.getCachedData("clip")->ciphertext, Bytes(largestKept, 0x43));
    }
}

TEST_F(PayloadReadCacheTests, RetrieveReadsOnceThenHits) {
    run(store.performDirectWrite(sampleRecord(), "clip"));
    LogCapture log;
    EXPECT_EQ(run(store.retrieve("clip")).encode(), sampleRecord().encode());
    EXPECT_EQ(log.count(LogLevel::debug, "Disk read for "), 1);
    // With the file gone, the second retrieve can succeed only from the cache.
    fs::remove(folder / "clip.enc");
    EXPECT_EQ(run(store.retrieve("clip")).encode(), sampleRecord().encode());
    EXPECT_EQ(log.count(LogLevel::debug, "Cache hit for "), 1);
    EXPECT_TRUE(store.exists("clip")); // cached, although the file is gone

    store.evictFromCaches("clip");
    // Evicting an identifier that was never cached must do no harm.
    store.evictFromCaches("never-cached");
    EXPECT_FALSE(store.exists("clip"));
    try {
        run(store.retrieve("clip"));
        FAIL();
    } catch (const StorageError& error) {
        EXPECT_EQ(error.code(), StorageError::Code::fileNotFound);
    }
    EXPECT_EQ(store.cachedRecordCount(), 0u);
}

// A large payload's read takes seconds: the main thread only hands it on, and takes the answer back.
TEST_F(PayloadReadCacheTests, APayloadIsReadOffTheMainThread) {
    run(store.performDirectWrite(sampleRecord(), "clip"));
    // The missing payload takes the same road: its error, too, may appear only after the
    // background executor has run.
    for (const char* id : {"clip", "missing"}) {
        SCOPED_TRACE(id);
        store.evictFromCaches(id);
        auto handle = spawn(main, store.retrieve(id));
        // Only the main executor runs here, so a handle that is already done would mean the file
        // was read on it.
        main.runUntilIdle();
        EXPECT_FALSE(handle.isDone()) << "the file was read on the main executor";
        EXPECT_GT(background.runUntilIdle(), 0u);
        // The answer returns through the main executor, which has to run once more before the
        // handle is done.
        main.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
        if (std::string(id) == "clip") {
            EXPECT_EQ(handle.result().encode(), sampleRecord().encode());
        } else {
            // result() throws again what the task threw.
            EXPECT_THROW(handle.result(), StorageError);
        }
    }
}

TEST_F(PayloadReadCacheTests, AReadFailureCachesNothing) {
    writeText(folder / "bad.enc", "garbage");
    EXPECT_THROW(run(store.retrieve("bad")), StorageError);
    EXPECT_EQ(store.cachedRecordCount(), 0u);
}

} // namespace
} // namespace velmora::testing
