#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/support/BoundedStack.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

// Counts its own destruction: shows that a coroutine frame was freed.
struct FrameSentinel {
    explicit FrameSentinel(int& counter) : destroyed(&counter) {}
    FrameSentinel(const FrameSentinel&) = delete;
    ~FrameSentinel() { ++*destroyed; }
    int* destroyed;
};

Task<int> answer() { co_return 42; }

Task<std::unique_ptr<std::string>> moveOnly() { co_return std::make_unique<std::string>("moved"); }

Task<int> addOne(Task<int> inner) { co_return co_await std::move(inner) + 1; }

TEST(TaskTests, TaskIsLazyAndSpawnRunsItOnTheExecutor) {
    ManualExecutor executor;
    bool started = false;
    auto body = [&]() -> Task<int> {
        started = true;
        EXPECT_EQ(Executor::current(), &executor);
        co_return co_await addOne(answer());
    };
    Task<int> task = body();
    EXPECT_FALSE(started);

    JoinHandle<int> handle = spawn(executor, std::move(task));
    EXPECT_FALSE(started);
    EXPECT_FALSE(handle.isDone());
    EXPECT_THROW(handle.result(), std::logic_error);

    executor.runUntilIdle();
    EXPECT_TRUE(started);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), 43);
}

TEST(TaskTests, MoveOnlyResultsAndVoidTasks) {
    ManualExecutor executor;
    auto handle = spawn(executor, moveOnly());
    int calls = 0;
    auto voidHandleBody = [&]() -> Task<void> {
        ++calls;
        co_return;
    };
    auto voidHandle = spawn(executor, voidHandleBody());
    executor.runUntilIdle();
    EXPECT_EQ(*handle.result(), "moved");
    EXPECT_NO_THROW(voidHandle.result());
    EXPECT_EQ(calls, 1);
}

Task<int> failsAfterSleeping(Executor& executor) {
    co_await sleepFor(executor, 5ms);
    throw std::runtime_error("disk full");
}

Task<int> passesThrough(Executor& executor, std::vector<std::string>& unwound) {
    struct Note {
        std::vector<std::string>* log;
        ~Note() { log->push_back("middle unwound"); }
    } note{&unwound};
    int value = co_await failsAfterSleeping(executor);
    unwound.push_back("not reached");
    co_return value;
}

Task<std::string> catchesAtTheTop(Executor& executor, std::vector<std::string>& unwound) {
    try {
        co_await resumeOn(executor);
        co_await passesThrough(executor, unwound);
        co_return "no error";
    } catch (const std::runtime_error& error) {
        co_return std::string("caught: ") + error.what();
    }
}

TEST(TaskTests, ExceptionCrossesSeveralAwaitsAndUnwindsEachFrame) {
    ManualExecutor executor;
    std::vector<std::string> unwound;
    auto caught = spawn(executor, catchesAtTheTop(executor, unwound));
    auto uncaught = spawn(executor, passesThrough(executor, unwound));
    executor.advance(5ms);

    EXPECT_EQ(caught.result(), "caught: disk full");
    EXPECT_THROW(uncaught.result(), std::runtime_error);
    EXPECT_EQ(unwound, (std::vector<std::string>{"middle unwound", "middle unwound"}));
}

// An actor: its state lives on its queue and its async members hop there first.
class Counter {
public:
    explicit Counter(Executor& queue) : queue_(queue) {}

    // Reads, waits, then writes what it read: loses updates made across the wait.
    Task<void> incrementFromStaleRead() {
        co_await resumeOn(queue_);
        const int before = value_;
        co_await sleepFor(queue_, 10ms);
        value_ = before + 1;
    }
    // Reads again after the wait.
    Task<void> incrementAfterWait() {
        co_await resumeOn(queue_);
        co_await sleepFor(queue_, 10ms);
        value_ += 1;
    }
    Task<int> value() {
        co_await resumeOn(queue_);
        co_return value_;
    }

private:
    Executor& queue_;
    int value_ = 0;
};

TEST(TaskTests, ActorStateMayChangeAcrossASuspension) {
    ManualExecutor executor;
    Counter stale(executor);
    auto a = spawn(executor, stale.incrementFromStaleRead());
    auto b = spawn(executor, stale.incrementFromStaleRead());
    executor.runUntilIdle(); // both have read 0 and are sleeping
    executor.advance(10ms);
    auto staleValue = spawn(executor, stale.value());
    executor.runUntilIdle();
    EXPECT_EQ(staleValue.result(), 1); // one update lost

    Counter fresh(executor);
    auto c = spawn(executor, fresh.incrementAfterWait());
    auto d = spawn(executor, fresh.incrementAfterWait());
    executor.advance(10ms);
    auto freshValue = spawn(executor, fresh.value());
    executor.runUntilIdle();
    EXPECT_EQ(freshValue.result(), 2);
}

TEST(TaskTests, AwaitingWorkOnAnotherExecutorComesBackToTheAwaitersExecutor) {
    ManualExecutor main;
    ManualExecutor worker;
    std::vector<std::pair<std::string, Executor*>> trace;
    auto onWorker = [&]() -> Task<int> {
        co_await resumeOn(worker);
        trace.emplace_back("child", Executor::current());
        co_return 7;
    };
    auto onMain = [&]() -> Task<int> {
        trace.emplace_back("before", Executor::current());
        int value = co_await onWorker();
        trace.emplace_back("after", Executor::current());
        co_return value;
    };
    auto handle = spawn(main, onMain());

    main.runUntilIdle();
    EXPECT_EQ(trace.size(), 1u);
    worker.runUntilIdle(); // the child runs and hands the parent back to main
    EXPECT_EQ(trace.size(), 2u);
    EXPECT_FALSE(handle.isDone());
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), 7);
    const std::vector<std::pair<std::string, Executor*>> expected{
        {"before", &main}, {"child", &worker}, {"after", &main}};
    EXPECT_EQ(trace, expected);
}

TEST(TaskTests, AwaitingAJoinHandleResumesOnTheAwaitersExecutor) {
    ManualExecutor main;
    ManualExecutor worker;
    auto backgroundBody = [&]() -> Task<std::string> {
        co_await sleepFor(worker, 1s);
        co_return "done";
    };
    auto background = spawn(worker, backgroundBody());
    Executor* resumedOn = nullptr;
    auto waiterBody = [&]() -> Task<std::string> {
        std::string value = co_await background;
        resumedOn = Executor::current();
        co_return value;
    };
    auto waiter = spawn(main, waiterBody());
    main.runUntilIdle();
    worker.advance(1s);
    EXPECT_FALSE(waiter.isDone());
    main.runUntilIdle();
    EXPECT_EQ(waiter.result(), "done");
    EXPECT_EQ(resumedOn, &main);
}

TEST(TaskTests, ExecutorDestroyedWithCoroutinesPendingFreesTheirFramesAndReportsCancellation) {
    ManualExecutor main;
    auto other = std::make_unique<ManualExecutor>();
    int destroyed = 0;

    // Waiting to hop onto `other`, inside a child task: the whole chain goes.
    auto child = [&]() -> Task<int> {
        FrameSentinel sentinel(destroyed);
        co_await resumeOn(*other);
        co_return 1;
    };
    auto hoppingBody = [&]() -> Task<int> {
        FrameSentinel sentinel(destroyed);
        co_return co_await child();
    };
    auto hopping = spawn(main, hoppingBody());
    // Sleeping on a timer of `other`.
    auto sleepingBody = [&]() -> Task<void> {
        FrameSentinel sentinel(destroyed);
        co_await sleepFor(*other, 1h);
    };
    auto sleeping = spawn(main, sleepingBody());
    // Never started.
    auto neverStartedBody = [&]() -> Task<void> {
        FrameSentinel sentinel(destroyed);
        co_return;
    };
    auto neverStarted = spawn(*other, neverStartedBody());
    // Waiting on a task that will never finish.
    auto joiningBody = [&]() -> Task<void> {
        FrameSentinel sentinel(destroyed);
        co_await neverStarted;
    };
    auto joining = spawn(main, joiningBody());
    main.runUntilIdle();
    EXPECT_EQ(destroyed, 0);

    other.reset();
    EXPECT_EQ(destroyed, 3); // neverStarted's body never ran, so it made no sentinel
    EXPECT_THROW(hopping.result(), CancelledError);
    EXPECT_THROW(sleeping.result(), CancelledError);
    EXPECT_THROW(neverStarted.result(), CancelledError);
    EXPECT_FALSE(joining.isDone()); // its wake-up is queued on main
    main.runUntilIdle();
    EXPECT_THROW(joining.result(), CancelledError);
    EXPECT_EQ(destroyed, 4);
}

TEST(TaskTests, SyncWaitRunsATaskAcrossThreadsAndRethrows) {
    SerialQueue queue("sync-wait");
    auto work = [&](bool fail) -> Task<std::string> {
        co_await resumeOn(queue);
        if (fail) throw std::invalid_argument("bad input");
        co_await sleepFor(queue, 1ms);
        co_return Executor::current() == &queue ? "on queue" : "elsewhere";
    };
    EXPECT_EQ(syncWait(work(false)), "on queue");
    EXPECT_THROW(syncWait(work(true)), std::invalid_argument);
}

// A child task whose hop is dropped at once (its executor has shut down) takes
// its whole chain with it while its awaiter is still starting it: every frame
// goes, nothing of them is touched afterwards, and the handle is cancelled.
TEST(TaskTests, AHopDroppedWhileTheAwaiterStartsItTearsDownTheChain) {
    ManualExecutor main;
    SerialQueue closed("closed");
    closed.shutdown();
    int destroyed = 0;
    auto child = [&]() -> Task<int> {
        FrameSentinel sentinel(destroyed);
        co_await resumeOn(closed);
        co_return 1;
    };
    bool resumedAfterwards = false;
    auto body = [&]() -> Task<int> {
        FrameSentinel sentinel(destroyed);
        Task<int> hopping = child();
        const int value = co_await std::move(hopping);
        resumedAfterwards = true;
        co_return value;
    };
    auto handle = spawn(main, body());
    main.runUntilIdle();
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(resumedAfterwards);
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.result(), CancelledError);
}

// Drops every function posted to it on a thread of its own, as an executor shutting down on
// another thread drops the hops queued on it while whoever posted them is still on its way out.
class DroppingOnAnotherThread final : public Executor {
public:
    DroppingOnAnotherThread() = default;
    DroppingOnAnotherThread(const DroppingOnAnotherThread&) = delete;
    DroppingOnAnotherThread& operator=(const DroppingOnAnotherThread&) = delete;
    ~DroppingOnAnotherThread() override {
        closeRefs();
        for (auto& dropper : droppers_) dropper.join();
    }
    void post(std::function<void()> fn) override {
        droppers_.emplace_back([dropped = std::move(fn)]() mutable { dropped = nullptr; });
    }
    TimerHandle postAfter(std::chrono::nanoseconds /*delay*/, std::function<void()> fn) override {
        post(std::move(fn));
        return {};
    }
    TimePoint now() const override { return Clock::now(); }

private:
    std::vector<std::thread> droppers_;
};

// The same with the hop dropped on another thread, which may happen while the awaiters are still
// starting the child or after they have suspended: either way the chain goes once, every frame
// with it, and the waiter is told it was cancelled. Many rounds, for both orders to happen.
TEST(TaskTests, AHopDroppedOnAnotherThreadTearsDownTheChainOnceWhenItsStartersHaveLeft) {
    for (int round = 0; round < 200; ++round) {
        DroppingOnAnotherThread dropping;
        int destroyed = 0;
        auto child = [&]() -> Task<int> {
            FrameSentinel sentinel(destroyed);
            co_await resumeOn(dropping);
            co_return 1;
        };
        auto body = [&]() -> Task<int> {
            FrameSentinel sentinel(destroyed);
            Task<int> hopping = child();
            co_return co_await std::move(hopping);
        };
        EXPECT_THROW(syncWait(body()), CancelledError) << "round " << round;
        EXPECT_EQ(destroyed, 2) << "round " << round;
    }
}

// A long loop of awaits on tasks that finish at once (nothing suspends) runs in
// constant stack: each finished task hands control back instead of calling its
// awaiter from inside its own frame. A quarter of a megabyte of stack holds the
// whole run however many awaits it makes, on a ManualExecutor as from syncWait.
TEST(TaskTests, ALongLoopOfAwaitsThatFinishAtOnceRunsInBoundedStack) {
    constexpr int awaits = 200000;
    auto nested = [](int value) -> Task<int> {
        Task<int> inner = answer();
        co_return co_await std::move(inner) + value - 42;
    };
    auto loop = [&nested]() -> Task<long> {
        long sum = 0;
        for (int i = 0; i < awaits; ++i) {
            Task<int> step = nested(i % 3);
            sum += co_await std::move(step);
            Task<void> nothing = []() -> Task<void> { co_return; }();
            co_await std::move(nothing);
        }
        co_return sum;
    };
    long expected = 0;
    for (int i = 0; i < awaits; ++i) expected += i % 3;
    long spawned = 0;
    long waited = 0;
    testing::runOnBoundedStack(256 * 1024, [&] {
        ManualExecutor executor;
        auto handle = spawn(executor, loop());
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
        spawned = handle.result();
        waited = syncWait(loop());
    });
    EXPECT_EQ(spawned, expected);
    EXPECT_EQ(waited, expected);
}

} // namespace
} // namespace velmora
