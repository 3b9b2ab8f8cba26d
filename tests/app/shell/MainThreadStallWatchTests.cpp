#include "app/desktop/hotkeys/MainThreadStallWatch.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = MainThreadStallWatch::Clock;

// Each row: the watch's turns, as the time since the last beat; whether each turn acts.
TEST(MainThreadStallWatchTests, ActsOnceAStallAndAgainOnlyAfterABeat) {
    struct Case {
        const char* name;
        std::vector<Clock::duration> sinceBeat;
        std::vector<bool> acts;
    };
    const std::vector<Case> cases{
        {"beats in time", {0ms, 999ms, 500ms, 1999ms}, {false, false, false, false}},
        {"a stall acts at the limit", {1s, 2s, 3s}, {false, true, false}},
        {"a stall acts once however long it lasts", {2s, 5s, 60s}, {true, false, false}},
        {"a beat after a stall arms it again", {2s, 100ms, 2500ms, 3s}, {true, false, true, false}},
    };
    const auto origin = Clock::time_point{} + 1h;
    for (const auto& row : cases) {
        MainThreadStallWatch::Rule rule(2s);
        std::vector<bool> acted;
        for (const auto since : row.sinceBeat) acted.push_back(rule.turn(origin + since, origin));
        EXPECT_EQ(acted, row.acts) << row.name;
    }
}

// A main thread that never runs its beats is told as stalled; one that runs them again is
// watched afresh and told again at its next stall.
TEST(MainThreadStallWatchTests, AThreadThatRunsNoBeatIsToldAsStalled) {
    std::mutex mutex;
    std::vector<std::function<void()>> queued;
    std::atomic<int> stalls{0};
    MainThreadStallWatch watch(
        [&](std::function<void()> beat) {
            std::lock_guard lock(mutex);
            queued.push_back(std::move(beat));
        },
        [&] { ++stalls; }, 2ms, 40ms);
    ASSERT_TRUE(testing::pollUntil([&] { return stalls.load() == 1; }, 5000ms));
    {
        std::lock_guard lock(mutex);
        // One beat waits at a time: a stalled loop does not pile them up.
        EXPECT_EQ(queued.size(), 1u);
    }
    // The main thread turns again: its beat lands, and the watch asks for the next one.
    const auto runQueued = [&] {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(queued);
        }
        for (auto& beat : now) beat();
    };
    runQueued();
    ASSERT_TRUE(testing::pollUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !queued.empty();
        },
        5000ms));
    ASSERT_TRUE(testing::pollUntil([&] { return stalls.load() == 2; }, 5000ms));
}

} // namespace
} // namespace velmora
