#include "platform/foundation/HugePageSlotPool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

std::uintptr_t address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Slots are distinct, aligned and usable; more slots than a block holds map a
// second block; every block but one spare goes back once its slots are freed.
TEST(HugePageSlotPoolTests, CarvesBlocksAndGivesEmptyOnesBack) {
    HugePageSlotPool pool(440, 8);
    const std::size_t perBlock = pool.slotsPerBlock();
    ASSERT_GT(perBlock, 4000U);
    ASSERT_LT(perBlock * 440, HugePageSlotPool::blockBytes);

    std::vector<void*> slots;
    for (std::size_t i = 0; i < perBlock + 3; ++i) {
        void* slot = pool.allocate();
        std::memset(slot, static_cast<int>(i & 0xFF), 440);
        slots.push_back(slot);
    }
    EXPECT_EQ(pool.mappedBlocks(), 2U);
    EXPECT_EQ(pool.liveSlots(), perBlock + 3);
    std::set<std::uintptr_t> blocks;
    for (void* slot : slots) {
        EXPECT_EQ(address(slot) % 8, 0U);
        blocks.insert(address(slot) & ~(HugePageSlotPool::blockBytes - 1));
    }
    EXPECT_EQ(blocks.size(), 2U);
    // No two slots overlap: sorted, each starts at least a slot past the last.
    std::vector<std::uintptr_t> sorted;
    for (void* slot : slots) sorted.push_back(address(slot));
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(sorted[i] - sorted[i - 1], 440U);
    // What was written stays as written.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        ASSERT_EQ(static_cast<unsigned char*>(slots[i])[439], static_cast<unsigned char>(i & 0xFF)) << i;
    }

    for (void* slot : slots) pool.deallocate(slot);
    EXPECT_EQ(pool.liveSlots(), 0U);
    EXPECT_EQ(pool.mappedBlocks(), 1U) << "one empty block is kept for the next slots";

    // The spare serves again, with no new block.
    void* again = pool.allocate();
    EXPECT_EQ(pool.mappedBlocks(), 1U);
    pool.deallocate(again);
}

// A freed slot is the next one handed out, and a full block freed of one
// slot takes records again before a new block is mapped.
TEST(HugePageSlotPoolTests, UsesFreedSlotsFirst) {
    HugePageSlotPool pool(100, 16);
    void* first = pool.allocate();
    void* second = pool.allocate();
    pool.deallocate(first);
    EXPECT_EQ(pool.allocate(), first);

    std::vector<void*> slots{first, second};
    while (slots.size() < pool.slotsPerBlock()) slots.push_back(pool.allocate());
    ASSERT_EQ(pool.mappedBlocks(), 1U);
    void* middle = slots[slots.size() / 2];
    pool.deallocate(middle);
    EXPECT_EQ(pool.allocate(), middle);
    EXPECT_EQ(pool.mappedBlocks(), 1U);
    for (void* slot : slots) pool.deallocate(slot);
}

// Threads taking and freeing slots at once never share a slot, and the
// counts come back to nothing.
TEST(HugePageSlotPoolTests, ServesThreadsAtOnce) {
    HugePageSlotPool pool(64, 8);
    constexpr int threadCount = 4;
    constexpr std::size_t perThread = 20000;
    std::vector<std::vector<void*>> kept(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&pool, &kept, t] {
            for (std::size_t i = 0; i < perThread; ++i) {
                auto* slot = static_cast<std::uint64_t*>(pool.allocate());
                *slot = (static_cast<std::uint64_t>(t) << 32) | i;
                if (i % 3 == 0) {
                    pool.deallocate(slot);
                } else {
                    kept[t].push_back(slot);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<void*> distinct;
    std::size_t total = 0;
    for (int t = 0; t < threadCount; ++t) {
        for (void* slot : kept[t]) {
            EXPECT_EQ(*static_cast<std::uint64_t*>(slot) >> 32, static_cast<std::uint64_t>(t));
            distinct.insert(slot);
        }
        total += kept[t].size();
    }
    EXPECT_EQ(distinct.size(), total);
    EXPECT_EQ(pool.liveSlots(), total);
    for (auto& slots : kept) {
        for (void* slot : slots) pool.deallocate(slot);
    }
    EXPECT_EQ(pool.liveSlots(), 0U);
    EXPECT_EQ(pool.mappedBlocks(), 1U);
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a record used after its slot was freed is caught, as
// it would be on the heap.
TEST(HugePageSlotPoolTests, CatchesUseOfAFreedSlot) {
    HugePageSlotPool pool(64, 8);
    auto* slot = static_cast<volatile char*>(pool.allocate());
    slot[8] = 1;
    pool.deallocate(const_cast<char*>(slot));
    EXPECT_DEATH(slot[8] = 2, "use-after-poison");
}
#endif

TEST(HugePageSlotPoolTests, RefusesSlotsThatCannotBeAligned) {
    EXPECT_THROW(HugePageSlotPool(64, 3), std::invalid_argument);
    EXPECT_THROW(HugePageSlotPool(64, 128), std::invalid_argument);
    EXPECT_THROW(HugePageSlotPool(HugePageSlotPool::blockBytes, 8), std::invalid_argument);
}

// Shared records made through the allocator are built, destroyed and their
// slots given back; arrays come from the heap.
TEST(HugePageSlotPoolTests, AllocatorServesSharedRecords) {
    struct Record {
        std::string text;
        int* destroyed;
        Record(std::string text, int* destroyed) : text(std::move(text)), destroyed(destroyed) {}
        ~Record() { ++*destroyed; }
    };
    int destroyed = 0;
    std::vector<std::shared_ptr<const Record>> records;
    for (int i = 0; i < 100; ++i) {
        records.push_back(std::allocate_shared<const Record>(HugePageSlotAllocator<Record>(),
                                                             "a record long enough to live on the heap " +
                                                                 std::to_string(i),
                                                             &destroyed));
    }
    EXPECT_EQ(records[42]->text, "a record long enough to live on the heap 42");
    records.clear();
    EXPECT_EQ(destroyed, 100);

    HugePageSlotAllocator<std::uint64_t> numbers;
    std::uint64_t* array = numbers.allocate(3);
    array[2] = 7;
    EXPECT_EQ(array[2], 7U);
    numbers.deallocate(array, 3);
}

} // namespace
} // namespace velmora::testing
