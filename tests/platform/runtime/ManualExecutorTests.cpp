/*
 * Runs posted work and timers on virtual time, so the tests decide when anything happens and never
 * really wait. Work goes in through post and postAfter, then runUntilIdle runs what is due now,
 * while advance also moves the clock and fires timers on the way. The later tests share a
 * ManualClock with the executor and check what becomes of pending functions when the executor is
 * destroyed.
 */
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

TEST(ManualExecutorTests, RunsPostedWorkInOrderIncludingWorkPostedWhileRunning) {
    ManualExecutor executor;
    std::vector<std::string> log;
    executor.post([&] {
        log.push_back("a");
        // Posted while "a" runs, "c" goes behind "b", and the same runUntilIdle call picks it up:
        // it returns 3 although only 2 were pending.
        executor.post([&] { log.push_back("c"); });
    });
    executor.post([&] { log.push_back("b"); });
    EXPECT_TRUE(log.empty()); // nothing runs until asked
    EXPECT_EQ(executor.pendingCount(), 2u);

    EXPECT_EQ(executor.runUntilIdle(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(ManualExecutorTests, AdvanceFiresTimersInDueOrderWithTiesInPostingOrder) {
    ManualExecutor executor;
    const auto start = executor.now();
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> log;
    auto record = [&](std::string name) {
        // The name is copied into the returned function, which runs long after record has
        // returned.
        return [&, name] { log.emplace_back(name, executor.now() - start); };
    };
    executor.postAfter(30ms, record("late"));
    executor.postAfter(10ms, record("tie-1"));
    executor.postAfter(10ms, [&, record] {
        record("tie-2")();
        // Work a timer posts runs before the next timer fires.
        executor.post(record("posted-by-timer"));
        // The delay counts from the time this timer fires, not from the end of the advance: 10 ms
        // + 5 ms = 15 ms, so it runs within the same call and ahead of "late".
        executor.postAfter(5ms, record("chained"));
    });
    executor.postAfter(50ms, record("beyond"));

    executor.advance(40ms);
    const std::vector<std::pair<std::string, std::chrono::nanoseconds>> expected{
        {"tie-1", 10ms}, {"tie-2", 10ms}, {"posted-by-timer", 10ms}, {"chained", 15ms}, {"late", 30ms}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(executor.now() - start, 40ms);
    EXPECT_EQ(executor.pendingCount(), 1u); // "beyond"
}

TEST(ManualExecutorTests, CancelledTimerDoesNotRun) {
    ManualExecutor executor;
    int runs = 0;
    TimerHandle handle = executor.postAfter(10ms, [&] { ++runs; });
    // Adding 10 tells the two timers apart: 11 would mean both ran, 1 only the cancelled one.
    executor.postAfter(10ms, [&] { runs += 10; });
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.advance(1s);
    EXPECT_EQ(runs, 10);
}

TEST(ManualExecutorTests, TimerCancelledAfterBecomingDueButBeforeRunningDoesNotRun) {
    ManualExecutor executor;
    int runs = 0;
    // Declared first so that the earlier timer can capture it by reference; the handle is assigned
    // before the clock moves. Both timers are due at 10 ms, and posting order puts the cancel
    // first.
    TimerHandle second;
    executor.postAfter(10ms, [&] { second.cancel(); });
    second = executor.postAfter(10ms, [&] { ++runs; });
    executor.advance(10ms);
    EXPECT_EQ(runs, 0);
}

TEST(ManualExecutorTests, SharedClockMovesWithTheExecutorAndTimersSeeDirectClockChanges) {
    ManualClock clock;
    ManualExecutor executor(clock);
    const auto wallStart = clock.wallNow();
    const auto uptimeStart = clock.uptime();

    bool fired = false;
    executor.postAfter(2s, [&] { fired = true; });
    executor.advance(1s);
    EXPECT_EQ(clock.wallNow() - wallStart, 1s);
    EXPECT_EQ(clock.uptime() - uptimeStart, 1s);
    EXPECT_EQ(executor.now(), clock.monotonicNow());
    EXPECT_FALSE(fired);

    clock.advance(1s); // moved by someone else: the timer is due at the next run
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_TRUE(fired);
}

TEST(ManualExecutorTests, DestroyingDropsPendingWorkWithoutRunningIt) {
    auto executor = std::make_unique<ManualExecutor>();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    bool ran = false;
    executor->post([captured, &ran] { ran = true; });
    executor->postAfter(1s, [captured, &ran] { ran = true; });
    // From here the two pending functions hold the only strong references, so the weak pointer
    // expires only once both are destroyed.
    captured.reset();
    EXPECT_FALSE(watch.expired());

    executor.reset();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired()); // the functions and their captures were destroyed
}

TEST(ManualExecutorTests, ManualClockSettersMoveOneClockAndNeverMoveBack) {
    ManualClock clock;
    const auto monotonic = clock.monotonicNow();
    clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(0)));
    clock.setUptime(5s);
    // A negative step is ignored: uptime stays at 5 s instead of falling to 2 s. The setters above
    // leave the monotonic reading where it was.
    clock.advance(-3s);
    EXPECT_EQ(clock.wallNow().time_since_epoch(), std::chrono::system_clock::duration::zero());
    EXPECT_EQ(clock.uptime(), 5s);
    EXPECT_EQ(clock.monotonicNow(), monotonic);
}

} // namespace
} // namespace velmora
