// The allocator as the application sets it up at its start: a burst of work over many
// threads leaves at most a few arenas behind, and a large block freed does not make the
// allocator keep the next large ones in its heap. A program of its own: the settings hold
// only for arenas made after them, so no other test may have started threads before.

#include "platform/foundation/FreedMemory.hpp"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// A sanitizer's allocator stands in for glibc's, which the settings are for.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The arenas the allocator has made so far, the main one included, as malloc_info lists them.
int allocatorArenaCount() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = ::open_memstream(&text, &size);
    if (stream == nullptr) return -1;
    ::malloc_info(0, stream);
    std::fclose(stream);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1)) {
        ++count;
    }
    return count;
}

class KeptFreedMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { keepLittleFreedMemory(); }
};

TEST_F(KeptFreedMemory, ABurstOverManyThreadsLeavesAtMostAFewArenas) {
    constexpr int threads = 16;
    std::barrier allAllocating(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&allAllocating] {
            // Every thread allocates while the others do: each would be handed an arena of its own.
            allAllocating.arrive_and_wait();
            std::vector<std::unique_ptr<char[]>> blocks;
            for (int i = 0; i < 2000; ++i) {
                blocks.push_back(std::make_unique<char[]>(64 + i % 512));
                blocks.back()[0] = static_cast<char>(i);
            }
            allAllocating.arrive_and_wait();
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_LE(allocatorArenaCount(), mostAllocatorArenas);
}

TEST_F(KeptFreedMemory, ALargeBlockFreedLeavesTheNextLargeOnesMappedOnTheirOwn) {
    // Freed, a mapped block of 8 MiB would raise glibc's own threshold past the next blocks' size.
    auto large = std::make_unique<char[]>(8 * 1024 * 1024);
    large[0] = 1;
    large.reset();
    const auto mappedBefore = ::mallinfo2().hblks;
    std::vector<std::unique_ptr<char[]>> next;
    for (int i = 0; i < 4; ++i) {
        next.push_back(std::make_unique<char[]>(1024 * 1024));
        next.back()[0] = static_cast<char>(i);
    }
    EXPECT_EQ(::mallinfo2().hblks, mappedBefore + 4) << "blocks of 1 MiB were kept in the heap";
}
#endif

} // namespace
} // namespace velmora
