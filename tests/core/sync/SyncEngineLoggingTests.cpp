/*
 * Checks SyncEngine's static helpers by value, with no device, remote or executor: which ids may
 * be logged, how the lines about applied copies are built, how deletions are split and which
 * copies stay held. The tests share no state and can run in any order.
 */
#include "core/sync/SyncEngine.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

// Fills in just the fields that the log lines print.
SyncBlob loggedBlob(std::string id, std::int64_t version, double unixSeconds) {
    SyncBlob blob;
    blob.id = std::move(id);
    blob.version = version;
    blob.modifiedAt = Date::fromTimeIntervalSince1970(unixSeconds);
    return blob;
}

TEST(SyncEngineLogging, LoggableIDsAreShortAndPlain) {
    // The length limit includes 64 and is counted in bytes. The last entry holds a two-byte UTF-8
    // letter, which is refused like the space, slash and colon.
    const std::pair<std::string, std::string> cases[] = {
        {"clip-1_a.B", "clip-1_a.B"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), "<unloggable id>"},
        {"", "<unloggable id>"},
        {"with space", "<unloggable id>"},
        {"a/b", "<unloggable id>"},
        {"a:b", "<unloggable id>"},
        {"caf\xC3\xA9", "<unloggable id>"},
    };
    for (const auto& [id, logged] : cases) EXPECT_EQ(SyncEngine::loggableID(id), logged) << id;
}

TEST(SyncEngineLogging, ApplySetLinesAreBoundedAndStampWholeSeconds) {
    std::vector<SyncBlob> many;
    // Ten ids go on a line and three lines are the most, so 45 copies name id0 to id29. The total
    // in brackets stays 45, which tells the reader that some were left out.
    for (int i = 0; i < 45; ++i) many.push_back(loggedBlob("id" + std::to_string(i), 1, 100));
    const auto lines = SyncEngine::applySetLines(many, {});
    ASSERT_EQ(lines.size(), 3u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind("sync apply set (45) 1/3: id0 local=absent remote=v1@100; id1 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("sync apply set (45) 3/3: id20 ", 0), 0u);
    EXPECT_NE(lines[2].find("id29 local=absent"), std::string::npos);
    EXPECT_EQ(lines[2].find("id30"), std::string::npos);

    SyncEngine::RowsByID local;
    // 1000.2 and 1000.9 both print as 1000: the fraction is cut off, not rounded.
    local["x"] = loggedBlob("x", 3, 1000.2).metadata();
    const auto one = SyncEngine::applySetLines({loggedBlob("x", 4, 1000.9)}, local);
    EXPECT_EQ(one, std::vector<std::string>{"sync apply set (1) 1/1: x local=v3@1000 remote=v4@1000"});
    EXPECT_EQ(SyncEngine::applySetLines(std::vector<SyncBlob>(7, loggedBlob("y", 1, 0)), {}).size(), 1u);
    EXPECT_TRUE(SyncEngine::applySetLines({}, {}).empty());
    // Infinity has no whole-second value and converting it to an integer is undefined in C++, so a
    // question mark is printed instead.
    const auto odd = SyncEngine::applySetLines({loggedBlob("z", 1, std::numeric_limits<double>::infinity())}, {});
    EXPECT_EQ(odd, std::vector<std::string>{"sync apply set (1) 1/1: z local=absent remote=v1@?"});
}

TEST(SyncEngineBatches, SplitsTombstonesByTheTransportsLimit) {
    const std::vector<std::string> five{"a", "b", "c", "d", "e"};
    const auto sizes = [](const std::vector<std::vector<std::string>>& batches) {
        std::vector<std::size_t> result;
        for (const auto& batch : batches) result.push_back(batch.size());
        return result;
    };
    EXPECT_EQ(sizes(SyncEngine::batches(five, 2)), (std::vector<std::size_t>{2, 2, 1}));
    // No limit, zero, a negative limit and limits of at least the list's size all give one whole
    // batch.
    for (std::optional<int> whole : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{-1},
                                     std::optional<int>{5}, std::optional<int>{9}}) {
        EXPECT_EQ(sizes(SyncEngine::batches(five, whole)), (std::vector<std::size_t>{5}));
    }
    // An empty list gives no batch at all, not one empty batch.
    EXPECT_TRUE(SyncEngine::batches({}, 2).empty());
    std::vector<std::string> many(2500, "t");
    EXPECT_EQ(sizes(SyncEngine::batches(many, 1000)), (std::vector<std::size_t>{1000, 1000, 500}));
}

TEST(SyncEngineHolds, KeepReleaseAndCarryHolds) {
    const Date day10 = Date(10 * 86400.0);
    auto row = [](std::string id, double day) {
        SyncBlobMetadata metadata;
        metadata.id = std::move(id);
        metadata.modifiedAt = Date(day * 86400.0);
        return metadata;
    };
    const SyncEngine::Holds carried{
        {"kept", day10}, {"edited", day10}, {"back", day10}, {"skipped", day10}, {"gone", day10}};
    // "kept" was last changed on day 5, before its hold, and stays. "edited" changed on day 12 and
    // is let go, as is "back", named in the second set. "new" gets a hold dated by its own change
    // on day 3. "skipped" has no row but is carried because the last set names it, while "gone"
    // has neither and is dropped.
    const auto holds = SyncEngine::holds({row("kept", 5), row("edited", 12), row("back", 5), row("new", 3)}, carried,
                                         {"new"}, {"back"}, {"skipped"});
    EXPECT_EQ(holds, (SyncEngine::Holds{{"kept", day10}, {"new", Date(3 * 86400.0)}, {"skipped", day10}}));
}

} // namespace
} // namespace velmora
