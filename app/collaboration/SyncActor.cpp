/*
 * Schedules sync steps and keeps the books on them: a queue, the ids of running steps, and per
 * kind the last end time and the failures in a row. Queued and batched steps both end up in
 * executeSync, where the interval is checked and the books are updated. Each coroutine member
 * first hops to the actor's executor, so the books need no lock; a step may resume elsewhere, and
 * executeSync hops back before writing. Failures of queued and batched steps are collected and
 * returned rather than thrown.
 */
#include "app/collaboration/SyncActor.hpp"

#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace velmora {

std::string_view rawValue(SyncType type) {
    switch (type) {
    case SyncType::pinboards:
        return "pinboards";
    case SyncType::invitations:
        return "invitations";
    case SyncType::userData:
        return "userData";
    case SyncType::items:
        return "items";
    }
    return {};
}

template <>
std::optional<SyncType> fromRawValue<SyncType>(std::string_view raw) {
    return memberWithRawValue<SyncType>(allSyncTypes, raw);
}

namespace {

// The whole seconds of `seconds`, the fraction dropped; a value no integer can
// hold is held at the nearest end instead of overflowing.
std::int64_t wholeSeconds(double seconds) {
    if (std::isnan(seconds)) return 0;
    // Just under the 64-bit limit of about 9.22e18: converting a double beyond the range is
    // undefined behaviour, so such values never reach the cast.
    constexpr double bound = 9.2e18;
    if (seconds >= bound) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -bound) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(seconds));
}

// The steps of one kind of a batch, one after another; the first failure ends
// the kind. Holds the actor weakly: a step is skipped once the actor is gone.
// Runs on the actor's executor, so `finished` (the errors in the order the
// kinds ended) is only ever touched there.
Task<void> runKind(std::weak_ptr<SyncActor> weakActor, SyncType type, std::vector<SyncStep> steps,
                   std::shared_ptr<std::vector<std::exception_ptr>> finished) {
    std::exception_ptr failure;
    for (SyncStep& step : steps) {
        // Locked anew for each step and held through its await, so the actor can't be destroyed
        // while it runs the step but isn't kept alive by steps still to come.
        std::shared_ptr<SyncActor> actor = weakActor.lock();
        if (!actor) continue;
        try {
            auto call = actor->executeSync(type, std::move(step));
            co_await std::move(call);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    if (failure) finished->push_back(failure);
}

} // namespace

SyncError::SyncError(Case errorCase, std::optional<double> remainingTime, std::string description)
    : case_(errorCase), remainingTime_(remainingTime), description_(std::move(description)) {}

SyncError SyncError::rateLimited(double remainingTime) {
    return SyncError(Case::rateLimited, remainingTime,
                     "Sync rate limited. Try again in " + std::to_string(wholeSeconds(remainingTime)) + " seconds.");
}

SyncError SyncError::conflictDetected(std::string description) {
    return SyncError(Case::conflictDetected, std::nullopt, "Sync conflict detected: " + description);
}

SyncError SyncError::maxRetriesExceeded() {
    return SyncError(Case::maxRetriesExceeded, std::nullopt, "Maximum sync retries exceeded");
}

std::shared_ptr<SyncActor> SyncActor::make(Executor& executor, const Clock& clock) {
    // The constructor is private, so make_shared can't reach it; shared ownership is needed
    // because batchSync calls weak_from_this.
    return std::shared_ptr<SyncActor>(new SyncActor(executor, clock));
}

SyncActor::SyncActor(Executor& executor, const Clock& clock) : executor_(executor), clock_(clock) {}

Date SyncActor::now() const { return Date::fromTimePoint(clock_.wallNow()); }

Task<bool> SyncActor::isSyncing() {
    co_await resumeOn(executor_);
    co_return !activeSyncTasks_.empty();
}

Task<void> SyncActor::queueSync(SyncType type, std::int64_t priority, SyncStep operation) {
    co_await resumeOn(executor_);
    syncQueue_.push_back(SyncOperation{Uuid::random(), type, priority, std::move(operation)});
}

Task<std::vector<std::exception_ptr>> SyncActor::executePendingSync() {
    co_await resumeOn(executor_);
    // Steps queued while these run wait for the next call.
    std::vector<SyncOperation> pending = std::exchange(syncQueue_, {});
    // Stability keeps queue order among equals: priorities 1, 5, 5 run as the first 5, the second
    // 5, then 1.
    std::ranges::stable_sort(pending, [](const SyncOperation& a, const SyncOperation& b) {
        return a.priority > b.priority;
    });
    std::vector<std::exception_ptr> errors;
    for (SyncOperation& queued : pending) {
        try {
            auto call = executeSync(queued.type, std::move(queued.operation));
            co_await std::move(call);
        } catch (...) {
            // A step refused by the interval rule is recorded here too; it has already left the
            // queue and isn't put back.
            errors.push_back(std::current_exception());
        }
    }
    co_return errors;
}

Task<void> SyncActor::executeSync(SyncType type, SyncStep operation) {
    co_await resumeOn(executor_);
    if (auto last = lastSyncTimes_.find(type); last != lastSyncTimes_.end()) {
        // At 3.5 seconds after the last end the step is refused with 1.5 remaining, which the
        // message cuts to 1; at exactly 5 it runs.
        const double elapsed = now().timeIntervalSince(last->second);
        if (elapsed < minSyncInterval) throw SyncError::rateLimited(minSyncInterval - elapsed);
    }

    const Uuid id = Uuid::random();
    activeSyncTasks_.insert(id);
    // Kept for later because a catch handler can't contain co_await, and the hop back has to come
    // before the books change.
    std::exception_ptr failure;
    try {
        auto step = operation();
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(executor_);

    // Failures set the time as well, so a failed step also starts the interval.
    lastSyncTimes_[type] = now();
    if (!failure) {
        consecutiveErrors_[type] = 0;
        logger_.info("Completed {} sync successfully", {pub(rawValue(type))});
        activeSyncTasks_.erase(id);
        co_return;
    }
    const std::int64_t count = ++consecutiveErrors_[type];
    // Reaching the limit only logs; later steps of the kind can still run. A success or
    // resetErrorCount returns the count to 0.
    if (count >= maxConsecutiveErrors) {
        logger_.error("{} sync has failed {} times consecutively", {pub(rawValue(type)), pub(maxConsecutiveErrors)});
    }
    activeSyncTasks_.erase(id);
    std::rethrow_exception(failure);
}

Task<std::vector<std::exception_ptr>> SyncActor::batchSync(std::vector<std::pair<SyncType, SyncStep>> operations) {
    co_await resumeOn(executor_);
    // The kinds in the order they first appear; each keeps its steps in order.
    std::vector<std::pair<SyncType, std::vector<SyncStep>>> kinds;
    for (auto& [type, step] : operations) {
        // For pinboards A, items B, pinboards C this gives pinboards with A and C, then items with
        // B.
        auto group = std::ranges::find_if(kinds, [type = type](const auto& entry) { return entry.first == type; });
        if (group == kinds.end()) {
            kinds.emplace_back(type, std::vector<SyncStep>{});
            group = std::prev(kinds.end());
        }
        group->second.push_back(std::move(step));
    }

    // Shared with the children, which append to it; it is moved out only after every child has
    // been awaited.
    auto finished = std::make_shared<std::vector<std::exception_ptr>>();
    std::vector<JoinHandle<void>> children;
    children.reserve(kinds.size());
    for (auto& [type, steps] : kinds) {
        children.push_back(spawn(executor_, runKind(weak_from_this(), type, std::move(steps), finished)));
    }
    for (JoinHandle<void>& child : children) {
        co_await child;
    }
    co_return std::move(*finished);
}

Task<void> SyncActor::resetErrorCount(SyncType type) {
    co_await resumeOn(executor_);
    // The last sync time stays, so the interval still applies after a reset.
    consecutiveErrors_[type] = 0;
}

Task<SyncStats> SyncActor::getSyncStats() {
    co_await resumeOn(executor_);
    co_return SyncStats{static_cast<std::int64_t>(activeSyncTasks_.size()),
                        static_cast<std::int64_t>(syncQueue_.size()), lastSyncTimes_, consecutiveErrors_};
}

} // namespace velmora
