// The limit a quit must end by: past it the process ends, with the quit's status,
// whatever its teardown still waits for.

#include "app/shell/QuitDeadline.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(QuitDeadlineTest, ATeardownThatNeverEndsIsEndedWithTheQuitsStatus) {
    // The teardown stands still: nothing but the limit ends the process. The program has threads
    // of earlier tests by now: the child is a new run of it, not a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitDeadline::start(3, 20ms);
            for (;;) ::pause();
        },
        ::testing::ExitedWithCode(3), "The quit did not end within its limit");
}

TEST(QuitDeadlineTest, TheEndIsToldTheStatusOnceTheLimitHasPassed) {
    struct Seen {
        std::mutex mutex;
        std::condition_variable told;
        std::optional<int> status;
    };
    auto seen = std::make_shared<Seen>();
    QuitDeadline::start(7, 20ms, [seen](int status) {
        std::lock_guard lock(seen->mutex);
        seen->status = status;
        seen->told.notify_all();
    });
    std::unique_lock lock(seen->mutex);
    ASSERT_TRUE(seen->told.wait_for(lock, 60s, [&seen] { return seen->status.has_value(); }));
    EXPECT_EQ(*seen->status, 7);
}

// The quit still waits on writes that keep ending: the limit moves on from there, and the end
// comes no sooner than the moved limit.
TEST(QuitDeadlineTest, APostponedLimitEndsNoSoonerThanItsNewEnd) {
    struct Seen {
        std::mutex mutex;
        std::condition_variable told;
        std::optional<std::chrono::steady_clock::time_point> at;
    };
    auto seen = std::make_shared<Seen>();
    QuitDeadline::start(4, 1s, [seen](int) {
        std::lock_guard lock(seen->mutex);
        seen->at = std::chrono::steady_clock::now();
        seen->told.notify_all();
    });
    const auto postponed = std::chrono::steady_clock::now();
    QuitDeadline::postpone(2500ms);
    // A shorter postponement does not pull the end nearer.
    QuitDeadline::postpone(1ms);
    std::unique_lock lock(seen->mutex);
    ASSERT_TRUE(seen->told.wait_for(lock, 60s, [&seen] { return seen->at.has_value(); }));
    EXPECT_GE(*seen->at - postponed, 2500ms);
}

} // namespace
} // namespace velmora
