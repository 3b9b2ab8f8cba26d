#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

// Revisions of lists of loaded clips, drawn from one counter for the whole
// process: no two states of any list share a revision, whoever owns the list,
// so a process-wide cache keyed by revision never takes one list for another.
// The owner of a list takes a new revision on every change of the list or of a
// clip in it. A revision is never 0.
struct ClipListRevision {
    static std::uint64_t next() {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
};

} // namespace velmora
