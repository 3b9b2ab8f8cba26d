#pragma once

#include <string>

namespace velmora {

// The answer of a rate limiter: allowed, or blocked with a reason and the
// seconds after which a new request may succeed.
struct RateLimitResult {
    enum class BlockReason { rateLimitExceeded, backoff };

    bool allowed = true;
    BlockReason reason = BlockReason::rateLimitExceeded;
    double retryAfter = 0;

    static RateLimitResult allow() { return {}; }
    static RateLimitResult blocked(BlockReason reason, double retryAfter) { return {false, reason, retryAfter}; }

    bool operator==(const RateLimitResult& other) const {
        if (allowed || other.allowed) return allowed == other.allowed;
        return reason == other.reason && retryAfter == other.retryAfter;
    }

    static std::string description(BlockReason reason) {
        return reason == BlockReason::backoff ? "backoff" : "rateLimitExceeded";
    }
};

} // namespace velmora
