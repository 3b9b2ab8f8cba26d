/*
 * Gives out increasing frame numbers taken from the wall clock.
 */
#include "app/sync/peer/MultipeerFrameCounter.hpp"

#include "platform/runtime/Clock.hpp"

#include <chrono>

namespace velmora {

MultipeerFrameCounter::MultipeerFrameCounter(const Clock& clock) : clock_(clock) {}

std::uint64_t MultipeerFrameCounter::next() {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.wallNow().time_since_epoch()).count();
    const std::uint64_t now = micros > 0 ? static_cast<std::uint64_t>(micros) : 0;
    MutexLock lock(lock_);
    // With last_ at 1000, a clock at 900 gives 1001 and one at 5000 gives 5000; the first call
    // takes the clock as it is.
    const std::uint64_t following = started_ ? last_ + 1 : 0;
    last_ = now > following ? now : following;
    started_ = true;
    return last_;
}

} // namespace velmora
