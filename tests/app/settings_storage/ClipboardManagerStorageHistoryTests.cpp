// The pane's history over a real clipboard manager: the figures it reads and the operations it
// hands on reach the manager's own state.

#include "app/settings/StorageSettingsHistory.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "tests/app/history/ManagerFixture.hpp"

#include <gmock/gmock.h>

namespace velmora {
namespace {

class ClipboardManagerStorageHistoryTest : public testing::ManagerFixture {};

TEST_F(ClipboardManagerStorageHistoryTest, TheFiguresAndOperationsAreTheManagers) {
    manager->insertIntoHistory(capture("A", 10));
    // P counts in two figures, as one of the two loaded clips and as the single pinned one, so 2
    // and 1 are expected below.
    VelmoraItem pinned = testing::pinnedClip("P", 11, 11.0);
    // Without a stored payload, the hasPayload check at the end would hold even if the erasure
    // never touched the files.
    storePayload("P");
    manager->insertIntoHistory(pinned);
    runAll();

    const auto history = HistoryPorts::storageSettingsHistory(*parts);
    const auto figures = history->figures();
    EXPECT_EQ(figures.loadedCount, 2);
    EXPECT_EQ(figures.loadedPinnedCount, 1);
    EXPECT_EQ(figures.unloadedCount, 0);
    EXPECT_TRUE(history->keepsRemovedClips());
    EXPECT_TRUE(history->clearHistoryWouldRemoveAClip());

    std::vector<StorageHistoryChange> told;
    // Watching begins after A and P have settled, so their changes are not mixed with the one B
    // brings.
    auto subscriptions = history->watch(main, [&told](StorageHistoryChange change) { told.push_back(change); });
    manager->insertIntoHistory(capture("B", 12));
    runAll();
    EXPECT_THAT(told, ::testing::Contains(StorageHistoryChange::items));

    // The key has to exist first, or its absence after the dismissal would prove nothing.
    settings->set(SetAsideHistoryNotice::defaultsKey, "{}");
    history->dismissSetAsideNotice();
    EXPECT_FALSE(settings->objectForKey(SetAsideHistoryNotice::defaultsKey));

    await(history->eraseAllStoredData());
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_FALSE(hasPayload("P")) << "pinned clips go too";
    EXPECT_EQ(history->figures().loadedCount, 0);
}

// The pane's oldest and newest are the clips' dates, the loaded clips' and the stored rows' alike.
TEST_F(ClipboardManagerStorageHistoryTest, TheClipDatesSpanTheLoadedClipsAndTheStoredRows) {
    const auto history = HistoryPorts::storageSettingsHistory(*parts);
    EXPECT_FALSE(history->clipDates()) << "no clip, no date";
    manager->insertIntoHistory(capture("A", 500));
    manager->insertIntoHistory(capture("B", 700));
    // OLD at 100 lies before both loaded clips and MID at 600 lies between them. The oldest date
    // therefore has to come from the stored rows and the newest, 700, from the loaded clips.
    manager->setUnloadedHistoryRows(
        HistoryRowList({testing::rowOf(testing::clip("OLD", 100)), testing::rowOf(testing::clip("MID", 600))}));
    runAll();
    EXPECT_EQ(history->clipDates(), (StorageSettingsHistory::ClipDates{Date(100), Date(700)}));
}

TEST_F(ClipboardManagerStorageHistoryTest, RestartingTheSweepSchedulesItAgain) {
    const auto history = HistoryPorts::storageSettingsHistory(*parts);
    settings->set("maxHistoryItems", 1);
    // The sweep is stopped by hand and seen to be stopped, so that finding it running later can
    // only be the work of restartRetentionSweep.
    parts->removal().stopPeriodicCleanup();
    ASSERT_FALSE(parts->removal().runsPeriodicCleanup());
    history->restartRetentionSweep();
    runAll();
    EXPECT_TRUE(parts->removal().runsPeriodicCleanup()) << "a limit applies: the hourly sweep is scheduled";
}

} // namespace
} // namespace velmora
