#include "platform/diagnostics/HangWatchdog.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(HangWatchdog, CountsOneHangPerStallOfTheMainExecutor) {
    ManualExecutor main;
    std::vector<std::chrono::milliseconds> reported;
    HangWatchdog watchdog(main, main.clock(), {2000ms, 500ms},
                          [&reported](std::chrono::milliseconds unanswered) { reported.push_back(unanswered); });

    // An answering main executor: each heartbeat runs before the next check.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(watchdog.check());
        main.clock().advance(500ms);
        main.runUntilIdle();
    }
    EXPECT_EQ(watchdog.hangsCounted(), 0);

    // The main executor stops answering: under the threshold nothing is counted ...
    EXPECT_FALSE(watchdog.check());
    main.clock().advance(1999ms);
    EXPECT_FALSE(watchdog.check());
    // ... at the threshold one hang, and only one however long it lasts.
    main.clock().advance(1ms);
    EXPECT_TRUE(watchdog.check());
    main.clock().advance(10s);
    EXPECT_FALSE(watchdog.check());
    EXPECT_EQ(reported, std::vector<std::chrono::milliseconds>{2000ms});
    // Only one heartbeat was ever waiting.
    EXPECT_EQ(main.pendingCount(), 1u);

    // Once it answers again, the next stall is a new hang.
    main.runUntilIdle();
    EXPECT_FALSE(watchdog.check());
    main.clock().advance(3s);
    EXPECT_TRUE(watchdog.check());
    EXPECT_EQ(watchdog.hangsCounted(), 2);
    EXPECT_EQ(reported.back(), 3000ms);
}

TEST(HangWatchdog, AHeartbeatThatRunsAfterTheWatchdogIsGoneIsHarmless) {
    ManualExecutor main;
    {
        HangWatchdog watchdog(main, main.clock(), {}, nullptr);
        watchdog.check();
    }
    EXPECT_EQ(main.runUntilIdle(), 1u);
}

TEST(HangWatchdog, ItsOwnThreadReportsABlockedMainThread) {
    SerialQueue main("hang-watchdog-test-main");
    SystemClock clock;
    std::promise<void> hang;
    std::atomic<bool> reported{false};
    HangWatchdog watchdog(main, clock, {50ms, 5ms}, [&](std::chrono::milliseconds) {
        if (!reported.exchange(true)) hang.set_value();
    });
    watchdog.start();
    std::promise<void> release;
    main.post([future = release.get_future().share()] { future.wait(); });
    EXPECT_EQ(hang.get_future().wait_for(10s), std::future_status::ready);
    release.set_value();
    watchdog.stop();
    EXPECT_GE(watchdog.hangsCounted(), 1);
}

} // namespace
} // namespace velmora
