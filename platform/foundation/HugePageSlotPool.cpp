#include "platform/foundation/HugePageSlotPool.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define VELMORA_SLOTS_UNDER_ASAN 1
#endif

namespace velmora {

namespace {

// A freed slot is poisoned under AddressSanitizer, so a record used after it
// was freed is caught as it would be on the heap.
void poisonSlot([[maybe_unused]] void* slot, [[maybe_unused]] std::size_t bytes) {
#ifdef VELMORA_SLOTS_UNDER_ASAN
    ASAN_POISON_MEMORY_REGION(slot, bytes);
#endif
}

void unpoisonSlot([[maybe_unused]] void* slot, [[maybe_unused]] std::size_t bytes) {
#ifdef VELMORA_SLOTS_UNDER_ASAN
    ASAN_UNPOISON_MEMORY_REGION(slot, bytes);
#endif
}

constexpr std::size_t roundUp(std::size_t value, std::size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// The pools `shared` made, each living to the end of the process.
struct SharedPools {
    Mutex mutex;
    std::vector<HugePageSlotPool*> pools GUARDED_BY(mutex);
};

SharedPools& sharedPools() {
    static SharedPools* const pools = new SharedPools();
    return *pools;
}

} // namespace

// The head of every block, before its table of counts and its first slot.
struct HugePageSlotPool::Block {
    // Freed slots, each holding the next one's address.
    void* freeSlots = nullptr;
    // Slots handed out from the block's untouched end so far.
    std::size_t carved = 0;
    std::size_t live = 0;
    // The list of blocks with a free slot.
    bool listed = false;
    Block* previous = nullptr;
    Block* next = nullptr;
};

HugePageSlotPool::HugePageSlotPool(std::size_t slotBytes, std::size_t alignment, bool counted)
    : layout_(layoutFor(slotBytes, alignment, counted)) {
    static_assert(sizeof(Block) <= blockHeadBytes);
    if (alignment == 0 || alignment > 64 || (alignment & (alignment - 1)) != 0) {
        throw std::invalid_argument("slot alignment must be a power of two up to 64");
    }
    if (layout_.slotsPerBlock == 0) throw std::invalid_argument("slots must fit in a block");
}

HugePageSlotPool::~HugePageSlotPool() {
    // Every slot has been given back by now: the blocks left are the spare
    // and those still listed as having room.
    while (available_ != nullptr) {
        Block* block = available_;
        unlinkAvailable(block);
        unmapBlock(block);
    }
    if (spare_ != nullptr) unmapBlock(spare_);
}

void* HugePageSlotPool::allocate() {
    MutexLock lock(mutex_);
    if (available_ == nullptr) {
        Block* block = spare_ != nullptr ? std::exchange(spare_, nullptr) : mapBlock();
        linkAvailable(block);
    }
    Block* block = available_;
    void* slot = nullptr;
    if (block->freeSlots != nullptr) {
        slot = block->freeSlots;
        unpoisonSlot(slot, layout_.slotBytes);
        block->freeSlots = *static_cast<void**>(slot);
    } else {
        slot = reinterpret_cast<char*>(block) + layout_.firstSlotOffset + block->carved * layout_.slotBytes;
        unpoisonSlot(slot, layout_.slotBytes);
        ++block->carved;
    }
    ++block->live;
    ++liveSlots_;
    if (block->freeSlots == nullptr && block->carved == layout_.slotsPerBlock) unlinkAvailable(block);
    return slot;
}

void HugePageSlotPool::deallocate(void* slot) noexcept {
    if (slot == nullptr) return;
    auto* block = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(slot) & ~(blockBytes - 1));
    MutexLock lock(mutex_);
    *static_cast<void**>(slot) = block->freeSlots;
    block->freeSlots = slot;
    poisonSlot(slot, layout_.slotBytes);
    --block->live;
    --liveSlots_;
    if (block->live == 0) {
        if (block->listed) unlinkAvailable(block);
        if (spare_ == nullptr) {
            spare_ = block;
        } else {
            unmapBlock(block);
        }
        return;
    }
    if (!block->listed) linkAvailable(block);
}

void HugePageSlotPool::releaseUnusedPages() {
    MutexLock lock(mutex_);
    // A block off the list is full: no page of it is unused.
    for (Block* block = available_; block != nullptr; block = block->next) releasePagesPast(block, block->carved);
    if (spare_ != nullptr) {
        // No slot of the spare is live: it is carved again from its start.
        spare_->freeSlots = nullptr;
        spare_->carved = 0;
        releasePagesPast(spare_, 0);
    }
}

void HugePageSlotPool::releaseUnusedPagesOfSharedPools() {
    SharedPools& shared = sharedPools();
    MutexLock lock(shared.mutex);
    for (HugePageSlotPool* pool : shared.pools) pool->releaseUnusedPages();
}

HugePageSlotPool* HugePageSlotPool::listShared(HugePageSlotPool* pool) {
    SharedPools& shared = sharedPools();
    MutexLock lock(shared.mutex);
    shared.pools.push_back(pool);
    return pool;
}

void HugePageSlotPool::releasePagesPast(Block* block, std::size_t carved) noexcept {
    static const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = roundUp(start + layout_.firstSlotOffset + carved * layout_.slotBytes, pageBytes);
    const std::uintptr_t end = start + blockBytes;
    if (from >= end) return;
    void* unused = reinterpret_cast<void*>(from);
    // Small pages from here on: the kernel would otherwise gather the block
    // into one huge page again, unused end and all.
    ::madvise(unused, end - from, MADV_NOHUGEPAGE);
    ::madvise(unused, end - from, MADV_DONTNEED);
}

std::size_t HugePageSlotPool::mappedBlocks() const {
    MutexLock lock(mutex_);
    return mappedBlocks_;
}

std::size_t HugePageSlotPool::liveSlots() const {
    MutexLock lock(mutex_);
    return liveSlots_;
}

HugePageSlotPool::Block* HugePageSlotPool::mapBlock() {
    // Twice the size is mapped and trimmed to a block aligned on its own
    // size: a huge page must start on a 2 MiB boundary, and a slot finds its
    // block by rounding its address down.
    void* mapped = ::mmap(nullptr, 2 * blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundUp(start, blockBytes);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * blockBytes;
    if (end > aligned + blockBytes) ::munmap(reinterpret_cast<void*>(aligned + blockBytes), end - aligned - blockBytes);
    void* memory = reinterpret_cast<void*>(aligned);
    // Only a wish: a kernel without transparent huge pages maps small ones.
    ::madvise(memory, blockBytes, MADV_HUGEPAGE);
#ifdef VELMORA_SLOTS_UNDER_ASAN
    // The records in the slots hold heap pointers the leak checker must see.
    __lsan_register_root_region(memory, blockBytes);
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(memory) + layout_.firstSlotOffset,
                              layout_.slotsPerBlock * layout_.slotBytes);
#endif
    ++mappedBlocks_;
    return new (memory) Block();
}

void HugePageSlotPool::unmapBlock(Block* block) noexcept {
    block->~Block();
#ifdef VELMORA_SLOTS_UNDER_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, blockBytes);
    __lsan_unregister_root_region(block, blockBytes);
#endif
    ::munmap(block, blockBytes);
    --mappedBlocks_;
}

void HugePageSlotPool::linkAvailable(Block* block) noexcept {
    block->listed = true;
    block->previous = nullptr;
    block->next = available_;
    if (available_ != nullptr) available_->previous = block;
    available_ = block;
}

void HugePageSlotPool::unlinkAvailable(Block* block) noexcept {
    if (block->previous != nullptr) {
        block->previous->next = block->next;
    } else {
        available_ = block->next;
    }
    if (block->next != nullptr) block->next->previous = block->previous;
    block->listed = false;
    block->previous = nullptr;
    block->next = nullptr;
}

} // namespace velmora
