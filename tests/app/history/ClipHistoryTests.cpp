#include "app/history/ClipHistory.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

ClipboardHistoryPolicy clipListPolicy(std::int64_t cap = 0) {
    ClipboardHistoryPolicy::Configuration configuration;
    configuration.maxHistoryItems = cap;
    return ClipboardHistoryPolicy(configuration);
}

// What the history's running bookkeeping must agree with: the same figures
// worked out from scratch over both lists.
void expectBookkeepingMatchesARecount(const ClipHistory& history, const std::string& step) {
    const std::vector<RecentlyDeletedRow> noBin;
    EXPECT_EQ(history.countableBytes(),
              ClipboardHistoryPolicy::countableStorageBytes(history.items(), history.unloadedRows(), noBin, 0))
        << step;
    std::unordered_set<std::string> authored;
    std::int64_t unloadedAuthored = 0;
    for (const auto& item : history.items()) {
        if (item.isAuthored()) authored.insert(item.id);
        EXPECT_TRUE(history.holdsLoaded(item.id)) << step << ": " << item.id;
    }
    for (const auto& row : history.unloadedRows()) {
        if (row.isAuthoredRow()) ++unloadedAuthored;
        EXPECT_TRUE(history.holdsUnloaded(row.id.unpacked())) << step << ": " << row.id;
    }
    EXPECT_EQ(history.loadedAuthoredIDs(), authored) << step;
    EXPECT_EQ(history.unloadedAuthoredCount(), unloadedAuthored) << step;
}

struct ClipListStep {
    const char* name;
    std::function<void(ClipHistory&)> apply;
};

TEST(ClipHistoryTest, EveryOperationKeepsTheBookkeepingInStepWithBothLists) {
    using testing::clip;
    using testing::rowOf;
    const ClipboardHistoryPolicy policy = clipListPolicy();
    const std::vector<ClipListStep> steps = {
        {"captures", [&](ClipHistory& h) {
             h.insert(clip("a", 100, 10), policy);
             h.insert(clip("b", 200, 20), policy);
             h.insert(testing::snippet("s", 300), policy);
         }},
        {"unloaded rows, one sharing a loaded id",
         [&](ClipHistory& h) { h.setUnloadedRows({rowOf(clip("a", 100, 10)), rowOf(clip("u", 50, 40))}); }},
        {"pinning a clip stops it counting",
         [&](ClipHistory& h) { h.modify(*h.indexOf("b"), [](VelmoraItem& item) { item.isPinned = true; }); }},
        {"unpinning it counts it again",
         [&](ClipHistory& h) { h.modify(*h.indexOf("b"), [](VelmoraItem& item) { item.isPinned = false; }); }},
        {"an edit grows the clip", [&](ClipHistory& h) {
             VelmoraItem grown = h.at(static_cast<std::size_t>(*h.indexOf("a")));
             grown.size = 500;
             h.replace(static_cast<std::size_t>(*h.indexOf("a")), grown);
         }},
        {"an unloaded row replaced", [&](ClipHistory& h) {
             ClipboardHistoryMetadata row = h.unloadedRows()[*h.unloadedIndexOf("u")];
             row.size = 70;
             h.replaceUnloadedRow(*h.unloadedIndexOf("u"), row);
         }},
        {"a row taken out and put back", [&](ClipHistory& h) {
             const auto taken = h.takeUnloaded("a");
             ASSERT_EQ(taken.size(), 1u);
             EXPECT_FALSE(h.holdsUnloaded("a"));
             h.appendUnloaded(taken);
         }},
        {"a loaded clip removed", [&](ClipHistory& h) { h.remove({"a"}); }},
        {"the clear keeps the snippet", [&](ClipHistory& h) {
             ClipHistory::ClipList kept;
             for (const auto& item : h.items()) {
                 if (item.isAuthored()) kept.push_back(item);
             }
             h.keepLoaded(std::move(kept));
             h.removeUnloaded({"u"});
         }},
        {"a load's clips adopted",
         [&](ClipHistory& h) { h.adoptLoaded({clip("x", 10, 5), clip("a", 20, 15)}, policy); }},
        {"clips of unknown order", [&](ClipHistory& h) { h.replaceLoaded({clip("y", 30, 3), clip("x", 10, 5)}); }},
    };
    ClipHistory history;
    for (const auto& step : steps) {
        step.apply(history);
        expectBookkeepingMatchesARecount(history, step.name);
    }
}

TEST(ClipHistoryTest, LoadedChangesPublishAndUnloadedChangesTellTheOwner) {
    using testing::clip;
    int unloadedChanges = 0;
    ClipHistory history([&unloadedChanges] { ++unloadedChanges; });
    const ClipboardHistoryPolicy policy = clipListPolicy();
    auto expectPublished = [&history](const char* step, const std::function<void()>& change) {
        const std::uint64_t revision = history.revision.get();
        const std::uint64_t listRevision = history.listRevision();
        change();
        EXPECT_EQ(history.revision.get(), revision + 1) << step;
        EXPECT_NE(history.listRevision(), listRevision) << step;
    };
    expectPublished("insert", [&] { history.insert(clip("a", 100), policy); });
    expectPublished("modify", [&] { history.modify(0, [](VelmoraItem& item) { item.accessCount = 4; }); });
    expectPublished("sort", [&] { history.sort(policy); });
    expectPublished("removing an id no clip has", [&] { history.remove({"none"}); });
    EXPECT_EQ(unloadedChanges, 0);

    const std::uint64_t revision = history.revision.get();
    history.setUnloadedRows({testing::rowOf(clip("u", 50))});
    history.removeUnloaded({"none"});
    EXPECT_EQ(unloadedChanges, 2);
    EXPECT_EQ(history.revision.get(), revision) << "the loaded clips did not change";
    // Taking rows of an id none of them has leaves the list as it was.
    EXPECT_TRUE(history.takeUnloaded("none").empty());
    EXPECT_EQ(unloadedChanges, 2);
}

TEST(ClipHistoryTest, TheLoadedClipsByIDAreSharedUntilTheListChanges) {
    using testing::clip;
    ClipHistory history;
    const ClipboardHistoryPolicy policy = clipListPolicy();
    history.insert(clip("a", 100), policy);
    const auto first = history.loadedByID();
    EXPECT_EQ(history.loadedByID(), first);
    history.insert(clip("b", 200), policy);
    const auto second = history.loadedByID();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), 2u);
    EXPECT_TRUE(second->contains("b"));
}

TEST(ClipHistoryTest, AnInsertPastTheCapHandsBackWhatItEvicted) {
    using testing::clip;
    ClipHistory history;
    const ClipboardHistoryPolicy capped = clipListPolicy(2);
    history.insert(clip("a", 100, 10), capped);
    history.insert(clip("b", 200, 20), capped);
    const auto evicted = history.insert(clip("c", 300, 30), capped);
    EXPECT_EQ(testing::idsOf(evicted), (std::vector<std::string>{"a"}));
    EXPECT_EQ(testing::idsOf(history.items()), (std::vector<std::string>{"c", "b"}));
    // A capture older than every kept clip does not make the cut and is not held.
    const auto refused = history.insert(clip("old", 1, 5), capped);
    EXPECT_EQ(testing::idsOf(refused), (std::vector<std::string>{"old"}));
    EXPECT_FALSE(history.holdsLoaded("old"));
    EXPECT_FALSE(history.holdsLoaded("a"));
    expectBookkeepingMatchesARecount(history, "after the cap");
}

} // namespace
} // namespace velmora
