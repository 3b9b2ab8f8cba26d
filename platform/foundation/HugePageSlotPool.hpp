#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

namespace velmora {

// Slots of one size carved from 2 MiB blocks that ask the kernel for
// transparent huge pages. Made for many small records of one kind created at
// once (the 100,000 header records of a launch read): their memory is then
// faulted in a 2 MiB page at a time instead of a 4 KiB page at a time, and
// the records lie close together. A freed slot is used again by the next
// record; a block whose last slot is freed goes back to the system (one empty
// block is kept for the next records). Any thread may take or free a slot.
//
// Where the kernel gives no huge pages the blocks are ordinary memory, and
// everything works the same.
class HugePageSlotPool {
public:
    static constexpr std::size_t blockBytes = std::size_t{2} << 20;

    // Slots of at least `slotBytes`, aligned to `alignment` (at most 64).
    HugePageSlotPool(std::size_t slotBytes, std::size_t alignment);
    ~HugePageSlotPool();
    HugePageSlotPool(const HugePageSlotPool&) = delete;
    HugePageSlotPool& operator=(const HugePageSlotPool&) = delete;

    // A free slot; throws std::bad_alloc when no block can be mapped.
    void* allocate();
    // Gives back a slot this pool handed out.
    void deallocate(void* slot) noexcept;

    // Gives the system back the pages of the blocks' ends that no slot has
    // used yet, and those of the spare block: they come back zeroed when
    // slots are next carved there. A block is faulted in a huge page at a
    // time, so after a large read the last block's unused end (up to 2 MiB)
    // is held for nothing. Those pages are then kept on small pages.
    void releaseUnusedPages();
    // The same for every pool that `shared` made.
    static void releaseUnusedPagesOfSharedPools();

    std::size_t slotsPerBlock() const { return slotsPerBlock_; }
    // Blocks mapped now, the spare empty one included.
    std::size_t mappedBlocks() const;
    std::size_t liveSlots() const;

    // The process-wide pool for slots of this size and alignment; never
    // destroyed, so records freed during exit still have their pool.
    template <std::size_t Bytes, std::size_t Alignment>
    static HugePageSlotPool& shared() {
        static HugePageSlotPool* const pool = listShared(new HugePageSlotPool(Bytes, Alignment));
        return *pool;
    }

private:
    struct Block;

    // Lists a pool made by `shared`, for releaseUnusedPagesOfSharedPools.
    static HugePageSlotPool* listShared(HugePageSlotPool* pool);

    Block* mapBlock() REQUIRES(mutex_);
    // Gives back the pages of `block` past its first `carved` slots.
    void releasePagesPast(Block* block, std::size_t carved) noexcept REQUIRES(mutex_);
    void unmapBlock(Block* block) noexcept REQUIRES(mutex_);
    void linkAvailable(Block* block) noexcept REQUIRES(mutex_);
    void unlinkAvailable(Block* block) noexcept REQUIRES(mutex_);

    const std::size_t slotBytes_;
    std::size_t firstSlotOffset_ = 0;
    std::size_t slotsPerBlock_ = 0;
    mutable Mutex mutex_;
    // Blocks with at least one free slot.
    Block* available_ GUARDED_BY(mutex_) = nullptr;
    Block* spare_ GUARDED_BY(mutex_) = nullptr;
    std::size_t mappedBlocks_ GUARDED_BY(mutex_) = 0;
    std::size_t liveSlots_ GUARDED_BY(mutex_) = 0;
};

// An allocator that takes single objects from the shared pool of their size,
// for std::allocate_shared: the object and its count share one slot. Arrays
// come from the ordinary heap.
template <typename T>
class HugePageSlotAllocator {
public:
    using value_type = T;

    HugePageSlotAllocator() = default;
    template <typename U>
    HugePageSlotAllocator(const HugePageSlotAllocator<U>&) noexcept {} // NOLINT: converts like std::allocator

    T* allocate(std::size_t count) {
        if (count != 1) return std::allocator<T>().allocate(count);
        return static_cast<T*>(pool().allocate());
    }
    void deallocate(T* pointer, std::size_t count) noexcept {
        if (count != 1) {
            std::allocator<T>().deallocate(pointer, count);
            return;
        }
        pool().deallocate(pointer);
    }

    template <typename U>
    friend bool operator==(const HugePageSlotAllocator&, const HugePageSlotAllocator<U>&) noexcept {
        return true;
    }

private:
    static HugePageSlotPool& pool() { return HugePageSlotPool::shared<sizeof(T), alignof(T)>(); }
};

} // namespace velmora
