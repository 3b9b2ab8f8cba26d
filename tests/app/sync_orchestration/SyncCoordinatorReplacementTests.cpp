// A coordinator replaced while its work is still queued: the app stops and destroys the coordinator
// when the sync backend changes (as an account's creation switches sync on) and starts a new one,
// while the vault unlocking has just asked the old one for a pass.
#include "OrchestrationHarness.hpp"

#include "app/sync/SyncCoordinator.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::OrchestrationHarness;

constexpr const char* backendChangedLine = "sync cadence reset to 30s \u2014 reason=backendChanged";

// The harness's orchestrator under one coordinator, then another, the way the app swaps them.
struct ReplacementHarness : OrchestrationHarness {
    NotificationCenter center{};
    HistoryChangeRoad historyChanges{};
    std::vector<std::string> cadence{};
    std::unique_ptr<SyncCoordinator> coordinator{};

    void startCoordinator() {
        if (!orchestrator) build();
        SyncCoordinator::Dependencies deps(orchestrator, executor, clock, center, historyChanges);
        deps.onCadenceLog = [this](const std::string& line) { cadence.push_back(line); };
        coordinator = std::make_unique<SyncCoordinator>(std::move(deps));
        coordinator->start();
    }
    // What the app does when the backend changes.
    void replaceCoordinator() {
        coordinator->stop();
        coordinator.reset();
        startCoordinator();
        coordinator->noteBackendChanged();
    }
    // Runs the executor until the cadence has been reset `resets` times (the work that reset
    // queued is left queued).
    void runUntilResets(std::size_t resets) {
        while (cadence.size() < resets && executor.runOne()) {
        }
        ASSERT_EQ(cadence.size(), resets) << "the trigger never asked for a pass";
    }
};

// Whatever the old coordinator had queued on the main executor when it was replaced (a pass, or
// the start of the step before one) finds it gone and does nothing: only the new coordinator's
// pass runs.
TEST(SyncCoordinatorReplacementTest, WorkTheOldCoordinatorLeftQueuedDoesNothingAfterTheBackendChanges) {
    struct Case {
        const char* name;
        std::function<void(ReplacementHarness&)> trigger;
    };
    const std::vector<Case> cases{
        {"the vault unlocked and its pass is queued",
         [](ReplacementHarness& h) {
             h.center.post(SyncCoordinator::vaultDidUnlock);
             h.runUntilResets(1);
         }},
        {"the vault unlocked and the lifting of a halt is queued",
         [](ReplacementHarness& h) {
             h.center.post(SyncCoordinator::vaultDidUnlock);
             ASSERT_TRUE(h.executor.runOne()) << "the unlock was not handed to the main executor";
         }},
        {"the launch is ready and its pass is queued", [](ReplacementHarness& h) { h.coordinator->noteLaunchReady(); }},
        {"an account signed in and the lifting of a halt is queued",
         [](ReplacementHarness& h) {
             h.center.post(SyncCoordinator::accountDidSignIn);
             ASSERT_TRUE(h.executor.runOne());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplacementHarness h;
        h.startCoordinator();
        c.trigger(h);
        const std::size_t resetsBefore = h.cadence.size();
        h.replaceCoordinator();
        h.executor.runUntilIdle();
        EXPECT_EQ(h.script->runs(), 1) << "a pass ran for the coordinator that was replaced";
        std::vector<std::string> resetsAfter;
        std::copy_if(h.cadence.begin() + static_cast<std::ptrdiff_t>(resetsBefore), h.cadence.end(),
                     std::back_inserter(resetsAfter),
                     [](const std::string& line) { return line.starts_with("sync cadence reset"); });
        EXPECT_EQ(resetsAfter, std::vector<std::string>{backendChangedLine}) << "the old coordinator's step went on";
    }
}

// A forced pass asked for (Sync Now) just before the coordinator is replaced: the wait ends
// without touching the coordinator that is gone.
TEST(SyncCoordinatorReplacementTest, ASyncNowQueuedBeforeTheBackendChangesEndsWithoutAPass) {
    ReplacementHarness h;
    h.startCoordinator();
    Task<void> waiting = h.coordinator->syncNowAndWait();
    JoinHandle<void> handle = spawn(h.executor, std::move(waiting));
    h.replaceCoordinator();
    h.executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.result());
    EXPECT_EQ(h.script->runs(), 1) << "only the new coordinator's pass";
}

// An orchestrator's executor that notes every post made from the main executor's own work once
// `noting` is set: after its coordinator is gone, nothing on the main executor may start its work.
class NotingQueue final : public Executor {
public:
    explicit NotingQueue(Executor& main) : main_(main) {}
    NotingQueue(const NotingQueue&) = delete;
    NotingQueue& operator=(const NotingQueue&) = delete;
    ~NotingQueue() override {
        queue_.shutdown();
        closeRefs();
    }

    void post(std::function<void()> fn) override {
        note();
        queue_.post([this, fn = std::move(fn)] {
            CurrentScope scope(this);
            fn();
        });
    }
    TimerHandle postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) override {
        note();
        return queue_.postAfter(delay, [this, fn = std::move(fn)] {
            CurrentScope scope(this);
            fn();
        });
    }
    TimePoint now() const override { return queue_.now(); }
    bool isIdle() const override { return queue_.isIdle(); }

    std::atomic<bool> noting{false};
    std::atomic<int> noted{0};

private:
    void note() {
        if (noting.load() && Executor::current() == &main_) ++noted;
    }

    Executor& main_;
    SerialQueue queue_{"test.sync.old"};
};

// An engine whose passes move nothing, at once.
class IdleEngine final : public SyncRunning {
public:
    explicit IdleEngine(std::atomic<int>& runs) : runs_(runs) {}
    Task<SyncOutcome> sync() override {
        ++runs_;
        co_return SyncOutcome{};
    }

private:
    std::atomic<int>& runs_;
};

std::shared_ptr<SyncOrchestrator> idleOrchestrator(Executor& executor, std::atomic<int>& runs) {
    SyncOrchestrator::Preconditions preconditions;
    preconditions.isEnabled = [] { return true; };
    preconditions.vaultKey = []() -> Task<std::optional<SymmetricKey>> { co_return SymmetricKey::random(); };
    preconditions.isSignedIn = []() -> Task<bool> { co_return true; };
    return std::make_shared<SyncOrchestrator>(
        executor, preconditions,
        [&runs](const SyncSealingMaterial&) -> std::unique_ptr<SyncRunning> { return std::make_unique<IdleEngine>(runs); },
        SyncOrchestrator::Callbacks{}, nullptr, SyncPolicy{0, 5, 300},
        [] { return Date::fromTimePoint(std::chrono::system_clock::now()); });
}

// Runs `work` on `executor` and waits for it.
template <typename F>
auto runOn(Executor& executor, F work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    executor.post([&task] { task(); });
    return result.get();
}

// The sign-up's two triggers together, on real threads, many times: the vault unlocks (posted from
// another thread, as the account's queue does) while the backend changes on the main executor, so
// that the unlock's pass is queued before, during and after the coordinator is replaced. Each
// replaced coordinator's orchestrator must see no work started from the main executor once the
// coordinator is gone, and each new coordinator runs its pass.
TEST(SyncCoordinatorReplacementTest, TheVaultUnlockingWhileTheBackendChangesNeverReachesTheReplacedCoordinator) {
    SerialQueue main("test.main");
    SerialQueue newQueue("test.sync.new");
    const SystemClock clock;
    NotificationCenter center;
    HistoryChangeRoad historyChanges;
    std::atomic<int> oldRuns{0};
    std::atomic<int> newRuns{0};
    int noted = 0;
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        auto oldQueue = std::make_unique<NotingQueue>(main);
        std::unique_ptr<SyncCoordinator> coordinator = runOn(main, [&] {
            SyncCoordinator::Dependencies deps(idleOrchestrator(*oldQueue, oldRuns), main, clock, center, historyChanges);
            auto made = std::make_unique<SyncCoordinator>(std::move(deps));
            made->start();
            return made;
        });
        std::atomic<bool> go{false};
        std::thread unlocking([&] {
            while (!go.load()) {
            }
            center.post(SyncCoordinator::vaultDidUnlock);
        });
        std::thread changingBackend([&] {
            while (!go.load()) {
            }
            // A different moment each round, around the unlock's hops.
            for (int pause = 0; pause < round % 25; ++pause) std::this_thread::yield();
            main.post([&] {
                coordinator->stop();
                coordinator.reset();
                oldQueue->noting = true;
                SyncCoordinator::Dependencies deps(idleOrchestrator(newQueue, newRuns), main, clock, center, historyChanges);
                coordinator = std::make_unique<SyncCoordinator>(std::move(deps));
                coordinator->start();
                coordinator->noteBackendChanged();
            });
        });
        go = true;
        unlocking.join();
        changingBackend.join();
        // The new coordinator's pass (and a follow-up, if the unlock reached it too) ends.
        bool settled = false;
        for (int look = 0; look < 2000 && !settled; ++look) {
            runOn(*oldQueue, [] {});
            runOn(newQueue, [] {});
            settled = runOn(main, [&] { return !coordinator->isPassInFlight(); }) && main.isIdle() &&
                      oldQueue->isIdle() && newQueue.isIdle();
        }
        ASSERT_TRUE(settled) << "round " << round << ": the new coordinator's pass never ended";
        runOn(main, [&] { coordinator.reset(); });
        noted += oldQueue->noted.load();
        oldQueue.reset();
        ASSERT_EQ(noted, 0) << "round " << round << ": work of the replaced coordinator started after it was gone";
    }
    EXPECT_GE(newRuns.load(), rounds) << "each new coordinator runs its pass";
}

// The new coordinator often takes the place in memory of the one it replaced (the allocator hands
// the same block back): here it always does. The lifting of a halt that the vault's unlocking or a
// sign-in queued for the old coordinator, whose orchestrator went with it, then finds the new one
// where the old one was, and must not touch it: the new backend's refused credentials keep its
// passes halted, and its pass is turned away.
TEST(SyncCoordinatorReplacementTest, ALiftingOfAHaltTheOldCoordinatorLeftQueuedLeavesTheNewBackendHalted) {
    for (const char* trigger : {SyncCoordinator::vaultDidUnlock, SyncCoordinator::accountDidSignIn}) {
        SCOPED_TRACE(trigger);
        ReplacementHarness h;
        h.script->steps = {testing::failingWith(SyncTransportError::authenticationFailed())};
        h.build();
        h.syncNow();
        ASSERT_TRUE(h.orchestrator->scheduler().haltedUntilResumed()) << "the new backend's credentials were refused";

        std::atomic<int> oldRuns{0};
        std::optional<SyncCoordinator> coordinator;
        coordinator.emplace(
            SyncCoordinator::Dependencies(idleOrchestrator(h.executor, oldRuns), h.executor, h.clock, h.center, h.historyChanges));
        coordinator->start();
        h.center.post(trigger);
        ASSERT_TRUE(h.executor.runOne()) << "the trigger was not handed to the main executor";

        coordinator->stop();
        coordinator.reset();
        coordinator.emplace(SyncCoordinator::Dependencies(h.orchestrator, h.executor, h.clock, h.center, h.historyChanges));
        coordinator->start();
        coordinator->noteBackendChanged();
        h.executor.runUntilIdle();

        EXPECT_TRUE(h.orchestrator->scheduler().haltedUntilResumed()) << "the old coordinator's work lifted the halt";
        EXPECT_EQ(h.script->runs(), 1) << "the new backend ran a pass while halted";
        EXPECT_EQ(oldRuns.load(), 0) << "the replaced coordinator ran a pass";
        EXPECT_EQ(h.eventTexts().back(), "skipped(halted(" + h.orchestrator->lastHaltReason() + "))")
            << "the status does not say that the new backend is halted";
    }
}

} // namespace
} // namespace velmora
