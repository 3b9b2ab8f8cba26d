/*
 * Checks a cache of search result lists: how long a list stays readable, what invalidation drops
 * and counts, how many lists fit, and what happens to an on-disk folder at construction. The
 * fixture's store and fetch wait on the cache's asynchronous calls, so a test reads as a plain
 * sequence. Age is simulated by advancing the manual clock given to the cache.
 */
#include "SearchTestSupport.hpp"

#include "support/TemporaryFolder.hpp"

#include "app/search/CacheManager.hpp"
#include "app/crypto/CryptoTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::testing {
namespace {

// The random id makes each hit distinct, so comparing ids shows that the very hit stored came
// back.
SearchResult hitFor(const std::string& id) {
    return {Uuid::random(), makeClip(id, "preview " + id), 0.75f, MatchType::keyword, {}, ContentMetadata::empty(id)};
}

class CacheManagerTest : public ::testing::Test {
protected:
    // Must stay declared before cache, whose initializer uses it; members are constructed in
    // declaration order.
    ManualClock clock;
    CacheManager cache{clock, std::nullopt};

    void store(const std::string& key, std::vector<SearchResult> results) {
        syncWait(cache.cacheSearchResults(std::move(results), key));
    }
    std::optional<std::vector<SearchResult>> fetch(const std::string& key) {
        return syncWait(cache.getCachedSearchResults(key));
    }
};

TEST_F(CacheManagerTest, ListsComeBackWithinTheHourAndExpireAfterIt) {
    const std::vector<SearchResult> results = {hitFor("a"), hitFor("b")};
    store("search_notes__200", results);
    // The limit is inclusive: a list aged exactly 3600 seconds is still a hit, and one millisecond
    // more makes it a miss.
    clock.advance(std::chrono::seconds(3600));
    auto fetched = fetch("search_notes__200");
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->size(), 2u);
    EXPECT_EQ((*fetched)[0].id, results[0].id);
    EXPECT_EQ((*fetched)[1].item.preview.text, "preview b");
    EXPECT_FALSE(fetch("search_notes _200")); // keys are exact
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(fetch("search_notes__200"));

    store("empty", {});
    auto empty = fetch("empty");
    ASSERT_TRUE(empty); // a hit, not a miss
    EXPECT_TRUE(empty->empty());
}

TEST_F(CacheManagerTest, InvalidationDropsEveryStoredListAndCountsTrackedKeys) {
    LogCapture log;
    store("one", {hitFor("a")});
    store("two", {hitFor("b")});
    clock.advance(std::chrono::hours(2)); // "one" and "two" have expired but are still tracked
    store("three", {hitFor("c")});
    EXPECT_EQ(cache.trackedKeyCount(), 3u);
    syncWait(cache.invalidateSearchResults());
    EXPECT_FALSE(fetch("three"));
    EXPECT_EQ(cache.trackedKeyCount(), 0u);
    EXPECT_EQ(log.count(LogLevel::debug, "Invalidated 3 cached search result set(s)"), 1);
}

TEST_F(CacheManagerTest, BoundedToAHundredLists) {
    // The inclusive bound stores 101 lists, one too many, so the first goes. The clock stands
    // still, which rules out expiry.
    for (int i = 0; i <= 100; ++i) store("k" + std::to_string(i), {hitFor(std::to_string(i))});
    EXPECT_FALSE(fetch("k0"));
    EXPECT_TRUE(fetch("k100"));
}

TEST_F(CacheManagerTest, UnencodableListsAreNotStored) {
    SearchResult bad = hitFor("x");
    bad.score = std::numeric_limits<float>::infinity();
    store("bad", {bad});
    EXPECT_FALSE(fetch("bad"));
}

TEST(CacheManagerDiskTest, TheFormerDiskCacheIsEmptiedAndNeverCreated) {
    TemporaryFolder folder;
    const auto cacheFolder = folder / "Velmora";
    std::filesystem::create_directories(cacheFolder / "Cache" / "nested");
    std::ofstream(cacheFolder / "Cache" / "old.cache") << "old results";
    std::ofstream(folder / "outside.txt") << "keep";
    // Points back at the parent folder, so a removal that followed it would delete outside.txt.
    std::filesystem::create_directory_symlink(folder.path(), cacheFolder / "Cache" / "link");
    ManualClock clock;
    CacheManager cache(clock, cacheFolder / "Cache");
    // is_empty throws on a missing path, so the folder itself has to survive.
    EXPECT_TRUE(std::filesystem::is_empty(cacheFolder / "Cache"));
    EXPECT_TRUE(std::filesystem::exists(folder / "outside.txt")); // the link was removed, not followed

    CacheManager missing(clock, folder / "absent" / "Cache");
    EXPECT_FALSE(std::filesystem::exists(folder / "absent"));
}

} // namespace
} // namespace velmora::testing
