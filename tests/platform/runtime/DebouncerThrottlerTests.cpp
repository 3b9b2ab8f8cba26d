/*
 * Drives a Debouncer and a Throttler on a ManualExecutor, whose clock moves when a test advances
 * it, so run times can be compared exactly and without real waiting. The debouncer runs the last
 * call of a burst after a quiet delay. The throttler runs a first call promptly and then at most
 * one per interval. Both must drop waiting calls on cancel or destruction.
 */
#include "platform/runtime/Debouncer.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/Throttler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

TEST(DebouncerTests, RunsTheLastCallOnceCallsStopForTheDelay) {
    ManualExecutor main;
    const auto start = main.now();
    Debouncer debouncer(main, 300ms);
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> searches;
    auto typed = [&](std::string query) {
        // The query is copied into the call because the call runs long after typed() has returned.
        debouncer.call([&, query] { searches.emplace_back(query, main.now() - start); });
    };

    typed("c");
    main.advance(100ms);
    typed("cl");
    main.advance(200ms);
    typed("cli"); // each keystroke restarts the delay
    EXPECT_TRUE(debouncer.isPending());
    // The keystrokes come at 0, 100 and 300 ms. The last one sets the deadline to 600, so at 599
    // nothing may have run yet.
    main.advance(299ms);
    EXPECT_TRUE(searches.empty());
    main.advance(1ms);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].first, "cli");
    EXPECT_EQ(searches[0].second, 600ms);
    EXPECT_FALSE(debouncer.isPending());

    typed("clip"); // a new burst after the quiet period runs again
    main.advance(300ms);
    EXPECT_EQ(searches.size(), 2u);
}

TEST(DebouncerTests, CancelAndDestructionDropThePendingCall) {
    ManualExecutor main;
    int runs = 0;
    Debouncer debouncer(main, 300ms);
    debouncer.call([&] { ++runs; });
    debouncer.cancel();
    EXPECT_FALSE(debouncer.isPending());
    {
        Debouncer shortLived(main, 300ms);
        shortLived.call([&] { ++runs; });
    }
    main.advance(1s);
    EXPECT_EQ(runs, 0);
}

TEST(ThrottlerTests, LeadingCallThenAtMostOneTrailingCallPerInterval) {
    ManualExecutor main;
    const auto start = main.now();
    Throttler throttler(main, 100ms);
    std::vector<std::pair<int, std::chrono::nanoseconds>> runs;
    auto call = [&](int n) { throttler.call([&, n] { runs.emplace_back(n, main.now() - start); }); };

    call(1); // leading: runs at once
    // The leading call is posted to the executor, not run inside call(), so the executor has to be
    // run for it to happen at time 0.
    main.runUntilIdle();
    call(2);
    main.advance(30ms);
    call(3); // replaces 2 as the trailing call
    main.advance(70ms); // the interval ends: 3 runs and opens the next interval
    call(4);
    main.advance(50ms);
    call(5);
    main.advance(50ms); // 5 runs at 200ms
    main.advance(100ms); // no trailing call: the interval closes
    call(6);            // leading again
    main.runUntilIdle();

    const std::vector<std::pair<int, std::chrono::nanoseconds>> expected{
        {1, 0ms}, {3, 100ms}, {5, 200ms}, {6, 300ms}};
    EXPECT_EQ(runs, expected);
}

TEST(ThrottlerTests, CancelDropsTheTrailingCallButKeepsTheInterval) {
    ManualExecutor main;
    std::vector<int> runs;
    Throttler throttler(main, 100ms);
    throttler.call([&] { runs.push_back(1); });
    throttler.call([&] { runs.push_back(2); });
    // Drops call 2 but not call 1, which is posted and runs during the next advance.
    throttler.cancel();
    main.advance(50ms);
    throttler.call([&] { runs.push_back(3); }); // still inside the interval: trailing
    // Reaches 100 ms, the end of the interval that call 1 opened, where call 3 runs.
    main.advance(50ms);
    EXPECT_EQ(runs, (std::vector<int>{1, 3}));
}

TEST(ThrottlerTests, DestructionDropsCallsNotYetRun) {
    ManualExecutor main;
    int runs = 0;
    {
        Throttler throttler(main, 100ms);
        throttler.call([&] { ++runs; }); // posted, not yet run
        // The second call waits as the trailing one, so destruction has to drop both a posted call
        // and a waiting one.
        throttler.call([&] { ++runs; });
    }
    main.advance(1s);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace velmora
