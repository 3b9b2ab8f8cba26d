#pragma once

#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Mutex.hpp"

#include <mutex>

namespace velmora {

// A clock for tests: it only moves when told to. advance() moves all three
// clocks together; setWallNow() and setUptime() change one of them alone (the
// user changing the date, a reboot). The monotonic clock never goes back.
// A ManualExecutor reads and advances one of these, so code that takes both a
// Clock and an Executor sees one time (see ManualExecutor::clock()).
// Thread-safe.
class ManualClock final : public Clock {
public:
    // Starts at 2024-01-01T00:00:00Z, one hour after boot.
    ManualClock();
    explicit ManualClock(std::chrono::system_clock::time_point wallStart);

    std::chrono::system_clock::time_point wallNow() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
    std::chrono::nanoseconds uptime() const override;

    // Moves every clock forward by `by`; a negative or zero step does nothing.
    void advance(std::chrono::nanoseconds by);
    void setWallNow(std::chrono::system_clock::time_point wall);
    void setUptime(std::chrono::nanoseconds uptime);

private:
    mutable Mutex mutex_;
    std::chrono::system_clock::time_point wall_ GUARDED_BY(mutex_);
    std::chrono::steady_clock::time_point monotonic_ GUARDED_BY(mutex_);
    std::chrono::nanoseconds uptime_ GUARDED_BY(mutex_);
};

} // namespace velmora
