#include "app/shell/ShellCategoryHistory.hpp"
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"
#include "tests/app/history/ManagerFixture.hpp"

namespace velmora::testing {
namespace {

// The coordinator over the real clipboard manager, through the shell's history view.
class ShellHistory : public ManagerFixture {
public:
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
    const VelmoraItem& loaded(const std::string& id) {
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == id) return item;
        }
        throw std::runtime_error("not loaded: " + id);
    }

    CategoryStoreBench bench;
    std::unique_ptr<CategoryStore> store = bench.makeStore();
    ClipGenreModel genre{main};
    std::unique_ptr<ClipCategorizer> categorizer;
    FakeMetadataTable table;
    std::shared_ptr<ShellCategoryHistory> history;
    std::unique_ptr<CategoryOrganizationCoordinator> coordinator;
};

TEST_F(ShellHistory, AWrittenLabelReachesTheLoadedClipItsSyncRevisionAndTheDatabase) {
    manager->insertIntoHistory(capture("A", 10));
    runAll();
    history = std::make_shared<ShellCategoryHistory>(*parts);
    makeCoordinator();
    const std::int64_t revision = loaded("A").syncRevision.value_or(1);

    coordinator->writeCategory("Notes", "A", true, false);
    runAll();
    ASSERT_TRUE(loaded("A").metadata.has_value());
    EXPECT_EQ(loaded("A").metadata->category, "Notes");
    EXPECT_EQ(loaded("A").syncRevision, revision + 1);
    EXPECT_EQ(storedRow("A").category, "Notes");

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
