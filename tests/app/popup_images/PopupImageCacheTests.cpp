/*
 * Checks how the trimmer prices an image for a cache and when it empties the caches registered
 * with it. The price comes from pixel counts, with the point size as the fallback, and is at least
 * 1 in these cases. Hiding the popup starts a delay on a manual clock; showing it again, hiding it
 * again or destroying the trimmer drops the purge that was waiting. Time moves only through
 * `advance`, so the last second of a delay can be tested exactly.
 */
#include "app/popup/list/PopupImageCaches.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Pixels = PopupImageCacheTrimmer::PixelDimensions;

TEST(PopupImageCostTests, PricesTheLargestRepresentationElseThePointArea) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::vector<Pixels> representations;
        double pointWidth;
        double pointHeight;
        std::int64_t cost;
    };
    // Pixels cost four bytes each: 400 x 300 x 4 = 480'000. Without usable pixels the point area
    // counts sixteen times: 100 x 50 x 16 = 80'000. The area is truncated before it is multiplied,
    // so 10.5 x 10.5 = 110.25 gives 110 x 16 = 1'760. In the second saturating case 2^31 x 2^31 =
    // 2^62 still fits the type, and only the factor of four overflows it.
    const std::vector<Case> cases = {
        {"a vector image of 100 x 50 points", {}, 100, 50, 80'000},
        {"a representation without pixels counts as none", {{0, 0}}, 100, 50, 80'000},
        {"a bitmap of 400 x 300 pixels, whatever its points", {{400, 300}}, 10, 10, 480'000},
        {"the largest of several representations", {{100, 100}, {400, 300}, {200, 150}}, 100, 75, 480'000},
        {"zero area", {}, 0, 0, 1},
        {"zero pixels and zero points", {{0, 300}}, 0, 40, 1},
        {"a fractional point area is truncated", {}, 10.5, 10.5, 110 * 16},
        {"an area under one point", {}, 0.5, 0.5, 1},
        {"negative points count as none", {}, -20, 30, 1},
        {"points that are not numbers count as none", {}, std::nan(""), 30, 1},
        {"a pixel count past the type saturates", {{std::int64_t(1) << 40, std::int64_t(1) << 40}}, 1, 1, most},
        {"four bytes a pixel past the type saturates", {{std::int64_t(1) << 31, std::int64_t(1) << 31}}, 1, 1, most},
        {"a point area past the type saturates", {}, 1e12, 1e12, most},
        {"an infinite point area saturates", {}, std::numeric_limits<double>::infinity(), 2, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupImageCacheTrimmer::cost(c.representations, c.pointWidth, c.pointHeight), c.cost);
    }
}

// Two caches the trimmer empties, as strings of what each holds.
class PopupImageTrimmerTest : public ::testing::Test {
protected:
    PopupImageTrimmerTest() {
        trimmer.addCache([this] { emptied.push_back("thumbnails"); });
        trimmer.addCache([this] { emptied.push_back("hover"); });
    }

    ManualExecutor main;
    // Declared after `main`, so it is destroyed first and can still withdraw a pending purge from
    // the executor.
    PopupImageCacheTrimmer trimmer{main};
    std::vector<std::string> emptied;
};

TEST_F(PopupImageTrimmerTest, APopupHiddenForTheDelayHasEveryCacheEmptiedInRegistrationOrder) {
    trimmer.popupDidHide(60s);
    main.advance(59s);
    EXPECT_TRUE(emptied.empty());
    EXPECT_TRUE(trimmer.hasPendingTrim());
    main.advance(1s);
    EXPECT_EQ(emptied, (std::vector<std::string>{"thumbnails", "hover"}));
    EXPECT_FALSE(trimmer.hasPendingTrim());
    // The purge is a single shot: ten more minutes without another hide add no entries.
    main.advance(10min);
    EXPECT_EQ(emptied.size(), 2u);
}

TEST_F(PopupImageTrimmerTest, ShowingThePopupWithinTheDelayKeepsTheCaches) {
    trimmer.popupDidHide(60s);
    main.advance(40s);
    trimmer.cancelPendingTrim();
    EXPECT_FALSE(trimmer.hasPendingTrim());
    main.advance(5min);
    EXPECT_TRUE(emptied.empty());
}

TEST_F(PopupImageTrimmerTest, TwoHidesThirtySecondsApartPurgeOnceSixtySecondsAfterTheSecond) {
    trimmer.popupDidHide(60s);
    main.advance(30s);
    // The second hide restarts the delay at 30 s, so the purge falls at 90 s and not at 60 s.
    trimmer.popupDidHide(60s);
    main.advance(59s); // 89 s after the first hide
    EXPECT_TRUE(emptied.empty());
    main.advance(1s);
    EXPECT_EQ(emptied, (std::vector<std::string>{"thumbnails", "hover"}));
    main.advance(5min);
    EXPECT_EQ(emptied.size(), 2u);
}

TEST_F(PopupImageTrimmerTest, AShowBetweenTwoHidesLeavesOnlyTheLastHidesPurge) {
    trimmer.popupDidHide(60s);
    main.advance(20s);
    trimmer.cancelPendingTrim();
    main.advance(20s);
    trimmer.popupDidHide(60s);
    main.advance(59s);
    EXPECT_TRUE(emptied.empty());
    main.advance(1s);
    EXPECT_EQ(emptied.size(), 2u);
}

TEST(PopupImageTrimmerLifetimeTests, ATrimmerThatGoesAwayLeavesNoPurgeBehind) {
    ManualExecutor main;
    int purges = 0;
    {
        PopupImageCacheTrimmer trimmer(main);
        trimmer.addCache([&purges] { ++purges; });
        trimmer.popupDidHide(60s);
    }
    // The destructor has to take the scheduled work off the executor, not merely make it harmless,
    // so the count is checked before the clock moves.
    EXPECT_EQ(main.pendingCount(), 0u);
    main.advance(2min);
    EXPECT_EQ(purges, 0);
}

} // namespace
} // namespace velmora::testing
