#include "app/sync/SyncCoordinator.hpp"
#include "app/sync/SyncOrchestrator.hpp"
#include "core/sync/SyncEngine.hpp"
#include "tests/core/sync/SyncTestHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

using ::testing::ElementsAre;
using DrainOperation = InMemorySyncRemote::Operation;

// Computer A with a backlog of seven clips and room for three a pass, its real
// engine behind an orchestrator and a coordinator, all on the world's manual
// executor, whose clock only moves when the test moves it.
struct BacklogDrainWorld {
    testing::TwoDevicesOneServer world{};
    NotificationCenter center{};
    HistoryChangeRoad historyChanges{};
    SyncEngineOptions options{};
    int passes{};
    std::shared_ptr<SyncOrchestrator> orchestrator{};
    std::unique_ptr<SyncCoordinator> coordinator{};

    BacklogDrainWorld() {
        options.pushBatchCount = 3;
        for (int index = 0; index < 7; ++index) {
            world.a.store->write("clip-" + std::to_string(index), testing::syncText("clip " + std::to_string(index)));
        }
    }

    void start(SyncDriverMode mode) {
        SyncOrchestrator::Preconditions preconditions;
        preconditions.isEnabled = [] { return true; };
        preconditions.vaultKey = [key = world.vaultKey]() -> Task<std::optional<SymmetricKey>> { co_return key; };
        orchestrator = std::make_shared<SyncOrchestrator>(
            world.executor(), preconditions,
            [this](const SyncSealingMaterial&) -> std::unique_ptr<SyncRunning> {
                ++passes;
                return std::make_unique<SyncEngine>(world.executor(), world.a.transport, world.a.store,
                                                    world.accountTrust(), world.a.passClock, world.a.ledger, options);
            },
            SyncOrchestrator::Callbacks{}, world.a.ledger, SyncPolicy{0, 5, 300}, [this] { return world.now(); },
            SyncScheduler::noJitter);
        SyncCoordinator::Dependencies deps(orchestrator, world.executor(), world.executor().clock(), center, historyChanges);
        deps.mode = mode;
        coordinator = std::make_unique<SyncCoordinator>(std::move(deps));
        coordinator->start();
        if (mode == SyncDriverMode::eventDriven) coordinator->noteLaunchReady();
        world.executor().runUntilIdle();
    }

    std::vector<std::size_t> pushSizes() const {
        std::vector<std::size_t> sizes;
        for (const auto& call : world.remote->calls(DrainOperation::push)) sizes.push_back(call.ids.size());
        return sizes;
    }
};

const char* drainModeName(SyncDriverMode mode) {
    return mode == SyncDriverMode::periodic ? "periodic" : "event-driven";
}

// Seven clips with room for three a pass go in three passes one right after the
// other: the clock stands still between them, so no timer brought them. After the
// last, the cadence is back: a pull 30 s later, then the idle widening.
TEST(SyncBacklogDrain, ABacklogDrainsInBackToBackPassesWithoutATimer) {
    for (const auto mode : {SyncDriverMode::periodic, SyncDriverMode::eventDriven}) {
        SCOPED_TRACE(drainModeName(mode));
        BacklogDrainWorld w;
        const Date launched = w.world.now();
        w.start(mode);
        const double firstPass = mode == SyncDriverMode::periodic ? 30 : 0;
        if (firstPass > 0) {
            w.world.advance(firstPass - 0.5);
            ASSERT_EQ(w.passes, 0);
            w.world.advance(0.5);
        }
        EXPECT_EQ(w.passes, 3);
        EXPECT_THAT(w.pushSizes(), ElementsAre(3, 3, 1));
        EXPECT_EQ(w.world.remote->records().size(), 7u);
        EXPECT_DOUBLE_EQ(w.world.now().timeIntervalSince(launched), firstPass);

        w.world.advance(29.5);
        EXPECT_EQ(w.passes, 3);
        w.world.advance(0.5);
        EXPECT_EQ(w.passes, 4) << "the cadence's pull, 30 s after the last batch";
        w.world.advance(59.5);
        EXPECT_EQ(w.passes, 4);
        w.world.advance(0.5);
        EXPECT_EQ(w.passes, 5) << "idle: the pulls widen";
        EXPECT_EQ(w.world.remote->calls(DrainOperation::push).size(), 3u);
    }
}

// The second batch fails: the first stays sent, the failed one goes again once the
// back-off (or, when polling, the next poll) allows, and the rest right after it.
// Every clip reaches the server once and the other computer gets all seven.
TEST(SyncBacklogDrain, AFailedBatchIsSentAgainOnceAndNothingIsLostOrDoubled) {
    struct Case {
        SyncDriverMode mode;
        double failedAt;
        double retriedAt;
    };
    for (const auto& c : {Case{SyncDriverMode::eventDriven, 0, 5}, Case{SyncDriverMode::periodic, 30, 60}}) {
        SCOPED_TRACE(drainModeName(c.mode));
        BacklogDrainWorld w;
        w.world.remote->failNext(DrainOperation::push, SyncTransportError::unreachable("connection reset"), 1);
        w.start(c.mode);
        w.world.advance(c.failedAt);
        EXPECT_EQ(w.passes, 2);
        EXPECT_EQ(w.world.remote->records().size(), 3u);

        w.world.advance(c.retriedAt - c.failedAt - 0.5);
        EXPECT_EQ(w.passes, 2);
        w.world.advance(0.5);
        EXPECT_EQ(w.passes, 4);
        EXPECT_THAT(w.pushSizes(), ElementsAre(3, 3, 3, 1));
        const auto calls = w.world.remote->calls(DrainOperation::push);
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[2].ids, calls[1].ids) << "the failed batch, and only it, is sent again";
        std::multiset<std::string> sent;
        for (const std::size_t index : {0u, 2u, 3u}) sent.insert(calls[index].ids.begin(), calls[index].ids.end());
        EXPECT_EQ(sent.size(), 7u);
        EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 7u);
        EXPECT_EQ(w.world.remote->records().size(), 7u);

        EXPECT_EQ(w.world.pass(w.world.b).pulled, 7);
        EXPECT_EQ(w.world.b.store->items().size(), 7u);
    }
}

} // namespace
} // namespace velmora
