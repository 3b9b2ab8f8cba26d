/*
 * Keeps three hand-driven times behind one mutex, so a reader on another thread never sees a
 * half-written time. Readings are taken one at a time, so an advance() can fall between two of
 * them.
 */
#include "platform/runtime/ManualClock.hpp"

namespace velmora {

namespace {
// 2024-01-01T00:00:00Z.
constexpr std::chrono::seconds defaultWallStart{1704067200};
} // namespace

ManualClock::ManualClock() : ManualClock(std::chrono::system_clock::time_point(defaultWallStart)) {}

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart)
    : wall_(wallStart), monotonic_(std::chrono::hours(1)), uptime_(std::chrono::hours(1)) {}

std::chrono::system_clock::time_point ManualClock::wallNow() const {
    MutexLock lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualClock::monotonicNow() const {
    MutexLock lock(mutex_);
    return monotonic_;
}

std::chrono::nanoseconds ManualClock::uptime() const {
    MutexLock lock(mutex_);
    return uptime_;
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    if (by <= std::chrono::nanoseconds::zero()) return;
    MutexLock lock(mutex_);
    // The system clock's tick may be coarser than a nanosecond: with microsecond ticks, a step of
    // 1500 ns moves wall_ by 1 µs and the other two by 1500 ns.
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    monotonic_ += by;
    uptime_ += by;
}

void ManualClock::setWallNow(std::chrono::system_clock::time_point wall) {
    MutexLock lock(mutex_);
    wall_ = wall;
}

void ManualClock::setUptime(std::chrono::nanoseconds uptime) {
    MutexLock lock(mutex_);
    uptime_ = uptime;
}

} // namespace velmora
