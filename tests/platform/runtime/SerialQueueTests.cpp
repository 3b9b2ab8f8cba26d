#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

TEST(SerialQueueTests, RunsWorkInPostingOrderFromSeveralThreads) {
    SerialQueue queue("fifo");
    std::vector<int> seen; // touched only on the queue
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) queue.post([&seen, value = t * 1000 + i] { seen.push_back(value); });
        });
    }
    for (auto& poster : posters) poster.join();
    queue.sync([] {});

    ASSERT_EQ(seen.size(), 1000u);
    // Each poster's items keep their order.
    std::vector<int> lastSeen(4, -1);
    for (int value : seen) {
        EXPECT_GT(value % 1000, lastSeen[value / 1000]);
        lastSeen[value / 1000] = value % 1000;
    }
}

TEST(SerialQueueTests, SyncFromOutsideRunsOnTheQueueAndReturnsOrRethrows) {
    SerialQueue queue("sync");
    EXPECT_EQ(queue.name(), "sync");
    EXPECT_EQ(queue.sync([&] { return Executor::current() == &queue; }), true);
    EXPECT_THROW(queue.sync([]() -> int { throw std::out_of_range("no such clip"); }), std::out_of_range);
}

TEST(SerialQueueTests, SyncFromInsideTheQueueRunsInlineInsteadOfDeadlocking) {
    SerialQueue queue("sync-inside");
    std::promise<int> result;
    queue.post([&] {
        const std::thread::id outer = std::this_thread::get_id();
        int inner = queue.sync([&] { return std::this_thread::get_id() == outer ? 1 : 0; });
        result.set_value(inner);
    });
    EXPECT_EQ(result.get_future().get(), 1);
}

TEST(SerialQueueTests, TimersFireOnTheQueueAndCancelledOnesDoNot) {
    SerialQueue queue("timers");
    std::promise<Executor*> fired;
    std::atomic<bool> cancelledRan{false};
    // The queue is held busy until the cancel is made: cancelled from another thread, a timer
    // that has already started keeps running, and a slow machine may let 1 ms pass first.
    std::promise<void> gate;
    queue.post([opened = gate.get_future().share()] { opened.wait(); });
    TimerHandle cancelled = queue.postAfter(1ms, [&] { cancelledRan = true; });
    cancelled.cancel();
    queue.postAfter(2ms, [&] { fired.set_value(Executor::current()); });
    gate.set_value();
    EXPECT_EQ(fired.get_future().get(), &queue);
    queue.sync([] {}); // the cancelled timer was due earlier
    EXPECT_FALSE(cancelledRan);
}

TEST(SerialQueueTests, DestructionRunsQueuedWorkAndDropsTimersNotYetDue) {
    std::vector<std::string> log;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    int sleepersDestroyed = 0;
    struct Sentinel {
        int* count;
        ~Sentinel() { ++*count; }
    };
    auto sleepingBody = [&](Executor& queue) -> Task<void> {
        Sentinel sentinel{&sleepersDestroyed};
        co_await sleepFor(queue, 1h);
    };
    JoinHandle<void> sleeping;
    {
        SerialQueue queue("drain");
        queue.post([opened] { opened.wait(); });
        queue.post([&] {
            log.push_back("queued");
            queue.post([&] { log.push_back("posted while draining"); });
        });
        queue.postAfter(1h, [&] { log.push_back("timer"); });
        sleeping = spawn(queue, sleepingBody(queue));
        gate.set_value();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"queued", "posted while draining"}));
    EXPECT_EQ(sleepersDestroyed, 1);
    ASSERT_TRUE(sleeping.isDone());
    EXPECT_THROW(sleeping.result(), CancelledError);
}

TEST(SerialQueueTests, ActorCallsFromManyThreadsAreSerialised) {
    struct Tally {
        explicit Tally(Executor& q) : queue(q) {}
        Task<void> add(int n) {
            co_await resumeOn(queue);
            const int before = total;
            std::this_thread::yield();
            total = before + n;
        }
        Executor& queue;
        int total = 0;
    };
    SerialQueue queue("tally");
    ThreadPool pool("callers", 4);
    Tally tally(queue);
    std::vector<JoinHandle<void>> handles;
    for (int i = 0; i < 200; ++i) handles.push_back(spawn(pool, tally.add(1)));
    for (auto& handle : handles) handle.wait();
    EXPECT_EQ(queue.sync([&] { return tally.total; }), 200);
}

TEST(ThreadPoolTests, RunsWorkConcurrentlyOnItsWorkers) {
    constexpr int workers = 4;
    ThreadPool pool("pool", workers);
    std::latch allStarted(workers);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<std::future<bool>> results;
    for (int i = 0; i < workers; ++i) {
        auto done = std::make_shared<std::promise<bool>>();
        results.push_back(done->get_future());
        pool.post([&, done] {
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            allStarted.arrive_and_wait(); // returns only once all four run at the same time
            done->set_value(true);
        });
    }
    for (auto& result : results) {
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(result.get());
    }
    EXPECT_EQ(threads.size(), static_cast<std::size_t>(workers));
}

// Workers start as work comes, never before: an executor nobody uses holds
// no thread. A burst still gets every worker the pool has, and no more.
TEST(ThreadPoolTests, StartsWorkersOnlyAsWorkNeedsThemUpToItsCount) {
    constexpr int workers = 4;
    ThreadPool pool("lazy pool", workers);
    EXPECT_EQ(pool.startedThreadCount(), 0u);

    std::promise<void> first;
    pool.post([&first] { first.set_value(); });
    first.get_future().wait();
    EXPECT_EQ(pool.startedThreadCount(), 1u);

    // Twice as many jobs as workers, the first `workers` of them waiting for one another.
    std::latch allStarted(workers);
    std::atomic<int> finished{0};
    for (int i = 0; i < 2 * workers; ++i) {
        pool.post([&, i] {
            if (i < workers) allStarted.arrive_and_wait();
            ++finished;
        });
    }
    allStarted.wait();
    EXPECT_EQ(pool.startedThreadCount(), static_cast<std::size_t>(workers));
    pool.shutdown();
    EXPECT_EQ(finished.load(), 2 * workers);
    EXPECT_EQ(pool.startedThreadCount(), 0u); // all joined
}

TEST(SerialQueueTests, AQueueNeverGivenWorkStartsNoThreadAndDropsWorkAfterShutdown) {
    struct Sentinel {
        explicit Sentinel(bool* destroyed) : destroyed(destroyed) {}
        ~Sentinel() { *destroyed = true; }
        bool* destroyed;
    };
    bool destroyed = false;
    bool ran = false;
    {
        SerialQueue queue("never used");
        EXPECT_EQ(queue.startedThreadCount(), 0u);
        EXPECT_TRUE(queue.isIdle());
        queue.shutdown();
        // No worker may start now: none would be joined.
        queue.post([&ran, sentinel = std::make_shared<Sentinel>(&destroyed)] { ran = true; });
        queue.postAfter(0ms, [&ran] { ran = true; });
        EXPECT_EQ(queue.startedThreadCount(), 0u);
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(destroyed);
}

// A pool's second worker starts for a timer when the first is busy, as it
// would have been there waiting had every worker started at once.
TEST(ThreadPoolTests, ATimerFiresWhileTheStartedWorkersAreBusy) {
    ThreadPool pool("timer pool", 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    pool.post([&busy, released] {
        busy.set_value();
        released.wait();
    });
    busy.get_future().wait();
    std::promise<void> fired;
    pool.postAfter(1ms, [&fired] { fired.set_value(); });
    EXPECT_EQ(fired.get_future().wait_for(10s), std::future_status::ready);
    release.set_value();
    EXPECT_EQ(pool.startedThreadCount(), 2u);
}

// Idle means nothing queued and nothing running: a job in progress, or one
// queued behind it, keeps the queue busy until both have run.
TEST(SerialQueueTests, IsIdleOnlyWhenNothingIsQueuedOrRunning) {
    SerialQueue queue("idle test");
    EXPECT_TRUE(queue.isIdle());
    std::promise<void> started;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    queue.post([&started, releaseFuture] {
        started.set_value();
        releaseFuture.wait();
    });
    started.get_future().wait();
    EXPECT_FALSE(queue.isIdle());
    std::promise<void> secondRan;
    queue.post([&secondRan] { secondRan.set_value(); });
    EXPECT_FALSE(queue.isIdle());
    release.set_value();
    secondRan.get_future().wait();
    // A job that has signalled may not have returned yet: the queue turns idle soon after.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!queue.isIdle() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(queue.isIdle());
}

} // namespace
} // namespace velmora
