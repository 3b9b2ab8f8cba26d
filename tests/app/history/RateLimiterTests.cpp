#include "app/history/ClipboardRateLimiter.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Reason = RateLimitResult::BlockReason;

class RateLimiterTest : public ::testing::Test {
protected:
    double now = 1000;
    ClipboardRateLimiter limiter{[this] { return Date(now); }};

    // Asks `count` times, `interval` seconds apart, and answers how many were allowed.
    int allowedOf(ClipboardRateLimiter& asked, ClipboardOperation operation, int count, double interval) {
        int allowed = 0;
        for (int i = 0; i < count; ++i) {
            now += interval;
            if (asked.allow(operation).allowed) ++allowed;
        }
        return allowed;
    }
};

// However long a person keeps at it, copying or deleting one clip after
// another is never refused.
TEST_F(RateLimiterTest, APersonsPaceIsNeverRefused) {
    struct Case {
        const char* name;
        ClipboardOperation operation;
        int count;
        double interval;
    };
    const Case cases[] = {
        {"100 copies a second apart", ClipboardOperation::copy, 100, 1.0},
        {"31 copies 1.15 s apart", ClipboardOperation::copy, 31, 1.15},
        {"ten minutes of copies half a second apart", ClipboardOperation::copy, 1200, 0.5},
        {"30 deletions with the key, a tenth of a second apart", ClipboardOperation::delete_, 30, 0.1},
        {"100 pastes from the paste stack a second apart", ClipboardOperation::paste, 100, 1.0},
        {"five minutes of slot pastes half a second apart", ClipboardOperation::paste, 600, 0.5},
        {"five minutes of deletions, a quarter of a second apart", ClipboardOperation::delete_, 1200, 0.25},
    };
    for (const Case& c : cases) {
        ClipboardRateLimiter fresh([this] { return Date(now); });
        EXPECT_EQ(allowedOf(fresh, c.operation, c.count, c.interval), c.count) << c.name;
    }

    // Copying and deleting at once, each at a person's pace, stays within the global limit too.
    for (int i = 0; i < 600; ++i) {
        now += 0.5;
        ASSERT_TRUE(limiter.allow(ClipboardOperation::copy).allowed) << "copy " << i;
        ASSERT_TRUE(limiter.allow(ClipboardOperation::delete_).allowed) << "delete " << i;
    }
}

// A program changing the clipboard, or deleting, at machine speed keeps only a burst.
TEST_F(RateLimiterTest, AFloodKeepsOnlyABurstAndAFewMoreWhileItLasts) {
    // 1,000 clipboard changes in two seconds: ten are let through.
    EXPECT_EQ(allowedOf(limiter, ClipboardOperation::copy, 1000, 0.002), 10);
    // Kept up for a minute, the back-off grows: fewer than a hundred in all.
    const int minute = allowedOf(limiter, ClipboardOperation::copy, 29000, 0.002);
    EXPECT_LT(minute, 90);
    // Kept up for ten minutes more, the longest back-off holds: about 20 a minute.
    EXPECT_LE(allowedOf(limiter, ClipboardOperation::copy, 300000, 0.002), 10 * 25);

    // A person's copy after a quiet stretch is let through again, and so is a burst.
    now += 60;
    EXPECT_EQ(allowedOf(limiter, ClipboardOperation::copy, 10, 0.001), 10);

    // A script deleting clips as fast as it can.
    ClipboardRateLimiter fresh([this] { return Date(now); });
    EXPECT_EQ(allowedOf(fresh, ClipboardOperation::delete_, 1000, 0.001), 30);
}

TEST_F(RateLimiterTest, CopyWindowAndGrowingBackoff) {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::copy).allowed);
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy), RateLimitResult::blocked(Reason::rateLimitExceeded, 2));
    now = 1001.5;
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy), RateLimitResult::blocked(Reason::backoff, 0.5));
    // At exactly the end the back-off is over, but the 10 copies are exactly 2 s old and still count;
    // the window filled again at once, so this back-off is longer.
    now = 1002;
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy), RateLimitResult::blocked(Reason::rateLimitExceeded, 3));
    now = 1005 - 1e-6;
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy).reason, Reason::backoff);
    now = 1005;
    EXPECT_TRUE(limiter.allow(ClipboardOperation::copy).allowed);
    // A quiet window later the back-off is short again.
    now = 1008;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::copy).allowed);
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy), RateLimitResult::blocked(Reason::rateLimitExceeded, 2));
}

TEST_F(RateLimiterTest, LimitsPerOperation) {
    struct Case {
        ClipboardOperation operation;
        int allowed;
        double backoff;
    };
    for (const auto& c : {Case{ClipboardOperation::copy, 10, 2}, Case{ClipboardOperation::paste, 10, 2},
                          Case{ClipboardOperation::delete_, 30, 2}, Case{ClipboardOperation::export_, 5, 300}}) {
        ClipboardRateLimiter fresh([this] { return Date(now); });
        for (int i = 0; i < c.allowed; ++i) ASSERT_TRUE(fresh.allow(c.operation).allowed);
        EXPECT_EQ(fresh.allow(c.operation), RateLimitResult::blocked(Reason::rateLimitExceeded, c.backoff))
            << operationName(c.operation);
    }
}

TEST_F(RateLimiterTest, GlobalLimitCountsEveryKindItsOwnLimiterAllowed) {
    // 10 copies, 10 pastes, 30 deletions and 5 exports take 55 global places; the 11th
    // copy is refused by the copy limiter and takes none.
    for (int i = 0; i < 11; ++i) (void)limiter.allow(ClipboardOperation::copy);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::paste).allowed);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::delete_).allowed);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::export_).allowed);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(limiter.globalLimiter().allowRequest().allowed) << i;
    EXPECT_EQ(limiter.globalLimiter().allowRequest(), RateLimitResult::blocked(Reason::rateLimitExceeded, 2));
}

// A program flooding the clipboard fills the copy limit alone: the person's own pastes
// and deletions during and right after it go through.
TEST_F(RateLimiterTest, AFloodOfCopiesLeavesThePersonsPastesAndDeletionsFree) {
    for (int i = 0; i < 2000; ++i) {
        now += 0.001;
        (void)limiter.allow(ClipboardOperation::copy);
        if (i % 200 == 0) {
            EXPECT_TRUE(limiter.allow(ClipboardOperation::paste).allowed) << "paste during the flood, " << i;
            EXPECT_TRUE(limiter.allow(ClipboardOperation::delete_).allowed) << "delete during the flood, " << i;
        }
    }
    EXPECT_EQ(allowedOf(limiter, ClipboardOperation::paste, 5, 1.0), 5);
    EXPECT_EQ(allowedOf(limiter, ClipboardOperation::delete_, 5, 1.0), 5);
}

TEST_F(RateLimiterTest, RefusedRequestsDoNotExtendTheBackoff) {
    RateLimiter single({1, 10, 2.0, 100}, [this] { return Date(now); });
    EXPECT_TRUE(single.allowRequest().allowed);
    EXPECT_EQ(single.allowRequest(), RateLimitResult::blocked(Reason::rateLimitExceeded, 10));
    for (int i = 0; i < 5; ++i) {
        now += 1;
        EXPECT_EQ(single.allowRequest().reason, Reason::backoff);
    }
    now = 1010 - 1e-6;
    EXPECT_EQ(single.allowRequest().reason, Reason::backoff);
    now = 1010.5;
    EXPECT_TRUE(single.allowRequest().allowed);
    // Full again within a window of the end: twice as long, and never beyond the longest.
    EXPECT_EQ(single.allowRequest(), RateLimitResult::blocked(Reason::rateLimitExceeded, 20));
    now = 1030.5;
    EXPECT_TRUE(single.allowRequest().allowed);
    EXPECT_EQ(single.allowRequest(), RateLimitResult::blocked(Reason::rateLimitExceeded, 40));
    now = 1070.5;
    EXPECT_TRUE(single.allowRequest().allowed);
    EXPECT_EQ(single.allowRequest(), RateLimitResult::blocked(Reason::rateLimitExceeded, 80));
    now = 1150.5;
    EXPECT_TRUE(single.allowRequest().allowed);
    EXPECT_EQ(single.allowRequest(), RateLimitResult::blocked(Reason::rateLimitExceeded, 100));
}

} // namespace
} // namespace velmora
