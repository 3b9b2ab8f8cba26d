#pragma once

#include <chrono>

namespace velmora {

// Where services read the time. Services never read the system clocks
// directly: they take a Clock, so tests can drive them with a ManualClock.
class Clock {
public:
    virtual ~Clock() = default;

    // Calendar time; may jump when the user or NTP changes the clock.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    // Never goes backwards; stops while the computer is suspended.
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
    // Time since boot, including time spent suspended (CLOCK_BOOTTIME).
    virtual std::chrono::nanoseconds uptime() const = 0;
};

} // namespace velmora
