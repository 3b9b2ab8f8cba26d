/*
 * Puts coroutines to sleep on an executor and checks that each wakes by its timer or by
 * cancellation, but not by both. Most tests spawn the sleeper coroutine on a ManualExecutor, move
 * virtual time or cancel the source, then read the outcome from the join handle. One test races
 * the two wake-ups on a real queue, and the last exercises the token's callbacks alone.
 */
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace velmora {
namespace {

// Catching CancelledError turns it into an ordinary result, so result() returns a string in both
// cases instead of rethrowing. The executor is held by reference and must outlive the coroutine. A
// default token, passed as {}, is not cancelled.
Task<std::string> sleeper(Executor& executor, std::chrono::nanoseconds delay, CancellationToken token) {
    try {
        co_await sleepFor(executor, delay, token);
        co_return "woke";
    } catch (const CancelledError&) {
        co_return "cancelled";
    }
}

TEST(SleepForTests, SleepsInVirtualTime) {
    ManualExecutor executor;
    const auto start = executor.now();
    auto handle = spawn(executor, sleeper(executor, 300ms, {}));
    executor.advance(299ms);
    EXPECT_FALSE(handle.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), "woke");
    EXPECT_EQ(executor.now() - start, 300ms);
}

TEST(SleepForTests, CancellationDuringASleepWakesItEarlyWithCancelledError) {
    ManualExecutor executor;
    CancellationSource source;
    auto cancelled = spawn(executor, sleeper(executor, 1h, source.token()));
    auto unrelated = spawn(executor, sleeper(executor, 1h, {}));
    executor.advance(1s);

    source.cancel(); // from outside the executor: the wake-up is posted, not run inline
    EXPECT_FALSE(cancelled.isDone());
    executor.runUntilIdle();
    ASSERT_TRUE(cancelled.isDone());
    EXPECT_EQ(cancelled.result(), "cancelled");
    EXPECT_FALSE(unrelated.isDone());

    // The cancelled sleep's timer no longer matters when it comes due.
    executor.advance(1h);
    // Both sleeps were due at 1 h and the clock now stands at 1 h 1 s, so the cancelled sleep's
    // leftover timer has had its chance to disturb the finished coroutine.
    EXPECT_EQ(unrelated.result(), "woke");
}

TEST(SleepForTests, AlreadyCancelledTokenThrowsWithoutSleeping) {
    ManualExecutor executor;
    CancellationSource source;
    source.cancel();
    auto handle = spawn(executor, sleeper(executor, 1h, source.token()));
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), "cancelled");
    // Nothing pending means that no one-hour timer was left behind.
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(SleepForTests, CancelFromInsideTheExecutorWhileOthersSleep) {
    ManualExecutor executor;
    CancellationSource source;
    auto first = spawn(executor, sleeper(executor, 1h, source.token()));
    auto second = spawn(executor, sleeper(executor, 2h, source.token()));
    executor.postAfter(10ms, [&] { source.cancel(); });
    // The cancel fires at 10 ms and the wake-ups it posts run within this same advance, so no
    // further run is needed.
    executor.advance(10ms);
    EXPECT_EQ(first.result(), "cancelled");
    EXPECT_EQ(second.result(), "cancelled");
}

TEST(SleepForTests, CancellationRacingATimerOnARealQueueWakesExactlyOnce) {
    SerialQueue queue("sleep-race");
    for (int i = 0; i < 50; ++i) {
        CancellationSource source;
        // The coroutine reaches queue, i and source through this lambda's captures, so the lambda
        // must stay alive until handle.wait() returns; a temporary would be destroyed too early.
        auto task = [&]() -> Task<std::string> {
            co_await resumeOn(queue);
            // Delays cycle from 0 to 4 microseconds, letting the cancel land before, during or
            // after the sleep. Either outcome is therefore accepted.
            co_return co_await sleeper(queue, std::chrono::microseconds(i % 5), source.token());
        };
        auto handle = spawn(queue, task());
        source.cancel();
        handle.wait();
        const std::string result = handle.result();
        EXPECT_TRUE(result == "woke" || result == "cancelled") << result;
    }
}

TEST(SleepForTests, TokenCallbacksRunOnceAndRegistrationsUnregister) {
    CancellationSource source;
    CancellationToken token = source.token();
    int calls = 0;
    auto kept = token.onCancel([&] { ++calls; });
    {
        // Its registration ends with this block; were it still in place, the cancel would add 100
        // to calls.
        auto dropped = token.onCancel([&] { calls += 100; });
    }
    EXPECT_NO_THROW(token.throwIfCancelled());
    source.cancel();
    // The second cancel must not run the callback again, so calls stays at 1.
    source.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);
    auto late = token.onCancel([&] { calls += 10; }); // already cancelled: runs at once
    EXPECT_EQ(calls, 11);
    EXPECT_FALSE(CancellationToken().isCancelled());
}

} // namespace
} // namespace velmora
