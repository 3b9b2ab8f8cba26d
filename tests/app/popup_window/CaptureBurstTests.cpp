// The clipboard manager watches the clips capture keeps for bursts of different
// copies, and tells the multi-clip tip about each burst.

#include "app/popup/window/MultiClipPasteTip.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/app/history/ManagerFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora::testing {
namespace {

class CaptureBurstTest : public ManagerFixture {
protected:
    void buildWatching(std::function<void()> onBurst) {
        manager = nullptr;
        parts.reset();
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               storage,
                                               opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               search,
                                               companions,
                                               ledgers,
                                               folder / "history.json",
                                               false};
        dependencies.onRapidMultiCopyBurst = std::move(onBurst);
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        runAll();
    }

    void keep(const std::string& id, const std::string& checksum) {
        VelmoraItem item = capture(id, 100);
        item.checksum = checksum;
        await(manager->finalizeClipboardItemProcessing(item));
        clock.advance(std::chrono::seconds(5));
    }
};

TEST_F(CaptureBurstTest, ThreeDifferentClipsKeptInQuickSuccessionMakeTheTipEligible) {
    MultiClipPasteTip tip(*settings, main, clock, false);
    int bursts = 0;
    buildWatching([&] {
        ++bursts;
        tip.recordRapidBurst();
    });
    keep("a", "sum-a");
    keep("b", "sum-a-again"); // different content
    EXPECT_EQ(bursts, 0);
    EXPECT_FALSE(tip.shouldDisplay());
    keep("c", "sum-c");
    EXPECT_EQ(bursts, 1);
    EXPECT_TRUE(tip.shouldDisplay());
    EXPECT_EQ(manager->rapidMultiCopyTracker().entryCount(), 0u);

    // The same content kept again does not count; after 31 s the old ones are gone.
    keep("d", "sum-d");
    keep("e", "sum-d");
    clock.advance(std::chrono::seconds(31));
    keep("f", "sum-f");
    EXPECT_EQ(bursts, 1);
}

TEST_F(CaptureBurstTest, WithoutAListenerBurstsAreNotWatched) {
    buildWatching({});
    keep("a", "sum-a");
    keep("b", "sum-b");
    keep("c", "sum-c");
    EXPECT_EQ(manager->rapidMultiCopyTracker().entryCount(), 0u) << "testing mode: nothing recorded";
}

} // namespace
} // namespace velmora::testing
