/*
 * Checks that DeferredOnce runs its build function a single time and hands the kept result to
 * later and concurrent callers.
 */
#include "platform/runtime/DeferredOnce.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(DeferredOnce, AnEmptyValueIsKeptAndNeverBuiltAgain) {
    int builds = 0;
    // An empty optional is a finished result here. A cell that took it for "not built yet" would
    // build three times.
    DeferredOnce<std::optional<int>> cell([&builds] {
        ++builds;
        return std::optional<int>{};
    });
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(cell.value().has_value());
    EXPECT_EQ(builds, 1);
}

TEST(DeferredOnce, ConcurrentCallersShareOneBuild) {
    std::atomic<int> builds{0};
    DeferredOnce<std::shared_ptr<int>> cell([&builds] {
        builds.fetch_add(1);
        // Gives the other threads a chance to ask while the build is still under way.
        std::this_thread::yield();
        return std::make_shared<int>(7);
    });
    std::vector<const int*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own slot of a vector that is not resized, and the slots are read
        // after the joins, so no lock is needed.
        threads.emplace_back([&cell, &seen, i] { seen[i] = cell.value().get(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(builds.load(), 1);
    for (const int* pointer : seen) {
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer, seen.front());
        EXPECT_EQ(*pointer, 7);
    }
}

} // namespace
} // namespace velmora
