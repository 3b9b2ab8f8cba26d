#pragma once

#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

// Keeps at most one background write running: starting a new one cancels the
// one it holds. Cancelling only marks the old task (its token); the work stops
// at its own cancellation check, before it writes, if it has not passed it yet.
// Dropping the record does not cancel its task. Work must not fail.
class PendingCommitmentRecord {
public:
    using Work = std::function<Task<void>(CancellationToken cancelled)>;

    explicit PendingCommitmentRecord(Executor& executor) : executor_(executor) {}

    void start(Work work);

private:
    Executor& executor_;
    Mutex lock_;
    std::shared_ptr<CancellationSource> running_ GUARDED_BY(lock_){};
};

} // namespace velmora
