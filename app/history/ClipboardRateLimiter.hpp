#pragma once

#include "app/history/ClipboardOperation.hpp"
#include "app/history/RateLimiter.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>

namespace velmora {

// The manager's limits on copies, pastes, deletions and exports: one limiter
// per kind plus one global limiter that counts every operation. Callers go on
// only when the answer is allowed. Nothing is stored between runs.
class ClipboardRateLimiter {
public:
    explicit ClipboardRateLimiter(std::function<Date()> now);

    // Asks the operation's own limiter, then (when it allows) the global one.
    RateLimitResult allow(ClipboardOperation operation);
    Task<RateLimitResult> allowOperation(ClipboardOperation operation);

    RateLimiter& limiter(ClipboardOperation operation);
    RateLimiter& globalLimiter() { return globalLimiter_; }

private:
    RateLimiter copyLimiter_;
    RateLimiter pasteLimiter_;
    RateLimiter deleteLimiter_;
    RateLimiter exportLimiter_;
    RateLimiter globalLimiter_;
    const Logger logger_{"ClipboardRateLimiter"};
};

} // namespace velmora
