#include "platform/foundation/HugePageSlotPool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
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

// Giving back the unused pages keeps every live slot as written and the freed
// slots in line to be used again; slots carved later from a block's given-back
// end, and from a spare that was given back whole, are usable and distinct.
TEST(HugePageSlotPoolTests, GivesUnusedPagesBackAndKeepsServing) {
    HugePageSlotPool pool(232, 8);
    const std::size_t perBlock = pool.slotsPerBlock();
    std::vector<unsigned char*> slots;
    const auto take = [&pool, &slots] {
        auto* slot = static_cast<unsigned char*>(pool.allocate());
        std::memset(slot, static_cast<int>(slots.size() % 251), 232);
        slots.push_back(slot);
    };
    const auto expectAsWritten = [&slots] {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] == nullptr) continue;
            ASSERT_EQ(slots[i][0], static_cast<unsigned char>(i % 251)) << i;
            ASSERT_EQ(slots[i][231], static_cast<unsigned char>(i % 251)) << i;
        }
    };
    for (std::size_t i = 0; i < perBlock + 100; ++i) take();
    ASSERT_EQ(pool.mappedBlocks(), 2U);
    // Two slots of the second block freed: they are the next ones handed out.
    unsigned char* freedA = slots[perBlock + 10];
    unsigned char* freedB = slots[perBlock + 50];
    pool.deallocate(freedA);
    pool.deallocate(freedB);
    slots[perBlock + 10] = nullptr;
    slots[perBlock + 50] = nullptr;

    pool.releaseUnusedPages();
    expectAsWritten();
    std::set<void*> reused{pool.allocate(), pool.allocate()};
    EXPECT_EQ(reused, (std::set<void*>{freedA, freedB}));
    for (void* slot : reused) pool.deallocate(slot);
    // On into the given-back end of the second block, and past it into a third.
    while (slots.size() < 2 * perBlock + 20) take();
    EXPECT_EQ(pool.mappedBlocks(), 3U);
    expectAsWritten();
    std::set<unsigned char*> distinct(slots.begin(), slots.end());
    distinct.erase(nullptr);
    EXPECT_EQ(distinct.size(), slots.size() - 2);
    EXPECT_EQ(pool.liveSlots(), slots.size() - 2);

    for (unsigned char* slot : slots) pool.deallocate(slot);
    slots.clear();
    ASSERT_EQ(pool.mappedBlocks(), 1U);
    // The spare, given back whole, is carved again from its start: a whole
    // block of slots fits in it, with no new block mapped.
    pool.releaseUnusedPages();
    for (std::size_t i = 0; i < perBlock; ++i) take();
    EXPECT_EQ(pool.mappedBlocks(), 1U);
    expectAsWritten();
    EXPECT_EQ(std::set<unsigned char*>(slots.begin(), slots.end()).size(), perBlock);
    for (unsigned char* slot : slots) pool.deallocate(slot);
    EXPECT_EQ(pool.liveSlots(), 0U);
}

// The shared pools give back their unused pages together; records held in
// them stay as they were and new ones are made as before.
TEST(HugePageSlotPoolTests, SharedPoolsGiveUnusedPagesBack) {
    struct Record {
        std::uint64_t values[20];
    };
    std::vector<PooledShared<Record>> records;
    const auto make = [&records] {
        Record record{};
        for (auto& value : record.values) value = records.size() * 31 + 7;
        records.push_back(PooledShared<Record>::make(record));
    };
    for (int i = 0; i < 300; ++i) make();
    HugePageSlotPool::releaseUnusedPagesOfSharedPools();
    for (int i = 0; i < 300; ++i) make();
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const auto value : records[i]->values) ASSERT_EQ(value, i * 31 + 7) << i;
    }
}

// A counted pool's slots and its table of counts never overlap: every slot
// and every count of two full blocks, written all at once, reads back as
// written, and the slots stay aligned.
TEST(HugePageSlotPoolTests, CountedSlotsAndTheirCountsLieApart) {
    struct Case {
        std::size_t bytes;
        std::size_t alignment;
    };
    for (const Case c : {Case{160, 8}, Case{8, 8}, Case{100, 16}, Case{4000, 64}}) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes aligned to " + std::to_string(c.alignment));
        HugePageSlotPool pool(c.bytes, c.alignment, true);
        const auto& layout = pool.layout();
        ASSERT_EQ(layout.slotBytes % c.alignment, 0U);
        // No more than the count's four bytes a slot go to the table.
        EXPECT_GE(pool.slotsPerBlock(),
                  (HugePageSlotPool::blockBytes - 128) / (layout.slotBytes + sizeof(std::uint32_t)));
        std::vector<unsigned char*> slots;
        for (std::size_t i = 0; i < 2 * pool.slotsPerBlock(); ++i) {
            auto* slot = static_cast<unsigned char*>(pool.allocate());
            ASSERT_EQ(address(slot) % c.alignment, 0U);
            std::memset(slot, static_cast<int>(i % 251), layout.slotBytes);
            HugePageSlotPool::countOf(slot, layout).store(static_cast<std::uint32_t>(i) | 0x80000000U);
            slots.push_back(slot);
        }
        EXPECT_EQ(pool.mappedBlocks(), 2U);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            ASSERT_EQ(HugePageSlotPool::countOf(slots[i], layout).load(), static_cast<std::uint32_t>(i) | 0x80000000U)
                << i;
            ASSERT_EQ(slots[i][0], static_cast<unsigned char>(i % 251)) << i;
            ASSERT_EQ(slots[i][layout.slotBytes - 1], static_cast<unsigned char>(i % 251)) << i;
        }
        for (unsigned char* slot : slots) pool.deallocate(slot);
    }
}

// A pooled record lives exactly as long as its last holder, whichever kind
// that is: holders copied, moved and dropped, and a std::shared_ptr made from
// one that outlives them all; its slot then serves the next record.
TEST(HugePageSlotPoolTests, PooledRecordsLiveAsLongAsTheirLastHolder) {
    struct Record {
        std::string text;
        int* destroyed;
        Record(std::string text, int* destroyed) : text(std::move(text)), destroyed(destroyed) {}
        ~Record() { ++*destroyed; }
    };
    int destroyed = 0;
    using Held = PooledShared<Record>;
    Held first = Held::make("a record long enough to keep its text on the heap", &destroyed);
    const Record* const place = first.get();
    EXPECT_EQ(first.use_count(), 1);
    Held copy = first;
    Held moved = std::move(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(first.use_count(), 0);
    EXPECT_EQ(copy.use_count(), 2);
    std::shared_ptr<const Record> shared = moved.toShared();
    EXPECT_EQ(shared.get(), place);
    EXPECT_EQ(copy.use_count(), 3);
    copy.reset();
    moved = nullptr;
    EXPECT_EQ(destroyed, 0) << "the shared_ptr still holds the record";
    EXPECT_EQ(shared->text, "a record long enough to keep its text on the heap");
    shared.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Held().toShared(), nullptr);

    // The freed slot is the next one handed out.
    Held next = Held::make("the next record", &destroyed);
    EXPECT_EQ(next.get(), place);
    EXPECT_EQ(next.use_count(), 1);
    next.reset();
    EXPECT_EQ(destroyed, 2);

    // A record whose constructor throws gives its slot back.
    struct Refused {
        explicit Refused(int) { throw std::runtime_error("refused"); }
    };
    const auto& refusedPool = HugePageSlotPool::shared<sizeof(Refused), alignof(Refused), true>();
    const std::size_t liveBefore = refusedPool.liveSlots();
    EXPECT_THROW(PooledShared<Refused>::make(1), std::runtime_error);
    EXPECT_EQ(refusedPool.liveSlots(), liveBefore);
}

// Holders of the same records copied and dropped on several threads at once
// (lists shared as snapshots are read and dropped on other threads): each
// record is destroyed once, after its last holder, and every slot comes back.
TEST(HugePageSlotPoolTests, PooledRecordsAreHeldAndDroppedOnThreadsAtOnce) {
    struct Record {
        std::uint64_t value;
        std::atomic<int>* destroyed;
        Record(std::uint64_t value, std::atomic<int>* destroyed) : value(value), destroyed(destroyed) {}
        ~Record() { destroyed->fetch_add(1); }
    };
    using Held = PooledShared<Record>;
    const auto& pool = HugePageSlotPool::shared<sizeof(Record), alignof(Record), true>();
    const std::size_t liveBefore = pool.liveSlots();
    std::atomic<int> destroyed{0};
    constexpr int recordCount = 64;
    constexpr int threadCount = 4;
    {
        std::vector<Held> records;
        for (int i = 0; i < recordCount; ++i) records.push_back(Held::make(static_cast<std::uint64_t>(i), &destroyed));
        std::vector<std::thread> threads;
        std::atomic<bool> mismatch{false};
        for (int t = 0; t < threadCount; ++t) {
            // Each thread takes its own copy of every holder and drops them as it goes.
            threads.emplace_back([copies = records, &mismatch]() mutable {
                for (int round = 0; round < 2000; ++round) {
                    for (std::size_t i = 0; i < copies.size(); ++i) {
                        Held again = copies[i];
                        if (again->value != i) mismatch = true;
                    }
                }
                copies.clear();
            });
        }
        records.clear();
        for (auto& thread : threads) thread.join();
        EXPECT_FALSE(mismatch.load());
    }
    EXPECT_EQ(destroyed.load(), recordCount);
    EXPECT_EQ(pool.liveSlots(), liveBefore);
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
    // A slot that fills a block alone leaves no room for a table of counts.
    EXPECT_NO_THROW(HugePageSlotPool(HugePageSlotPool::blockBytes - HugePageSlotPool::blockHeadBytes, 8));
    EXPECT_THROW(HugePageSlotPool(HugePageSlotPool::blockBytes - HugePageSlotPool::blockHeadBytes, 8, true),
                 std::invalid_argument);
}

} // namespace
} // namespace velmora::testing
