/*
 * Keeps the record of how passes ended and turns it into the earliest date for the next one.
 * recordSuccess, recordFailure and resume write that record; nextAllowedAttempt reads it and
 * shouldSync compares the result with the caller's time. No clock is read here, so the caller
 * supplies consistent dates.
 */
#include "core/sync/SyncScheduler.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace velmora {

double SyncScheduler::fullJitter(double ceiling) {
    // The negated test also catches NaN, which a plain "ceiling <= 0" would let through to the
    // distribution.
    if (!(ceiling > 0)) return 0.0;
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // nextafter makes the upper end reachable, as the interval is closed.
    std::uniform_real_distribution<double> draw(0.0, std::nextafter(ceiling, HUGE_VAL));
    return std::min(draw(generator), ceiling);
}

double SyncScheduler::noJitter(double ceiling) { return ceiling; }

SyncScheduler::SyncScheduler(SyncPolicy policy, std::optional<Date> lastSuccess, std::optional<Date> lastFailure,
                             int consecutiveFailures, std::optional<Date> backoffUntil, bool haltedUntilResumed)
    : policy_(policy), lastSuccess_(lastSuccess), lastFailure_(lastFailure),
      consecutiveFailures_(std::max(consecutiveFailures, 0)), backoffUntil_(backoffUntil),
      haltedUntilResumed_(haltedUntilResumed) {}

std::optional<Date> SyncScheduler::nextAllowedAttempt() const {
    if (haltedUntilResumed_) return distantFuture;
    // The order matters: a failure leaves lastSuccess_ set, so the back-off has to be looked at
    // before the minimum interval.
    if (backoffUntil_) return backoffUntil_;
    if (lastSuccess_) return lastSuccess_->addingTimeInterval(policy_.minInterval);
    return std::nullopt;
}

bool SyncScheduler::shouldSync(Date now) const {
    auto next = nextAllowedAttempt();
    return !next || now >= *next;
}

double SyncScheduler::backoffCeiling() const {
    if (consecutiveFailures_ <= 0) return 0.0;
    // With a base of 30 and a maximum of 600, the third failure gives 4 * 30 = 120 and the sixth
    // 32 * 30 = 960, cut to 600. The cap of 1000 keeps the power of two finite.
    const double factor = std::ldexp(1.0, std::min(consecutiveFailures_ - 1, 1000));
    return std::min(factor * policy_.baseBackoff, policy_.maxBackoff);
}

void SyncScheduler::recordSuccess(Date at) {
    lastSuccess_ = at;
    lastFailure_.reset();
    backoffUntil_.reset();
    consecutiveFailures_ = 0;
    haltedUntilResumed_ = false;
}

void SyncScheduler::recordFailure(Date at, bool retryable, std::optional<double> retryAfter, const Jitter& jitter) {
    lastFailure_ = at;
    ++consecutiveFailures_;
    if (!retryable) {
        haltedUntilResumed_ = true;
        backoffUntil_.reset();
        return;
    }
    // A given retryAfter is used as it is, with neither jitter nor maxBackoff applied. The count
    // is already raised, so a first failure has baseBackoff as its ceiling, up to maxBackoff.
    const double delay = retryAfter ? *retryAfter : (jitter ? jitter(backoffCeiling()) : backoffCeiling());
    backoffUntil_ = at.addingTimeInterval(delay);
}

void SyncScheduler::resume() {
    haltedUntilResumed_ = false;
    // lastSuccess_ stays, so minInterval still holds after a resume.
    backoffUntil_.reset();
    consecutiveFailures_ = 0;
}

std::optional<Date> SyncScheduler::pendingRetryDate() const {
    if (haltedUntilResumed_) return std::nullopt;
    return backoffUntil_;
}

} // namespace velmora
