/*
 * Reads the standard wall and steady clocks, and takes uptime from Linux's boot-time clock.
 */
#include "platform/runtime/SystemClock.hpp"

#include <ctime>

namespace velmora {

std::chrono::system_clock::time_point SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::monotonicNow() const { return std::chrono::steady_clock::now(); }

std::chrono::nanoseconds SystemClock::uptime() const {
    timespec ts{};
    // Unlike CLOCK_MONOTONIC, this clock also counts time spent suspended.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace velmora
