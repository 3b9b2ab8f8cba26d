#pragma once

#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <coroutine>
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

    // `keepAlive` is held by every started work until it ends: the owner of `executor` when the
    // work may outlive the record's owner.
    explicit PendingCommitmentRecord(Executor& executor, std::shared_ptr<void> keepAlive = {})
        : executor_(executor), keepAlive_(std::move(keepAlive)) {}

    void start(Work work);
    // Marks the held work as cancelled; the record keeps it. Nothing when none is held.
    void cancel();
    // Completes once the work held now has finished or was cancelled, whichever comes first; at
    // once when none is held. Any number of callers may wait; a later start() does not extend
    // the wait.
    Task<void> finished();

private:
    // One started work: its cancellation, and who waits for its end.
    class Run;
    class RunEnd {
    public:
        explicit RunEnd(std::shared_ptr<Run> run) : run_(std::move(run)) {}
        bool await_ready() const;
        template <detail::OurPromise P>
        bool await_suspend(std::coroutine_handle<P> awaiting) const {
            return addWaiter(awaiting, awaiting.promise().root);
        }
        void await_resume() const noexcept {}

    private:
        bool addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root) const;
        std::shared_ptr<Run> run_;
    };

    Executor& executor_;
    std::shared_ptr<void> keepAlive_;
    Mutex lock_;
    std::shared_ptr<Run> running_ GUARDED_BY(lock_){};
};

} // namespace velmora
