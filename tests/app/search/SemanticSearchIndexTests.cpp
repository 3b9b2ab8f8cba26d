/*
 * Checks which vectors SemanticSearchIndex accepts and how it orders them by cosine similarity to
 * a query, including the result limit, replacement and removal.
 */
#include "app/search/SemanticSearchIndex.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

TEST(SemanticSearchIndexTest, StoresOnlyVectorsOfItsDimension) {
    SemanticSearchIndex index(3);
    index.addItem("short", {1, 2});
    index.addItem("a", {1, 0, 0});
    index.addItem("a", {0, 1, 0}); // replaces
    index.addItem("zero", {0, 0, 0});
    index.removeItem("never-stored");
    const auto results = index.search({0, 1, 0}, 10);
    // "short" was dropped without an error and "a" counts once. The zero vector stays searchable
    // and scores 0, although its length of 0 would make a plain cosine divide by zero.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].first, "a");
    EXPECT_FLOAT_EQ(results[0].second, 1.0f);
    EXPECT_EQ(results[1].first, "zero");
    EXPECT_EQ(results[1].second, 0.0f);
    EXPECT_TRUE(index.search({0, 1}, 10).empty());
    EXPECT_TRUE(index.search({0, 1, 0}, 0).empty());
}

TEST(SemanticSearchIndexTest, RanksByCosineSimilarity) {
    SemanticSearchIndex index(2);
    index.addItem("same", {2, 2});
    index.addItem("opposite", {-1, -1});
    index.addItem("orthogonal", {1, -1});
    index.addItem("near", {1, 0.8f});
    const auto results = index.search({1, 1}, 3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].first, "same");
    EXPECT_NEAR(results[0].second, 1.0f, 1e-6);
    // 1.8 / (√2 · √1.64) is about 0.994, just below "same", whose greater length earns nothing.
    // The limit of 3 cuts off "opposite"; asking for 4 returns it, so negative scores are not
    // filtered out.
    EXPECT_EQ(results[1].first, "near");
    EXPECT_EQ(results[2].first, "orthogonal");
    EXPECT_NEAR(index.search({1, 1}, 4)[3].second, -1.0f, 1e-6);
    index.removeItem("same");
    EXPECT_EQ(index.search({1, 1}, 1)[0].first, "near");
}

} // namespace
} // namespace velmora::testing
