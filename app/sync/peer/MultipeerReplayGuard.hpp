#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

// Remembers, per sending peer, the highest frame counter accepted from it, and
// refuses any frame whose counter is not greater: a frame recorded earlier and
// sent again is dropped. Only frames whose authentication already verified
// may be admitted, so the map holds paired peers only. Memory only; any
// thread may call in.
class MultipeerReplayGuard {
public:
    // True, and the counter recorded, when `counter` is greater than every
    // counter admitted from `sender` so far (any counter for a new sender).
    bool admit(const std::string& sender, std::uint64_t counter);
    // The highest counter admitted from `sender`, or none.
    std::optional<std::uint64_t> lastAdmitted(const std::string& sender) const;

private:
    mutable Mutex lock_;
    std::map<std::string, std::uint64_t> last_ GUARDED_BY(lock_);
};

} // namespace velmora
