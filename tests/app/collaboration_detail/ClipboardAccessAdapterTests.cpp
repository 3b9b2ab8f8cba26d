/*
 * Checks that the adapter gives the pinboard code a live view of the clipboard manager's history
 * and reports changes to it until the observer's token is cancelled.
 */
#include "app/collaboration/ClipboardManagerPinboardAccess.hpp"
#include "tests/app/history/ManagerFixture.hpp"

namespace velmora::testing {
namespace clipboard_access_adapter_tests {

class ClipboardAccessAdapter : public ManagerFixture {};

TEST_F(ClipboardAccessAdapter, PassesTheHistoryThroughAndTellsOfItsChangesUntilTheTokenGoes) {
    ClipboardManagerPinboardAccess access(manager->history(),
                                          {manager->clipboardItemsRevision, manager->unloadedHistoryRowsRevision},
                                          parts->launchLoad(), parts->copyBack(), main);
    std::size_t told = 0;
    auto token = access.observeHistory([&] { ++told; });

    manager->adoptLoadedItems({clip("a", 100), clip("b", 200)});
    runAll();
    EXPECT_GT(told, 0u);
    // Addresses are compared, not contents: the adapter must return the manager's own containers,
    // because a copy would go stale at the next change.
    EXPECT_EQ(&access.clipboardItems(), &manager->clipboardItems());
    EXPECT_EQ(access.clipboardItems().size(), 2u);
    EXPECT_EQ(&access.unloadedHistoryRows(), &manager->unloadedHistoryRows());

    // The count is taken after runAll has delivered earlier notices, so any increase past this
    // point could only come from the cancelled observer.
    const std::size_t before = told;
    token.cancel();
    manager->adoptLoadedItems({clip("c", 300)});
    runAll();
    EXPECT_EQ(told, before);

    // A clip whose payload cannot be read is not copied, and says so.
    EXPECT_FALSE(await(access.copyToClipboard(clip("no-payload", 400))));
    await(access.loadClipboardHistory());
}

} // namespace clipboard_access_adapter_tests
} // namespace velmora::testing
