/*
 * Follows a category label from the coordinator through the history view to the loaded clip and to
 * its database row, and checks which writes make a clip newer for sync. Each test inserts clip A
 * and drains the executors, then builds the history view over the fixture's parts, and only then
 * the coordinator that is attached to it. After each write the tests call runAll before they read
 * the clip or the row. The second test adds a row the manager has not loaded, so a rename has to
 * reach both kinds.
 */
#include "app/shell/ShellCategoryHistory.hpp"
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"
#include "tests/app/history/ManagerFixture.hpp"

namespace velmora::testing {
namespace {

// The coordinator over the real clipboard manager, through the shell's history view.
class ShellHistory : public ManagerFixture {
public:
    // Assign history before calling this: the pointer is handed over as it stands at that moment.
    // The categorizer is made first because the coordinator's dependencies dereference it.
    void makeCoordinator() {
        categorizer = std::make_unique<ClipCategorizer>(main, *settings, genre, ClipCategorizerModel::unavailable());
        coordinator = std::make_unique<CategoryOrganizationCoordinator>(CategoryOrganizationCoordinator::Dependencies{
            .main = main,
            .defaults = *settings,
            .categoryStore = *store,
            .categorizer = *categorizer,
            .notificationCenter = bench.center,
            .metadataTable = table,
            .clock = clock,
        });
        coordinator->attachHistoryOwner(history);
    }
    // Searches the manager's present list on each call, so a check made after a write does not
    // look at an older item. An unknown id throws with the id in the message.
    const VelmoraItem& loaded(const std::string& id) {
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == id) return item;
        }
        throw std::runtime_error("not loaded: " + id);
    }

    // Members are destroyed in reverse order, so the coordinator goes before the history view,
    // table, categorizer, store and bench it was built on. Keep it last.
    CategoryStoreBench bench;
    std::unique_ptr<CategoryStore> store = bench.makeStore();
    ClipGenreModel genre{main};
    std::unique_ptr<ClipCategorizer> categorizer;
    FakeMetadataTable table;
    std::shared_ptr<ShellCategoryHistory> history;
    std::unique_ptr<CategoryOrganizationCoordinator> coordinator;
};

// A label reaches the loaded clip and the database. The app's own labels (filing, the backfill,
// an import's or a peer's category) are no edit: the clip keeps its sync version and modified
// date, so it is not sent to every paired computer again; a choice made by hand raises them.
TEST_F(ShellHistory, AWrittenLabelReachesTheClipAndOnlyAChoiceByHandMakesItNewer) {
    struct Case {
        const char* name;
        bool persist;
        bool byHand;
    };
    const std::vector<Case> cases = {
        {"the backfill's, an import's or a peer's, saved by the caller", false, false},
        {"filing a capture", true, false},
        {"chosen by hand", true, true},
    };
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    history = std::make_shared<ShellCategoryHistory>(*parts);
    makeCoordinator();
    int written = 0;
    for (const Case& c : cases) {
        // Both values are copied before the write, since the checks below compare the clip with
        // its earlier state.
        const std::optional<std::int64_t> revision = loaded("A").syncRevision;
        const std::optional<Date> modified = loaded("A").contentModifiedAt;
        // Moves time on by an hour, so a modified date that was wrongly renewed would differ from
        // the saved one.
        clock.advance(std::chrono::hours(1));
        // Each pass writes a new label ("Notes 1", "Notes 2", "Notes 3"), so one left over from
        // the pass before cannot satisfy the checks.
        const std::string label = "Notes " + std::to_string(++written);
        coordinator->writeCategory(label, "A", c.persist, c.byHand);
        // With persist off the coordinator leaves saving to its caller, and here the test plays
        // that part. The row check below needs this write.
        if (!c.persist) history->recordHistoryStoreUpsert(loaded("A"));
        runAll();
        ASSERT_TRUE(loaded("A").metadata.has_value()) << c.name;
        EXPECT_EQ(loaded("A").metadata->category, label) << c.name;
        EXPECT_EQ(storedRow("A").category, label) << c.name;
        if (c.byHand) {
            // A clip without a revision counts as 1, so its first choice by hand gives 2.
            EXPECT_EQ(loaded("A").syncRevision, revision.value_or(1) + 1) << c.name;
            EXPECT_EQ(loaded("A").contentModifiedAt, Date::fromTimePoint(clock.wallNow())) << c.name;
        } else {
            EXPECT_EQ(loaded("A").syncRevision, revision) << c.name;
            EXPECT_EQ(loaded("A").contentModifiedAt, modified) << c.name;
            const ClipboardHistoryMetadata row = storedRow("A");
            EXPECT_EQ(std::optional<std::int64_t>(row.syncRevision), revision) << c.name;
            EXPECT_EQ(std::optional<Date>(row.contentModifiedAt), modified) << c.name;
        }
    }

    // Unknown clips change nothing.
    EXPECT_FALSE(parts->annotations().setLoadedItemContentRuleCategory("Missing", "Work"));
    EXPECT_FALSE(parts->annotations().bumpSyncRevisionOf("Missing"));
}

TEST_F(ShellHistory, RenamingMovesRowsNotYetLoadedInTheDatabase) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    auto row = testing::rowOf(testing::clip("U", 5)).withCategory("Work");
    manager->setUnloadedHistoryRows({row});
    history = std::make_shared<ShellCategoryHistory>(*parts);
    makeCoordinator();
    ASSERT_TRUE(store->setCategories({"Work"}));
    coordinator->writeCategory("Work", "A", true, false);
    runAll();

    // Two means loaded A plus unloaded U. The lower-case name shows that the count ignores letter
    // case.
    EXPECT_EQ(coordinator->itemCount("work"), 2);
    const auto renamed = coordinator->renameCategory("Work", "Office");
    ASSERT_TRUE(std::holds_alternative<std::string>(renamed));
    runAll();
    EXPECT_EQ(loaded("A").metadata->category, "Office");
    EXPECT_EQ(manager->unloadedHistoryRows()[0].category, "Office");
    EXPECT_EQ(storedRow("A").category, "Office");
    EXPECT_EQ(storedRow("U").category, "Office");
}

} // namespace
} // namespace velmora::testing
