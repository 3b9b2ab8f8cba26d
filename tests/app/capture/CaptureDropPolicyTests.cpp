#include "app/capture/CaptureDropPolicy.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

const Date now(800'000'000);

std::vector<CaptureDropPolicy::Attempt> drops(int count, double ageStep = 1) {
    std::vector<CaptureDropPolicy::Attempt> attempts;
    for (int i = count; i > 0; --i) attempts.push_back({now.addingTimeInterval(-i * ageStep), true});
    return attempts;
}

TEST(CaptureDropPolicyTest, ReportsOnlyAnUnbrokenRecentRunOfAtLeastTen) {
    EXPECT_EQ(CaptureDropPolicy::silentDropRun(drops(9), now), std::nullopt);
    EXPECT_EQ(CaptureDropPolicy::silentDropRun(drops(10), now), 10u);

    auto withOld = drops(19);
    withOld.insert(withOld.begin(), {now.addingTimeInterval(-301), true});
    EXPECT_EQ(CaptureDropPolicy::silentDropRun(withOld, now), 19u) << "older than 300 s is ignored";

    auto withKept = drops(12);
    withKept.push_back({now.addingTimeInterval(-0.5), false});
    EXPECT_EQ(CaptureDropPolicy::silentDropRun(withKept, now), std::nullopt) << "one kept copy ends the run";

    auto withFuture = drops(10);
    withFuture.push_back({now.addingTimeInterval(5), false});
    EXPECT_EQ(CaptureDropPolicy::silentDropRun(withFuture, now), 10u) << "an attempt from the future is left out";
}

TEST(CaptureDropPolicyTest, KeepsTheLastSixtyFourAttempts) {
    std::vector<CaptureDropPolicy::Attempt> attempts;
    for (int i = 0; i < 70; ++i) attempts = CaptureDropPolicy::appending({now.addingTimeInterval(i - 70), true}, attempts);
    ASSERT_EQ(attempts.size(), 64u);
    EXPECT_EQ(attempts.front().at, now.addingTimeInterval(-64));
    EXPECT_EQ(CaptureDropPolicy::silentDropRun(attempts, now), 64u);
}

} // namespace
} // namespace velmora
