#pragma once

#include "app/history/RateLimitResult.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace velmora {

// A sliding-window limiter. A request that finds the window full starts a
// back-off during which every request is refused; refused requests are never
// counted. A window that fills again within one window of the last back-off's
// end makes the next back-off longer (by the multiplier, up to the maximum);
// one quiet window after a back-off starts the count of back-offs afresh.
// Requests are evaluated one at a time.
class RateLimiter {
public:
    struct Configuration {
        int maxRequests = 0;
        double windowDuration = 0;
        double backoffMultiplier = 1;
        double maxBackoffDuration = 0;
    };

    RateLimiter(Configuration configuration, std::function<Date()> now);

    RateLimitResult allowRequest();

    const Configuration& configuration() const { return configuration_; }

private:
    void enterBackoffPeriod(Date at) REQUIRES(mutex_);

    const Configuration configuration_;
    const std::function<Date()> now_;
    Mutex mutex_;
    std::deque<Date> requests_ GUARDED_BY(mutex_);
    std::optional<Date> backoffEndTime_ GUARDED_BY(mutex_);
    std::optional<Date> lastBackoffEnd_ GUARDED_BY(mutex_);
    int currentBackoffLevel_ GUARDED_BY(mutex_) = 0;
    const Logger logger_{"RateLimiter"};
};

} // namespace velmora
