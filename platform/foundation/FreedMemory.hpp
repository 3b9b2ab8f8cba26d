#pragma once

#include "platform/foundation/HugePageSlotPool.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora {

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
