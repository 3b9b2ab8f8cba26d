/*
 * Grants or refuses requests by counting the granted ones in a sliding window, and refuses
 * everything for a while once that window is full. A call takes the mutex and one clock reading,
 * settles a running or finished back-off, forgets grants that are too old, and only then counts.
 * The end time set on a refusal is what later calls check first.
 */
#include "app/history/RateLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

RateLimiter::RateLimiter(Configuration configuration, std::function<Date()> now)
    : configuration_(configuration), now_(std::move(now)) {}

RateLimitResult RateLimiter::allowRequest() {
    MutexLock lock(mutex_);
    const Date t = now_();
    if (backoffEndTime_) {
        if (t < *backoffEndTime_) {
            const double remaining = backoffEndTime_->timeIntervalSince(t);
            logger_.error("Request blocked - in backoff period. Remaining: {}s",
                          {pub(static_cast<long>(remaining))});
            return RateLimitResult::blocked(RateLimitResult::BlockReason::backoff, remaining);
        }
        // Keeps the planned end rather than the time of this call, so the quiet window is measured
        // from the end even if the next request comes much later.
        lastBackoffEnd_ = backoffEndTime_;
        backoffEndTime_.reset();
    }
    // A whole window went by since the last back-off ended: the next one is short again.
    if (lastBackoffEnd_ && t.timeIntervalSince(*lastBackoffEnd_) > configuration_.windowDuration) {
        lastBackoffEnd_.reset();
        currentBackoffLevel_ = 0;
    }
    const Date windowStart = t.addingTimeInterval(-configuration_.windowDuration);
    while (!requests_.empty() && requests_.front() < windowStart) requests_.pop_front();
    if (static_cast<int>(requests_.size()) < configuration_.maxRequests) {
        requests_.push_back(t);
        return RateLimitResult::allow();
    }
    // Must come before the return below, which reads the end time set here.
    enterBackoffPeriod(t);
    logger_.error("Rate limit exceeded. Requests: {}/{}",
                  {pub(static_cast<long>(requests_.size())), pub(configuration_.maxRequests)});
    return RateLimitResult::blocked(RateLimitResult::BlockReason::rateLimitExceeded,
                                    backoffEndTime_->timeIntervalSince(t));
}

void RateLimiter::enterBackoffPeriod(Date at) {
    const int level = currentBackoffLevel_;
    currentBackoffLevel_ = level + 1;
    // The level used is the one before the increment: a 60 s window, multiplier 2 and maximum 300
    // s give 60, 120, 240 and then 300 s.
    const double duration =
        std::min(configuration_.maxBackoffDuration,
                 configuration_.windowDuration * std::pow(configuration_.backoffMultiplier, level));
    backoffEndTime_ = at.addingTimeInterval(duration);
    logger_.error("Entering backoff period. Level: {}, Duration: {}s",
                  {pub(currentBackoffLevel_), pub(static_cast<long>(duration))});
}

} // namespace velmora
