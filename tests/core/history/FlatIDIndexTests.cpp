#include "core/history/FlatIDIndex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

struct Record {
    std::string id;
    int version = 0;
};

struct RecordID {
    std::string_view operator()(const Record* record) const { return record->id; }
};

using Index = FlatIDIndex<const Record*, RecordID>;

// Adds, replacements and removals in a long random series over a few dozen
// ids, so that runs of neighbouring slots form, wrap around the end of the
// table and lose records from their middle; after each step every id is
// looked up and must answer as a plain map does.
TEST(FlatIDIndexTests, AgreesWithAMapThroughASeriesOfChanges) {
    struct Case {
        const char* what;
        int ids;
        int steps;
    };
    const std::vector<Case> cases = {
        {"a few ids in the smallest table", 14, 2000},
        {"enough ids to grow the table several times", 60, 4000},
    };
    for (const auto& c : cases) {
        std::deque<Record> records;
        std::map<std::string, const Record*> expected;
        Index index;
        std::mt19937 random(7);
        for (int step = 0; step < c.steps; ++step) {
            const std::string id = "clip-" + std::to_string(random() % static_cast<unsigned>(c.ids));
            const auto action = random() % 3;
            if (action == 0) {
                // Taking out, whether or not it is held.
                const Record* taken = index.erase(id);
                const auto found = expected.find(id);
                EXPECT_EQ(taken, found == expected.end() ? nullptr : found->second) << c.what << " step " << step;
                if (found != expected.end()) expected.erase(found);
            } else {
                const Record* record = &records.emplace_back(Record{id, step});
                const auto [held, added] = index.insert(record);
                EXPECT_EQ(added, !expected.contains(id)) << c.what << " step " << step;
                if (added) {
                    expected.emplace(id, record);
                } else if (action == 2) {
                    // Another record of the same id in the held one's place.
                    *held = record;
                    expected[id] = record;
                }
                EXPECT_EQ(*held, expected.at(id)) << c.what << " step " << step;
            }
            ASSERT_EQ(index.size(), expected.size()) << c.what << " step " << step;
            for (int i = 0; i < c.ids; ++i) {
                const std::string probe = "clip-" + std::to_string(i);
                const Record* const* found = index.find(probe);
                const auto wanted = expected.find(probe);
                ASSERT_EQ(found == nullptr ? nullptr : *found, wanted == expected.end() ? nullptr : wanted->second)
                    << c.what << ": " << probe << " after step " << step;
            }
        }
        std::map<std::string, const Record*> visited;
        index.forEach([&visited](const Record* record) { visited.emplace(record->id, record); });
        EXPECT_EQ(visited, expected) << c.what;
    }
}

TEST(FlatIDIndexTests, AnIndexMovedFromOrClearedHoldsNothing) {
    std::deque<Record> records;
    Index index;
    index.reserve(100);
    for (int i = 0; i < 100; ++i) index.insert(&records.emplace_back(Record{"id-" + std::to_string(i), i}));
    Index moved = std::move(index);
    EXPECT_EQ(moved.size(), 100u);
    EXPECT_EQ((*moved.find("id-42"))->version, 42);
    EXPECT_TRUE(index.empty()); // NOLINT(bugprone-use-after-move): a moved-from index is left empty
    EXPECT_FALSE(index.contains("id-42"));
    EXPECT_TRUE(index.insert(&records.front()).second);

    Index copy = moved;
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.find("id-1"), nullptr);
    EXPECT_EQ(moved.erase("id-1"), nullptr);
    EXPECT_EQ(copy.size(), 100u);
    EXPECT_EQ((*copy.find("id-99"))->version, 99);
}

// Handles that are positions (plus one) in a list the reader carries: taking
// records out moves the rest of a run through the reader too, and an index
// pointed at a copy of the list answers from the copy.
TEST(FlatIDIndexTests, AReaderThatCarriesItsListAnswersThroughThatList) {
    struct At {
        const std::vector<std::string>* ids = nullptr;
        std::string_view operator()(std::uint32_t slot) const { return (*ids)[slot - 1]; }
    };
    std::vector<std::string> ids;
    for (int i = 0; i < 300; ++i) ids.push_back("row-" + std::to_string(i));
    FlatIDIndex<std::uint32_t, At> index(At{&ids});
    for (std::uint32_t slot = 1; slot <= ids.size(); ++slot) EXPECT_TRUE(index.insert(slot).second);
    for (int i = 0; i < 300; i += 3)
        EXPECT_EQ(index.erase(ids[static_cast<std::size_t>(i)]), static_cast<std::uint32_t>(i + 1));
    EXPECT_EQ(index.erase("row-0"), 0u);
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t* found = index.find(ids[static_cast<std::size_t>(i)]);
        if (i % 3 == 0) {
            EXPECT_EQ(found, nullptr) << i;
        } else {
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(*found, static_cast<std::uint32_t>(i + 1));
        }
    }
    std::vector<std::string> copied = ids;
    FlatIDIndex<std::uint32_t, At> moved = std::move(index);
    moved.setIDOf(At{&copied});
    ids.assign(ids.size(), "overwritten");
    EXPECT_EQ(moved.size(), 200u);
    EXPECT_NE(moved.find("row-299"), nullptr);
    EXPECT_EQ(moved.find("overwritten"), nullptr);
}

} // namespace
} // namespace velmora::testing
