/*
 * Checks two string functions: one weighs the kernel's transparent huge page policy, where
 * brackets mark the active mode, against the glibc tunables in force to decide on a restart, and
 * the other adds the huge page tunable to such a list.
 */
#include "platform/runtime/HugePageHeap.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(HugePageHeapTest, RestartsOnlyWhenHugePagesComeOnRequestAndAreNotAskedForYet) {
    struct Case {
        const char* name;
        const char* policy;
        const char* tunables;
        bool restart;
    };
    // An existing hugetlb entry blocks the restart whether it is 1 or 0, so a process restarted
    // with it does not restart again.
    const Case cases[] = {
        {"on request, unset", "always [madvise] never\n", nullptr, true},
        {"on request, other tunables", "always [madvise] never\n", "glibc.malloc.arena_max=2", true},
        {"on request, already set", "always [madvise] never\n", "glibc.malloc.hugetlb=1", false},
        {"on request, set off", "always [madvise] never\n", "glibc.malloc.hugetlb=0", false},
        {"always: every page may be huge already", "[always] madvise never\n", nullptr, false},
        {"never", "always madvise [never]\n", nullptr, false},
        {"no such file", "", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HugePageHeap::wantsRestart(c.policy, c.tunables), c.restart) << c.name;
    }
}

TEST(HugePageHeapTest, TheTunableJoinsWhatIsSetAlready) {
    // Null and empty input must not leave a leading colon.
    EXPECT_EQ(HugePageHeap::withHugePageTunable(nullptr), "glibc.malloc.hugetlb=1");
    EXPECT_EQ(HugePageHeap::withHugePageTunable(""), "glibc.malloc.hugetlb=1");
    EXPECT_EQ(HugePageHeap::withHugePageTunable("glibc.malloc.arena_max=2"),
              "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1");
}

} // namespace
} // namespace velmora
