#pragma once

#include "platform/foundation/HugePageSlotPool.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora {

// The most arenas glibc's allocator keeps for the process's threads, and the size
// from which a block is mapped on its own and above which a thread arena's free top
// goes back at once.
inline constexpr int mostAllocatorArenas = 4;
inline constexpr int ownMappingBytes = 128 * 1024;

// Sets the allocator to keep little of what the process frees. Call it first thing
// in main(), before any thread starts: an arena made before it stays.
//
// Left as it is, glibc gives each thread that allocates beside another an arena of
// its own (up to eight per core), and each arena keeps the pages it last used: after
// a burst of work over many threads (an import prepares its clips on up to eight)
// the freed pages of every one of them stay resident, and malloc_trim gives back
// none of a thread arena's top. It also raises its thresholds each time a large
// block is freed, after which freed memory is kept rather than given back. A few
// arenas and fixed thresholds keep the memory held after such a burst near what the
// same data holds when loaded afresh.
inline void keepLittleFreedMemory() {
#if defined(__GLIBC__)
    (void)::mallopt(M_ARENA_MAX, mostAllocatorArenas);
    (void)::mallopt(M_MMAP_THRESHOLD, ownMappingBytes);
    (void)::mallopt(M_TRIM_THRESHOLD, ownMappingBytes);
#endif
}

// Asks the allocator to give the system back the pages of memory freed so far.
// glibc keeps freed pages for later allocations unless told; after a large
// transient working set that is memory the process no longer needs. A
// millisecond or two with a large heap; elsewhere it does nothing. The shared
// slot pools give back the pages no slot uses as well.
inline void handFreedMemoryBack() {
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
    HugePageSlotPool::releaseUnusedPagesOfSharedPools();
}

} // namespace velmora
