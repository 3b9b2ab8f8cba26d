#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Backs the allocator's heap with transparent huge pages where the system
// hands them out on request. Loading a large history touches tens of
// megabytes within a fraction of a second, and on virtual machines every
// 4 KiB page fault costs tens of microseconds; 2 MiB pages cut the faults
// by a factor of 512. glibc reads its setting only when a process starts, so
// the process starts itself again, once, with the setting in its
// environment.
struct HugePageHeap {
    static constexpr const char* tunablesVariable = "GLIBC_TUNABLES";
    static constexpr const char* hugePageTunable = "glibc.malloc.hugetlb=1";

    // Whether a restart would help: the system gives huge pages on request
    // only ("[madvise]" in `systemPolicy`, the text of
    // /sys/kernel/mm/transparent_hugepage/enabled) and `tunables` (the
    // variable's value, none when unset) does not set the allocator's
    // huge-page tunable yet.
    static bool wantsRestart(std::string_view systemPolicy, const char* tunables);
    // The variable's value with the huge-page tunable added.
    static std::string withHugePageTunable(const char* tunables);
    // Starts this program again with the same arguments and the tunable when
    // that would help. Returns only when it did not (nothing to do, or the
    // restart failed); call it first thing, before any thread or file exists.
    static void restartIfUseful();
};

} // namespace velmora
