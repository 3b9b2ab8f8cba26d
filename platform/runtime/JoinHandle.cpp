/*
 * Carries a task's outcome from the thread that finishes it to blocked threads and to one awaiting
 * coroutine. complete() and addWaiter() settle their race under one mutex. A chain torn down
 * before its end reports through complete() too, with a CancelledError.
 */
#include "platform/runtime/JoinHandle.hpp"

#include "platform/runtime/CancelledError.hpp"

namespace velmora::detail {

void JoinStateBase::complete(std::exception_ptr error) {
    std::optional<Waiter> waiter;
    {
        MutexLock lock(mutex_);
        if (done_) return;
        done_ = true;
        error_ = std::move(error);
        // Taken out under the lock but resumed after it, because the resumed coroutine goes on to
        // take(), which locks mutex_.
        waiter = std::exchange(waiter_, std::nullopt);
    }
    doneChanged_.notify_all();
    if (waiter) resumeAt(waiter->target, waiter->handle, waiter->root);
}

bool JoinStateBase::isDone() const {
    MutexLock lock(mutex_);
    return done_;
}

void JoinStateBase::wait() const {
    MutexUniqueLock lock(mutex_);
    lock.wait(doneChanged_, [this] {
        mutex_.assertHeld();
        return done_;
    });
}

bool JoinStateBase::addWaiter(std::coroutine_handle<> handle, TaskRoot* root, ExecutorRef target) {
    MutexLock lock(mutex_);
    // The task may finish between await_ready() and this call; registering then would leave the
    // coroutine waiting for a completion that has already passed.
    if (done_) return false;
    if (waiter_) throw std::logic_error("A task's JoinHandle is already awaited");
    waiter_ = Waiter{handle, root, std::move(target)};
    return true;
}

void JoinStateBase::rethrowIfFailed() const {
    std::exception_ptr error;
    {
        MutexLock lock(mutex_);
        error = error_;
    }
    if (error) std::rethrow_exception(error);
}

void RootTask::promise_type::destroyChain() noexcept {
    // The promise lives in the frame that destroy() frees, so the state is moved out first.
    std::shared_ptr<JoinStateBase> joined = std::move(state);
    std::coroutine_handle<promise_type>::from_promise(*this).destroy();
    if (joined) joined->complete(std::make_exception_ptr(CancelledError("The task's executor shut down before it finished")));
}

void RootTask::promise_type::destroyFinished() noexcept {
    std::coroutine_handle<promise_type>::from_promise(*this).destroy();
}

} // namespace velmora::detail
