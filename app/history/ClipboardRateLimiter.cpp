#include "app/history/ClipboardRateLimiter.hpp"

#include <string>

namespace velmora {

// Copies, pastes and deletions are limited over a short window only: a person copying,
// pasting or deleting one clip after another, however long they keep at it, never fills
// it (ten copies in two seconds is five a second). What does fill it is a program
// changing the clipboard, or deleting, at machine speed; while it keeps at it the
// back-off grows, so it keeps only a few clips a minute in the history.
ClipboardRateLimiter::ClipboardRateLimiter(std::function<Date()> now)
    : copyLimiter_({10, 2, 1.5, 30}, now),
      pasteLimiter_({10, 2, 1.5, 30}, now),
      deleteLimiter_({30, 2, 2.0, 30}, now),
      exportLimiter_({5, 300, 3.0, 600}, now),
      globalLimiter_({60, 2, 2.0, 30}, now) {}

RateLimiter& ClipboardRateLimiter::limiter(ClipboardOperation operation) {
    switch (operation) {
    case ClipboardOperation::copy: return copyLimiter_;
    case ClipboardOperation::paste: return pasteLimiter_;
    case ClipboardOperation::delete_: return deleteLimiter_;
    case ClipboardOperation::export_: return exportLimiter_;
    }
    return copyLimiter_;
}

// The operation's own limiter is asked first, so that what it refuses never counts
// against the others: a program flooding the clipboard fills the copy limit alone and
// leaves the person's own pastes and deletions free.
RateLimitResult ClipboardRateLimiter::allow(ClipboardOperation operation) {
    RateLimitResult own = limiter(operation).allowRequest();
    if (!own.allowed) {
        logger_.error("Rate limit exceeded for {} operation", {pub(std::string(operationName(operation)))});
        return own;
    }
    RateLimitResult global = globalLimiter_.allowRequest();
    if (!global.allowed) logger_.error("Global rate limit exceeded for clipboard operations");
    return global;
}

Task<RateLimitResult> ClipboardRateLimiter::allowOperation(ClipboardOperation operation) {
    co_return allow(operation);
}

} // namespace velmora
