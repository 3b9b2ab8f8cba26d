/*
 * Checks that secureZero stays within the given destination size and logs a fault on bad
 * arguments, and that the SecureData and SecureString holders give up their content for good once
 * cleared. Failures of the zeroing are seen through LogCapture, since the calls report nothing
 * else here.
 */
#include "CryptoTestSupport.hpp"

#include "app/crypto/SecureMemoryManager.hpp"

#include <thread>

namespace velmora::testing {
namespace {

TEST(SecureMemoryManagerTest, ZeroesWithinTheDestinationAndReportsAnOversizedCount) {
    LogCapture log;
    Bytes buffer(8, 0xEE);
    SecureMemoryManager::secureZero(buffer.data(), 4, 4);
    EXPECT_EQ(buffer, (Bytes{0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_TRUE(log.lines().empty());

    buffer.assign(8, 0xEE);
    // The count of 100 exceeds the destination size of 6: the six bytes are still zeroed, the last
    // two stay 0xEE, and the mismatch is logged as a fault.
    SecureMemoryManager::secureZero(buffer.data(), 6, 100);
    EXPECT_EQ(buffer, (Bytes{0, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(log.count(LogLevel::fault, "memset_s failed rc=22 destSize=6 count=100 (CLIP-540)"), 1);

    // A null destination is logged too; the count of two includes the fault from the oversized
    // call.
    SecureMemoryManager::secureZero(nullptr, 4, 4);
    EXPECT_EQ(log.count(LogLevel::fault, "memset_s failed"), 2);
}

TEST(SecureMemoryManagerTest, HoldersClearOnceAndEndEmpty) {
    SecureMemoryManager::SecureData data(Bytes{1, 2, 3});
    EXPECT_EQ(data.data(), (Bytes{1, 2, 3}));
    data.clear();
    EXPECT_TRUE(data.isCleared());
    // A cleared holder gives no value at all, which differs from a value of zero length.
    EXPECT_FALSE(data.data().has_value());
    data.clear();
    EXPECT_TRUE(data.isCleared());

    SecureMemoryManager::SecureData empty(Bytes{});
    LogCapture log;
    // With no bytes to zero, clearing must not log the fault that a bad destination would cause.
    empty.clear();
    EXPECT_FALSE(empty.data().has_value());
    EXPECT_TRUE(log.lines().empty());

    SecureMemoryManager::SecureString text("hunter2");
    EXPECT_EQ(text.text(), "hunter2");
    text.clear();
    text.clear();
    EXPECT_TRUE(text.isCleared());
    EXPECT_FALSE(text.text().has_value());
}

TEST(SecureMemoryManagerTest, ConcurrentClearsLeaveOneClearedHolder) {
    SecureMemoryManager::SecureData data(Bytes(4096, 0x42));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { data.clear(); });
    // Joined before the checks, so the state read below is the one left after all four clears.
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(data.isCleared());
    EXPECT_FALSE(data.data().has_value());
}

} // namespace
} // namespace velmora::testing
