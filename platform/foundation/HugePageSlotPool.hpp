#pragma once

#include "platform/runtime/Mutex.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace velmora {

// Slots of one size carved from 2 MiB blocks that ask the kernel for
// transparent huge pages. Made for many small records of one kind created at
// once (the 100,000 header records of a launch read): their memory is then
// faulted in a 2 MiB page at a time instead of a 4 KiB page at a time, and
// the records lie close together. A freed slot is used again by the next
// record; a block whose last slot is freed goes back to the system (one empty
// block is kept for the next records). Any thread may take or free a slot.
//
// A pool of counted slots keeps a 32-bit count for each slot in a table at
// the head of its block (PooledShared keeps its holders' count there), so a
// counted record costs its slot and four bytes, not a slot rounded up to hold
// the count as well.
//
// Where the kernel gives no huge pages the blocks are ordinary memory, and
// everything works the same.
class HugePageSlotPool {
public:
    static constexpr std::size_t blockBytes = std::size_t{2} << 20;
    // Room at the head of every block for its own bookkeeping.
    static constexpr std::size_t blockHeadBytes = 64;

    // Where a block's slots and counts lie.
    struct Layout {
        std::size_t slotBytes = 0;
        std::size_t slotsPerBlock = 0;
        // The table of counts, one 32-bit count a slot (counted pools only).
        std::size_t countsOffset = 0;
        std::size_t firstSlotOffset = 0;
    };
    // The layout of slots of at least `slotBytes` aligned to `alignment`;
    // no slot a block (slotsPerBlock 0) when they do not fit.
    static constexpr Layout layoutFor(std::size_t slotBytes, std::size_t alignment, bool counted) {
        const auto roundUp = [](std::size_t value, std::size_t multiple) {
            return (value + multiple - 1) / multiple * multiple;
        };
        Layout layout;
        const std::size_t atLeast = slotBytes > sizeof(void*) ? slotBytes : sizeof(void*);
        layout.slotBytes = roundUp(atLeast, alignment > alignof(void*) ? alignment : alignof(void*));
        if (layout.slotBytes > blockBytes) return layout;
        if (!counted) {
            layout.firstSlotOffset = blockHeadBytes;
            layout.slotsPerBlock = (blockBytes - blockHeadBytes) / layout.slotBytes;
            return layout;
        }
        layout.countsOffset = blockHeadBytes;
        // The slots start on the next 64-byte line after the counts.
        std::size_t fitting = (blockBytes - blockHeadBytes - 63) / (layout.slotBytes + sizeof(std::uint32_t));
        const auto firstSlot = [&](std::size_t n) { return roundUp(blockHeadBytes + n * sizeof(std::uint32_t), 64); };
        while (firstSlot(fitting + 1) + (fitting + 1) * layout.slotBytes <= blockBytes) ++fitting;
        layout.slotsPerBlock = fitting;
        layout.firstSlotOffset = firstSlot(fitting);
        return layout;
    }

    // The count of a slot of a counted pool laid out as `layout`.
    static std::atomic<std::uint32_t>& countOf(const void* slot, const Layout& layout) noexcept {
        const auto address = reinterpret_cast<std::uintptr_t>(slot);
        const std::uintptr_t block = address & ~(blockBytes - 1);
        const std::size_t index = (address - block - layout.firstSlotOffset) / layout.slotBytes;
        return reinterpret_cast<std::atomic<std::uint32_t>*>(block + layout.countsOffset)[index];
    }

    // Slots of at least `slotBytes`, aligned to `alignment` (at most 64),
    // with a count each when `counted`.
    HugePageSlotPool(std::size_t slotBytes, std::size_t alignment, bool counted = false);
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

    std::size_t slotsPerBlock() const { return layout_.slotsPerBlock; }
    const Layout& layout() const { return layout_; }
    // Blocks mapped now, the spare empty one included.
    std::size_t mappedBlocks() const;
    std::size_t liveSlots() const;

    // The process-wide pool for slots of this size and alignment (and with
    // counts or without); never destroyed, so records freed during exit still
    // have their pool.
    template <std::size_t Bytes, std::size_t Alignment, bool Counted = false>
    static HugePageSlotPool& shared() {
        static HugePageSlotPool* const pool = listShared(new HugePageSlotPool(Bytes, Alignment, Counted));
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

    const Layout layout_;
    mutable Mutex mutex_;
    // Blocks with at least one free slot.
    Block* available_ GUARDED_BY(mutex_) = nullptr;
    Block* spare_ GUARDED_BY(mutex_) = nullptr;
    std::size_t mappedBlocks_ GUARDED_BY(mutex_) = 0;
    std::size_t liveSlots_ GUARDED_BY(mutex_) = 0;
};

// A shared, immutable record in a slot of the process-wide counted pool of
// its size: one word a holder, the holders' count in the pool's table beside
// the slot, and no control block. Copying a holder counts one more holder;
// the last holder dropped destroys the record and frees its slot. Holders of
// one record may be copied and dropped on any threads at once (the count is
// atomic); the record itself is never changed after it is made.
template <typename T>
class PooledShared {
public:
    using element_type = const T;

    PooledShared() noexcept = default;
    PooledShared(std::nullptr_t) noexcept {} // NOLINT: implicit, as a null shared pointer
    PooledShared(const PooledShared& other) noexcept : record_(other.record_) {
        if (record_ != nullptr) countOf(record_).fetch_add(1, std::memory_order_relaxed);
    }
    PooledShared(PooledShared&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    PooledShared& operator=(const PooledShared& other) noexcept {
        PooledShared(other).swap(*this);
        return *this;
    }
    PooledShared& operator=(PooledShared&& other) noexcept {
        PooledShared(std::move(other)).swap(*this);
        return *this;
    }
    ~PooledShared() { reset(); }

    // A new record, built in a slot of its own from `args`, with this one holder.
    template <typename... Args>
    static PooledShared make(Args&&... args) {
        HugePageSlotPool& from = pool();
        void* slot = from.allocate();
        T* record = nullptr;
        try {
            record = ::new (slot) T(std::forward<Args>(args)...);
        } catch (...) {
            from.deallocate(slot);
            throw;
        }
        ::new (&countOf(record)) std::atomic<std::uint32_t>(1);
        return PooledShared(record);
    }

    void reset() noexcept {
        T* record = std::exchange(record_, nullptr);
        if (record == nullptr) return;
        // The last holder's drop sees every other holder's reads of the record done.
        if (countOf(record).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        record->~T();
        pool().deallocate(record);
    }
    void swap(PooledShared& other) noexcept { std::swap(record_, other.record_); }

    const T* get() const noexcept { return record_; }
    const T& operator*() const noexcept { return *record_; }
    const T* operator->() const noexcept { return record_; }
    explicit operator bool() const noexcept { return record_ != nullptr; }
    // How many holders the record has now (0 for none): a figure for tests,
    // stale as soon as another thread copies or drops a holder.
    long use_count() const noexcept {
        return record_ == nullptr ? 0 : static_cast<long>(countOf(record_).load(std::memory_order_relaxed));
    }

    // A std::shared_ptr to the record that holds it as one holder, for code
    // that takes shared pointers: it is made on demand, with a control block
    // of its own (a heap block), and the record lives while either holds it.
    std::shared_ptr<const T> toShared() const {
        if (record_ == nullptr) return nullptr;
        return std::shared_ptr<const T>(record_, Holder{*this});
    }

    friend bool operator==(const PooledShared& lhs, const PooledShared& rhs) noexcept {
        return lhs.record_ == rhs.record_;
    }
    friend bool operator==(const PooledShared& lhs, std::nullptr_t) noexcept { return lhs.record_ == nullptr; }

private:
    static_assert(alignof(T) <= 64, "records are aligned to at most 64 bytes");
    static constexpr HugePageSlotPool::Layout layout = HugePageSlotPool::layoutFor(sizeof(T), alignof(T), true);
    static_assert(layout.slotsPerBlock > 0, "a record must fit in a block");

    struct Holder {
        PooledShared held;
        void operator()(const T*) noexcept { held.reset(); }
    };

    explicit PooledShared(T* record) noexcept : record_(record) {}

    static HugePageSlotPool& pool() { return HugePageSlotPool::shared<sizeof(T), alignof(T), true>(); }
    static std::atomic<std::uint32_t>& countOf(const T* record) noexcept {
        return HugePageSlotPool::countOf(record, layout);
    }

    T* record_ = nullptr;
};

} // namespace velmora
