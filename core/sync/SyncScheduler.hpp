#pragma once

#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>

namespace velmora {

// The timing values of the pass gate, in seconds. Taken as given.
struct SyncPolicy {
    double minInterval{};
    double baseBackoff{};
    double maxBackoff{};

    bool operator==(const SyncPolicy&) const = default;
};

// Whether a pass may start now, from how the previous passes ended: after a
// success, once minInterval has passed; after a failure that may clear up by
// itself, after a growing randomised delay or the delay the server asked for;
// after one that cannot, not until resume(). A plain value: its owner keeps
// the copy that counts.
class SyncScheduler {
public:
    // Maps a back-off ceiling in seconds to the delay to wait.
    using Jitter = std::function<double(double ceiling)>;

    // A uniform draw from 0 to the ceiling inclusive; 0 for a ceiling of 0 or less.
    static double fullJitter(double ceiling);
    // The ceiling itself.
    static double noJitter(double ceiling);

    // The platform's "distant future": no pass before it.
    static constexpr Date distantFuture{63113904000.0};

    explicit SyncScheduler(SyncPolicy policy, std::optional<Date> lastSuccess = std::nullopt,
                           std::optional<Date> lastFailure = std::nullopt, int consecutiveFailures = 0,
                           std::optional<Date> backoffUntil = std::nullopt, bool haltedUntilResumed = false);

    std::optional<Date> nextAllowedAttempt() const;
    bool shouldSync(Date now) const;
    double backoffCeiling() const;
    void recordSuccess(Date at);
    void recordFailure(Date at, bool retryable, std::optional<double> retryAfter, const Jitter& jitter);
    void resume();
    // Nothing while halted; otherwise backoffUntil.
    std::optional<Date> pendingRetryDate() const;

    const SyncPolicy& policy() const { return policy_; }
    std::optional<Date> lastSuccess() const { return lastSuccess_; }
    std::optional<Date> lastFailure() const { return lastFailure_; }
    int consecutiveFailures() const { return consecutiveFailures_; }
    std::optional<Date> backoffUntil() const { return backoffUntil_; }
    bool haltedUntilResumed() const { return haltedUntilResumed_; }

    bool operator==(const SyncScheduler&) const = default;

private:
    SyncPolicy policy_;
    std::optional<Date> lastSuccess_;
    std::optional<Date> lastFailure_;
    int consecutiveFailures_;
    std::optional<Date> backoffUntil_;
    bool haltedUntilResumed_;
};

} // namespace velmora
