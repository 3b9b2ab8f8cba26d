#include "platform/foundation/LruCache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(LruCacheTests, CountLimitEvictsLeastRecentlyUsed) {
    LruCache<std::string, int> cache(3);
    cache.insert("a", 1);
    cache.insert("b", 2);
    cache.insert("c", 3);
    EXPECT_EQ(cache.get("a"), 1); // a is now the most recent; b the least
    cache.insert("d", 4);
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_EQ(cache.count(), 3u);

    // contains() is not a use: c stays the least recently used.
    EXPECT_TRUE(cache.contains("c"));
    cache.insert("e", 5);
    EXPECT_FALSE(cache.contains("c"));
}

TEST(LruCacheTests, CostLimitEvictsUntilWithinBound) {
    LruCache<int, std::string> cache(0, 100);
    cache.insert(1, "one", 40);
    cache.insert(2, "two", 40);
    cache.insert(3, "three", 40); // 120 > 100: 1 goes
    EXPECT_FALSE(cache.contains(1));
    EXPECT_EQ(cache.totalCost(), 80u);

    cache.insert(2, "two again", 10); // replacing updates the cost and the recency
    EXPECT_EQ(cache.totalCost(), 50u);
    cache.insert(4, "four", 60); // 110: 3 (least recent) goes
    EXPECT_FALSE(cache.contains(3));
    EXPECT_EQ(cache.get(2), "two again");
    EXPECT_EQ(cache.totalCost(), 70u);

    cache.insert(5, "huge", 101); // alone above the bound: not kept, and it empties the rest
    EXPECT_FALSE(cache.contains(5));
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(LruCacheTests, RemoveAndRemoveAll) {
    LruCache<int, int> cache;
    for (int i = 0; i < 1000; ++i) cache.insert(i, i * i, 1); // no bounds
    EXPECT_EQ(cache.count(), 1000u);
    cache.remove(10);
    cache.remove(12345);
    EXPECT_FALSE(cache.get(10));
    EXPECT_EQ(cache.get(11), 121);
    EXPECT_EQ(cache.totalCost(), 999u);
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
    cache.insert(1, 1);
    EXPECT_EQ(cache.get(1), 1);
}

} // namespace
} // namespace velmora
