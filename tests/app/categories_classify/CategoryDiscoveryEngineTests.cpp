/*
 * Checks how vectors are grouped into clusters and how a proposed category name is cleaned or
 * refused, through plain function calls. The clustering tests pass items to clusters() with a
 * minimum size and a similarity threshold and compare the ids, so the order of the clusters, and
 * of the ids inside them, is part of what is checked. The name tests compare optionals, where
 * nullopt means that the name was refused. The tests share no state.
 */
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::testing {
namespace {

using CategoryDiscoveryEngine::ClusteringItem;
using CategoryDiscoveryEngine::clusters;
using CategoryDiscoveryEngine::sanitizeProposedName;
using CategoryDiscoveryEngine::validatedSyncedCategory;

using Ids = std::vector<std::vector<std::string>>;

// `count` items "<prefix>0", "<prefix>1", … all with the vector.
std::vector<ClusteringItem> repeated(const std::string& prefix, std::size_t count, std::vector<float> vector) {
    std::vector<ClusteringItem> items;
    for (std::size_t i = 0; i < count; ++i) items.push_back({prefix + std::to_string(i), vector});
    return items;
}

// Keeps the order of the parts, which matters because clusters of equal size come back in the
// order they were created.
std::vector<ClusteringItem> joined(std::initializer_list<std::vector<ClusteringItem>> parts) {
    std::vector<ClusteringItem> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(CategoryDiscoveryClustering, GroupsSimilarVectorsLargestFirst) {
    struct Case {
        std::string name;
        std::vector<ClusteringItem> items;
        std::size_t minSize;
        Ids expected;
    };
    // Items with an empty vector are left out even at a minimum of 1, while a zero vector, which
    // has no direction to compare, gets a cluster to itself: x and y stay apart although they are
    // equal. In the last case cos((1,0),(1,1)) is about 0.707, under 0.75, so y opens its own
    // cluster.
    const std::vector<Case> cases = {
        {"empty input", {}, 1, {}},
        {"only empty vectors", repeated("e", 6, {}), 1, {}},
        {"four alike stay under the minimum", repeated("a", 4, {1, 0}), 5, {}},
        {"two alike join", repeated("a", 2, {1, 0}), 2, {{"a0", "a1"}}},
        {"another length never compares", {{"x", {1, 0}}, {"y", {1, 0, 0}}, {"z", {1, 0}}}, 1, {{"x", "z"}, {"y"}}},
        {"a zero vector starts its own cluster",
         {{"x", {0, 0}}, {"y", {0, 0}}, {"z", {1, 0}}},
         1,
         {{"x"}, {"y"}, {"z"}}},
        {"sizes 5, 7, 5 come back 7, then the 5s in creation order",
         joined({repeated("p", 5, {1, 0, 0}), repeated("q", 7, {0, 1, 0}), repeated("r", 5, {0, 0, 1})}),
         5,
         {{"q0", "q1", "q2", "q3", "q4", "q5", "q6"}, {"p0", "p1", "p2", "p3", "p4"}, {"r0", "r1", "r2", "r3", "r4"}}},
        {"below the threshold starts a new cluster", {{"x", {1, 0}}, {"y", {1, 1}}}, 1, {{"x"}, {"y"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clusters(c.items, c.minSize, 0.75f), c.expected) << c.name;
    }
}

// Clusters are listed by size, so the pair comes before the single a, though a's cluster was
// created first. For c = (1,1) both similarities are about 0.707, just over the 0.7 passed in.
TEST(CategoryDiscoveryClustering, JoinsTheMostSimilarClusterAndTheLastOfEquals) {
    // cos((1,0),(0.8,0.6)) = 0.8 and cos((0.6,0.8),(0.8,0.6)) = 0.96: the later, closer one wins.
    EXPECT_EQ(clusters({{"a", {1, 0}}, {"b", {0.6f, 0.8f}}, {"c", {0.8f, 0.6f}}}, 1, 0.75f), (Ids{{"b", "c"}, {"a"}}));
    // Two clusters at the same similarity: the one created last takes the item.
    EXPECT_EQ(clusters({{"a", {1, 0}}, {"b", {0, 1}}, {"c", {1, 1}}}, 1, 0.7f), (Ids{{"b", "c"}, {"a"}}));
    // The centroid moves as members join: a drifting chain stays together while each step is close.
    // c is 30 degrees from a (cos 0.87, under the bar) but close to the centroid of a and b.
    EXPECT_EQ(clusters({{"a", {1, 0}}, {"b", {0.95f, 0.3f}}, {"c", {0.866f, 0.5f}}}, 1, 0.9f), (Ids{{"a", "b", "c"}}));
    // The control for the case above: without b, c meets a alone at 0.866 and stays out. With b,
    // the centroid points along (0.975, 0.15), whose cosine with c is about 0.93, over 0.9.
    EXPECT_EQ(clusters({{"a", {1, 0}}, {"c", {0.866f, 0.5f}}}, 1, 0.9f), (Ids{{"a"}, {"c"}}));
}

TEST(CategoryDiscoveryClustering, SameInputSameResult) {
    std::vector<ClusteringItem> items;
    for (int i = 0; i < 400; ++i) {
        // 37 and 360 share no factor, so the first 360 items get different steps (0, 37, 74, ...)
        // and items 360 to 399 repeat the first 40. The input thus holds exact duplicates far
        // apart.
        const float angle = static_cast<float>((i * 37) % 360) * 0.0174533f;
        items.push_back({"clip" + std::to_string(i), {std::cos(angle), std::sin(angle), 0.25f}});
    }
    const Ids first = clusters(items, 5, 0.75f);
    // Two empty results would also be equal, so the comparison below means something only after
    // this check.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(clusters(items, 5, 0.75f), first);
    std::size_t total = 0;
    for (const auto& cluster : first) total += cluster.size();
    // Items in clusters smaller than 5 are dropped, so the total may stay below 400. A larger
    // total would mean that an item landed in two clusters.
    EXPECT_LE(total, items.size());
}

TEST(CategoryDiscoveryNames, CleansProposedNames) {
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    // The three lists passed along are empty, so the name alone decides. Only the first letter of
    // a word is raised and the others are kept, hence "IOS". The built-in labels are refused here
    // whatever their case.
    const std::vector<Case> cases = {
        {"  meeting   links!! ", "Meeting Links"},
        {"iOS builds", "IOS Builds"},
        {"\"Tracking\u00a0numbers\"\n", "Tracking Numbers"},
        {"Bills & receipts", "Bills & Receipts"},
        {"caf\u00e9 orders \U0001F600", "Caf\u00e9 Orders"},
        {"a", std::nullopt},
        {"Four Word Long Name", std::nullopt},
        {"2024", std::nullopt},
        {"&&&", std::nullopt},
        {"!!!", std::nullopt},
        {"", std::nullopt},
        {"Code", std::nullopt},
        {"OTHER", std::nullopt},
        {"notes", std::nullopt},
        {"emails & messages", std::nullopt},
        {"Abcdefghijklmnopqrstuvwx", "Abcdefghijklmnopqrstuvwx"}, // 24 characters
        {"Abcdefghijklmnopqrstuvwxy", std::nullopt},              // 25
        {"Abcdefghijk Lmnopqrstuvw", "Abcdefghijk Lmnopqrstuvw"}, // 24 with the space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitizeProposedName(c.name, {}, {}, {}), c.expected) << c.name;
    }
}

// The lists are, in order, existing names, declined names and the texts the name was drawn from.
// Case is ignored, and in the texts a run of whitespace counts as one space. A two-word name is
// refused only where its words stand side by side; a single word found in a text is still allowed.
TEST(CategoryDiscoveryNames, RefusesExistingDeclinedAndLiftedNames) {
    EXPECT_EQ(sanitizeProposedName("invoices", {"INVOICES"}, {}, {}), std::nullopt);
    EXPECT_EQ(sanitizeProposedName("Travel Plans", {}, {"travel plans"}, {}), std::nullopt);
    EXPECT_EQ(sanitizeProposedName("Release Notes", {}, {}, {"see the release   notes here"}), std::nullopt);
    EXPECT_EQ(sanitizeProposedName("Release Notes", {}, {}, {"see the release\n\tNOTES here"}), std::nullopt);
    EXPECT_EQ(sanitizeProposedName("Release Notes", {}, {}, {"release dates and notes"}), "Release Notes");
    EXPECT_EQ(sanitizeProposedName("Invoices", {}, {}, {"two invoices attached"}), "Invoices");
}

// Unlike sanitizeProposedName, this accepts built-in labels such as "Other" and returns them in
// their fixed spelling. Names that are too short or too long are still refused.
TEST(CategoryDiscoveryNames, SyncedNamesKeepReservedSpellings) {
    EXPECT_EQ(validatedSyncedCategory("emails & messages"), "Emails & Messages");
    EXPECT_EQ(validatedSyncedCategory("OTHER"), "Other");
    EXPECT_EQ(validatedSyncedCategory("  weekly   plans "), "Weekly Plans");
    EXPECT_EQ(validatedSyncedCategory("x"), std::nullopt);
    EXPECT_EQ(validatedSyncedCategory(std::string(100'000, 'a')), std::nullopt);
}

} // namespace
} // namespace velmora::testing
