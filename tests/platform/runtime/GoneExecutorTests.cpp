// A task waits on work that runs on another executor's thread, and the executor it is to come
// back to is destroyed meanwhile (the window, the view model or the test that ran it is gone).
// Whichever way the wait ends (a task it awaited finishes, a JoinHandle completes, a sleep's timer
// fires or its token is cancelled), the resumption is dropped instead of reaching the destroyed
// executor: the whole waiting chain is destroyed, every frame with it, and the spawned task's
// handle reports CancelledError.
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <future>
#include <memory>
#include <string>
#include <tuple>

using namespace std::chrono_literals;

namespace velmora {
namespace {

// Counts the frames it lives in as they are destroyed, on whichever thread that happens.
struct GoneFrameCount {
    explicit GoneFrameCount(std::atomic<int>& counter) : destroyed(&counter) {}
    GoneFrameCount(const GoneFrameCount&) = delete;
    ~GoneFrameCount() { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
};

// Where the waiting task runs, and so where it is to come back to.
struct HomeExecutor {
    const char* name;
    std::function<std::unique_ptr<Executor>()> make;
};

const HomeExecutor homeExecutors[] = {
    {"a manual executor", [] { return std::make_unique<ManualExecutor>(); }},
    {"a serial queue", [] { return std::make_unique<SerialQueue>("gone-home"); }},
    {"a thread pool", [] { return std::make_unique<ThreadPool>("gone-home", 2); }},
};

// What the task waits for on `worker`, the executor that stays. `release` lets the worker's
// work end; `cancel` is set where the wait ends through a cancelled token.
struct Road {
    const char* name;
    std::function<Task<void>(Executor& worker, std::shared_future<void> release, CancellationToken token,
                             std::atomic<int>& destroyed)>
        wait;
    bool endsByCancelling = false;
};

Task<void> heldOnWorker(Executor& worker, std::shared_future<void> release, std::atomic<int>& destroyed) {
    const GoneFrameCount count(destroyed);
    co_await resumeOn(worker);
    release.wait();
}

const Road roads[] = {
    {"awaiting a task that ends on the worker",
     [](Executor& worker, std::shared_future<void> release, CancellationToken, std::atomic<int>& destroyed) {
         return heldOnWorker(worker, std::move(release), destroyed);
     }},
    {"awaiting the JoinHandle of a task spawned on the worker",
     [](Executor& worker, std::shared_future<void> release, CancellationToken,
        std::atomic<int>& destroyed) -> Task<void> {
         // The handle's own task is not part of the waiting chain: it runs to its end.
         std::atomic<int> ownFrames{0};
         JoinHandle<void> background = spawn(worker, heldOnWorker(worker, std::move(release), ownFrames));
         const GoneFrameCount count(destroyed);
         co_await background;
     }},
    {"sleeping on the worker's timers",
     [](Executor& worker, std::shared_future<void> release, CancellationToken,
        std::atomic<int>& destroyed) -> Task<void> {
         // The worker's one thread is held, so the timer, due at once, fires once the home
         // has gone.
         worker.post([release] { release.wait(); });
         const GoneFrameCount count(destroyed);
         co_await sleepFor(worker, 0ms);
     }},
    {"sleeping on the worker until a token is cancelled",
     [](Executor& worker, std::shared_future<void>, CancellationToken token,
        std::atomic<int>& destroyed) -> Task<void> {
         const GoneFrameCount count(destroyed);
         co_await sleepFor(worker, 1h, std::move(token));
     },
     true},
};

class GoneExecutorTests : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(GoneExecutorTests, AResumptionBoundForADestroyedExecutorDropsTheWaitingChain) {
    const HomeExecutor& home = homeExecutors[std::get<0>(GetParam())];
    const Road& road = roads[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(road.name) + ", from " + home.name);
    SerialQueue worker("stays");
    std::promise<void> gate;
    const std::shared_future<void> release = gate.get_future().share();
    CancellationSource source;
    std::atomic<int> destroyed{0};
    std::atomic<bool> cameBack{false};
    std::unique_ptr<Executor> executor = home.make();
    auto body = [](Task<void> waiting, std::atomic<int>& frames, std::atomic<bool>& resumed) -> Task<void> {
        const GoneFrameCount count(frames);
        co_await std::move(waiting);
        resumed = true;
    };
    Task<void> waiting = road.wait(worker, release, source.token(), destroyed);
    JoinHandle<void> handle = spawn(*executor, body(std::move(waiting), destroyed, cameBack));
    if (auto* manual = dynamic_cast<ManualExecutor*>(executor.get())) manual->runUntilIdle();
    // A threaded home runs what was posted to it before it goes, so the task is waiting on the
    // worker by the time it has gone.
    executor.reset();
    EXPECT_FALSE(handle.isDone());

    if (road.endsByCancelling) source.cancel();
    gate.set_value();
    worker.shutdown(); // the wait has ended, and what its end did with it
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.result(), CancelledError);
    EXPECT_FALSE(cameBack.load());
    EXPECT_EQ(destroyed.load(), 2) << "the task and what it awaited are both destroyed";
}

INSTANTIATE_TEST_SUITE_P(EveryHomeAndRoad, GoneExecutorTests,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(homeExecutors)),
                                            ::testing::Range<std::size_t>(0, std::size(roads))));

} // namespace
} // namespace velmora
