#include "app/history/ClipboardRateLimiter.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Reason = RateLimitResult::BlockReason;

class RateLimiterTest : public ::testing::Test {
protected:
    double now = 1000;
    ClipboardRateLimiter limiter{[this] { return Date(now); }};
};

TEST_F(RateLimiterTest, CopyWindowAndBackoff) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::copy).allowed);
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy), RateLimitResult::blocked(Reason::rateLimitExceeded, 60));
    now = 1030.5;
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy), RateLimitResult::blocked(Reason::backoff, 29.5));
    // At exactly the end the back-off is over, but the 20 copies are exactly 60 s old and still count.
    now = 1060;
    EXPECT_EQ(limiter.allow(ClipboardOperation::copy), RateLimitResult::blocked(Reason::rateLimitExceeded, 60));
    now = 1120.001;
    EXPECT_TRUE(limiter.allow(ClipboardOperation::copy).allowed);
}

TEST_F(RateLimiterTest, LimitsPerOperation) {
    struct Case {
        ClipboardOperation operation;
        int allowed;
        double backoff;
    };
    for (const auto& c : {Case{ClipboardOperation::paste, 30, 60}, Case{ClipboardOperation::delete_, 10, 60},
                          Case{ClipboardOperation::export_, 5, 300}}) {
        ClipboardRateLimiter fresh([this] { return Date(now); });
        for (int i = 0; i < c.allowed; ++i) ASSERT_TRUE(fresh.allow(c.operation).allowed);
        EXPECT_EQ(fresh.allow(c.operation), RateLimitResult::blocked(Reason::rateLimitExceeded, c.backoff))
            << operationName(c.operation);
    }
}

TEST_F(RateLimiterTest, GlobalLimitCountsEveryKindAndRefusedRequests) {
    // 21 copies: the 21st is refused by the copy limiter but fills a global place.
    for (int i = 0; i < 21; ++i) (void)limiter.allow(ClipboardOperation::copy);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::paste).allowed);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(limiter.allow(ClipboardOperation::delete_).allowed);
    // The 61st operation within the window: refused by the global limiter though deletes have room.
    EXPECT_EQ(limiter.allow(ClipboardOperation::delete_), RateLimitResult::blocked(Reason::rateLimitExceeded, 60));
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
}

} // namespace
} // namespace velmora
