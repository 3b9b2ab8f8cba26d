#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <mutex>

namespace velmora {

class Clock;

// Numbers the frames this computer sends to its paired peers. Every number is
// greater than the one before, and the numbering starts from the wall clock in
// microseconds since 1970, so it goes on increasing across restarts of the
// program and a receiver's replay guard keeps accepting it. A clock that steps
// back while the program runs does not make a number repeat: it then counts on
// by one. Any thread may call next().
class MultipeerFrameCounter {
public:
    // `clock` must outlive the counter.
    explicit MultipeerFrameCounter(const Clock& clock);

    // The greater of the previous number plus one and the current wall time in
    // microseconds since 1970 (0 before 1970).
    std::uint64_t next();

private:
    const Clock& clock_;
    Mutex lock_;
    std::uint64_t last_ GUARDED_BY(lock_){0};
    bool started_ GUARDED_BY(lock_){false};
};

} // namespace velmora
