#pragma once

#include "app/model/json/RawValue.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Task.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class Clock;
class Executor;

// The kinds of collaboration sync; the raw values are the case names.
enum class SyncType { pinboards, invitations, userData, items };

inline constexpr std::array<SyncType, 4> allSyncTypes{SyncType::pinboards, SyncType::invitations, SyncType::userData,
                                                      SyncType::items};

std::string_view rawValue(SyncType type);
template <>
std::optional<SyncType> fromRawValue<SyncType>(std::string_view raw);

// A refusal or failure of the sync scheduler. Only rateLimited is ever raised.
class SyncError : public std::exception {
public:
    enum class Case { rateLimited, conflictDetected, maxRetriesExceeded };

    static SyncError rateLimited(double remainingTime);
    static SyncError conflictDetected(std::string description);
    static SyncError maxRetriesExceeded();

    Case errorCase() const { return case_; }
    // rateLimited: the seconds left until the kind may run again.
    std::optional<double> remainingTime() const { return remainingTime_; }
    // "Sync rate limited. Try again in <whole seconds, fraction dropped> seconds.",
    // "Sync conflict detected: <text>", "Maximum sync retries exceeded".
    std::optional<std::string> errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    SyncError(Case errorCase, std::optional<double> remainingTime, std::string description);

    Case case_;
    std::optional<double> remainingTime_;
    std::string description_;
};

// One sync step: asynchronous, no result, may throw. It is not run on the
// actor: the actor only keeps its books around it.
using SyncStep = std::function<Task<void>()>;

// A queued step.
struct SyncOperation {
    Uuid id;
    SyncType type = SyncType::items;
    std::int64_t priority = 0;
    SyncStep operation;
};

// A snapshot of the scheduler's books.
struct SyncStats {
    std::int64_t activeSyncCount = 0;
    std::int64_t pendingOperations = 0;
    std::map<SyncType, Date> lastSyncTimes;
    std::map<SyncType, std::int64_t> errorCounts;
};

// The small scheduler the collaboration manager runs its sync steps through.
// It keeps at least five seconds between the end of a step of one kind and
// the start of the next of that kind, counts each kind's failures in a row,
// and runs a batch with the kinds side by side and the steps of one kind one
// after another.
//
// An actor: its books live on its own executor, and every member hops there
// first. While a step is awaited the actor serves other calls.
class SyncActor : public std::enable_shared_from_this<SyncActor> {
public:
    static constexpr double minSyncInterval = 5.0;
    static constexpr std::int64_t maxConsecutiveErrors = 3;

    // `executor` is the actor's own (a serial queue in an application; a
    // manual executor in tests).
    static std::shared_ptr<SyncActor> make(Executor& executor, const Clock& clock);
    SyncActor(const SyncActor&) = delete;
    SyncActor& operator=(const SyncActor&) = delete;

    // Whether a step is being run now.
    Task<bool> isSyncing();
    // Appends a step to the queue, to be run by executePendingSync.
    Task<void> queueSync(SyncType type, std::int64_t priority, SyncStep operation);
    // Runs the queued steps, highest priority first (in queue order among
    // equals), each under the interval rule, and empties the queue. The
    // errors in the order the steps failed.
    Task<std::vector<std::exception_ptr>> executePendingSync();
    // Runs one step under the interval rule: throws SyncError::rateLimited
    // (books untouched) when the kind's last step ended less than five seconds
    // ago; otherwise runs it and rethrows its error after the books.
    Task<void> executeSync(SyncType type, SyncStep operation);
    // One child per kind, all at once; within a kind the steps in order, the
    // first failure ending that kind. The errors in the order the children
    // ended; never throws.
    Task<std::vector<std::exception_ptr>> batchSync(std::vector<std::pair<SyncType, SyncStep>> operations);
    // Sets the kind's failure count to 0.
    Task<void> resetErrorCount(SyncType type);
    Task<SyncStats> getSyncStats();

private:
    SyncActor(Executor& executor, const Clock& clock);
    Date now() const;

    const Logger logger_{"SyncActor"};
    Executor& executor_;
    const Clock& clock_;
    // Only the actor's executor touches what follows.
    std::vector<SyncOperation> syncQueue_;
    std::set<Uuid> activeSyncTasks_;
    std::map<SyncType, Date> lastSyncTimes_;
    std::map<SyncType, std::int64_t> consecutiveErrors_;
};

} // namespace velmora
