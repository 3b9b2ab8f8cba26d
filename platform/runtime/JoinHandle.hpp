#pragma once

#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace velmora {

namespace detail {

// Where a started task leaves its outcome, and who waits for it.
class JoinStateBase {
public:
    // Records the outcome (error null: success, value already stored) and wakes
    // the waiters. Only the first call counts.
    void complete(std::exception_ptr error);
    bool isDone() const;
    void wait() const;
    // Registers a coroutine to resume on completion; false if already complete
    // (the caller then goes on without suspending).
    bool addWaiter(std::coroutine_handle<> handle, TaskRoot* root, ExecutorRef target);

protected:
    void rethrowIfFailed() const;
    mutable Mutex mutex_;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        TaskRoot* root;
        ExecutorRef target;
    };
    mutable std::condition_variable doneChanged_;
    bool done_ GUARDED_BY(mutex_) = false;
    std::exception_ptr error_ GUARDED_BY(mutex_);
    std::optional<Waiter> waiter_ GUARDED_BY(mutex_);
};

template <typename T>
class JoinState : public JoinStateBase {
public:
    void setValue(T value) {
        {
            MutexLock lock(mutex_);
            value_.emplace(std::move(value));
        }
        complete(nullptr);
    }
    T take() {
        rethrowIfFailed();
        MutexLock lock(mutex_);
        return std::move(*value_);
    }

private:
    std::optional<T> value_ GUARDED_BY(mutex_);
};

template <>
class JoinState<void> : public JoinStateBase {
public:
    void take() { rethrowIfFailed(); }
};

// The detached coroutine that runs a spawned task and reports its outcome.
class RootTask {
public:
    struct promise_type : PromiseBase, TaskRoot {
        promise_type() {
            root = this;
            keepsExecutor = false;
        }
        RootTask get_return_object() noexcept {
            return RootTask{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        // Ended: the frame goes now, or when the last thread still starting a
        // task of the chain leaves it.
        struct FinalRelease {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> handle) const noexcept {
                handle.promise().finished();
            }
            void await_resume() const noexcept {}
        };
        FinalRelease final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
        void destroyChain() noexcept override;
        void destroyFinished() noexcept override;

        std::shared_ptr<JoinStateBase> state;
    };

    std::coroutine_handle<promise_type> handle;
};

template <typename T>
RootTask runRoot(Task<T> task, std::shared_ptr<JoinState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->complete(nullptr);
        } else {
            state->setValue(co_await std::move(task));
        }
    } catch (...) {
        state->complete(std::current_exception());
    }
}

template <typename T>
std::coroutine_handle<RootTask::promise_type> makeRoot(Task<T> task, const std::shared_ptr<JoinState<T>>& state) {
    RootTask root = runRoot(std::move(task), state);
    root.handle.promise().state = state;
    return root.handle;
}

} // namespace detail

// The outcome of a spawned task. isDone() tells whether it finished; result()
// (once done) and `co_await handle` give its value or rethrow its exception.
// The value is moved out: take it once. One coroutine at a time may await a
// handle. Dropping the handle does not stop the task.
template <typename T>
class JoinHandle {
public:
    JoinHandle() = default;
    explicit JoinHandle(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}

    bool isDone() const { return state_ && state_->isDone(); }
    // Blocks the calling thread until the task has finished. Never call it from
    // the executor the task needs (that deadlocks); on a ManualExecutor, run the
    // executor instead.
    void wait() const { state_->wait(); }
    // The task's value, or its exception rethrown. Throws std::logic_error if
    // the task has not finished yet.
    T result() {
        if (!isDone()) throw std::logic_error("JoinHandle::result() called before the task finished");
        return state_->take();
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}
        bool await_ready() const { return state_->isDone(); }
        template <detail::OurPromise P>
        bool await_suspend(std::coroutine_handle<P> awaiting) {
            return state_->addWaiter(awaiting, awaiting.promise().root, Executor::currentRef());
        }
        T await_resume() { return state_->take(); }

    private:
        std::shared_ptr<detail::JoinState<T>> state_;
    };

    Awaiter operator co_await() const noexcept { return Awaiter(state_); }

private:
    std::shared_ptr<detail::JoinState<T>> state_;
};

// Starts `task` on `executor`, detached (Swift's `Task { }`): it begins when the
// executor runs its next work. If the executor drops it (shut down) the handle
// reports CancelledError.
template <typename T>
JoinHandle<T> spawn(Executor& executor, Task<T> task) {
    auto state = std::make_shared<detail::JoinState<T>>();
    auto root = detail::makeRoot(std::move(task), state);
    executor.post(detail::ResumeJob(root, &root.promise(), executor.ref()));
    return JoinHandle<T>(std::move(state));
}

// Runs `task` on the calling thread until it first suspends, then blocks until
// it finishes, and returns its value (or rethrows). For tests and main(); never
// call it from executor work the task needs.
template <typename T>
T syncWait(Task<T> task) {
    auto state = std::make_shared<detail::JoinState<T>>();
    detail::makeRoot(std::move(task), state).resume();
    state->wait();
    return state->take();
}

} // namespace velmora
