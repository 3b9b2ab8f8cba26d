#include "core/account/keys/PendingCommitmentRecord.hpp"

#include "platform/runtime/JoinHandle.hpp"

#include <utility>
#include <vector>

namespace velmora {

class PendingCommitmentRecord::Run {
public:
    CancellationToken token() const { return source_.token(); }

    bool isOver() const {
        const MutexLock guard(mutex_);
        return over_;
    }

    // False when the run is already over (the caller goes on without waiting).
    bool addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root, ExecutorRef target) {
        const MutexLock guard(mutex_);
        if (over_) return false;
        waiters_.push_back(Waiter{detail::ResumeJob(handle, root, target), target});
        return true;
    }

    void cancel() {
        source_.cancel();
        end();
    }

    // Wakes every waiter on its own executor, never inline: the caller may hold a lock a waiter
    // wants. Only the first call counts.
    void end() {
        std::vector<Waiter> waking;
        {
            const MutexLock guard(mutex_);
            if (over_) return;
            over_ = true;
            waking.swap(waiters_);
        }
        for (Waiter& waiter : waking) {
            if (waiter.target) {
                waiter.target.post(std::move(waiter.job));
            } else {
                waiter.job();
            }
        }
    }

private:
    struct Waiter {
        detail::ResumeJob job;
        ExecutorRef target;
    };
    CancellationSource source_;
    mutable Mutex mutex_;
    bool over_ GUARDED_BY(mutex_) = false;
    std::vector<Waiter> waiters_ GUARDED_BY(mutex_);
};

namespace {

// Ends the run when the work's frame goes, however it goes: finished, or dropped by its executor
// before or while it ran. A parameter of the work's coroutine, so it lives in that frame.
class PendingCommitmentRunEnder {
public:
    explicit PendingCommitmentRunEnder(std::function<void()> end) : end_(std::move(end)) {}
    PendingCommitmentRunEnder(PendingCommitmentRunEnder&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    PendingCommitmentRunEnder& operator=(PendingCommitmentRunEnder&&) = delete;
    PendingCommitmentRunEnder(const PendingCommitmentRunEnder&) = delete;
    PendingCommitmentRunEnder& operator=(const PendingCommitmentRunEnder&) = delete;
    ~PendingCommitmentRunEnder() {
        if (end_) end_();
    }

private:
    std::function<void()> end_;
};

// Runs the work with its token; the closure lives in this frame for as long as the task runs.
// `keepAlive` and `ender` are parameters, so they live in the frame until the work is over.
Task<void> runPendingCommitmentWork(PendingCommitmentRecord::Work work, CancellationToken token,
                                    PendingCommitmentRunEnder ender, std::shared_ptr<void> keepAlive) {
    (void)ender;
    (void)keepAlive;
    auto running = work(std::move(token));
    co_await std::move(running);
}

} // namespace

bool PendingCommitmentRecord::RunEnd::await_ready() const { return !run_ || run_->isOver(); }

bool PendingCommitmentRecord::RunEnd::addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root) const {
    return run_->addWaiter(handle, root, Executor::currentRef());
}

void PendingCommitmentRecord::start(Work work) {
    std::shared_ptr<Run> previous;
    {
        const MutexLock guard(lock_);
        previous = std::move(running_);
        running_ = std::make_shared<Run>();
        std::shared_ptr<Run> run = running_;
        (void)spawn(executor_, runPendingCommitmentWork(std::move(work), run->token(), PendingCommitmentRunEnder([run] { run->end(); }), keepAlive_));
    }
    // Outside the lock: the old run's waiters may start again at once.
    if (previous) previous->cancel();
}

void PendingCommitmentRecord::cancel() {
    std::shared_ptr<Run> held;
    {
        const MutexLock guard(lock_);
        held = running_;
    }
    if (held) held->cancel();
}

Task<void> PendingCommitmentRecord::finished() {
    std::shared_ptr<Run> held;
    {
        const MutexLock guard(lock_);
        held = running_;
    }
    const RunEnd end(std::move(held));
    co_await end;
}

} // namespace velmora
