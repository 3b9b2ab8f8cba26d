#pragma once

#include "platform/runtime/Executor.hpp"

#include <atomic>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

namespace velmora {

// Coroutines over executors. spawn/syncWait/JoinHandle are in JoinHandle.hpp,
// resumeOn in ResumeOn.hpp, sleepFor in SleepFor.hpp.
//
// A Task<T> is a lazily started coroutine: nothing runs until it is awaited or
// spawned. Awaiting it runs it and yields its value; an exception thrown inside
// reaches the awaiter. Tasks are move-only and await once:
//
//   Task<int> count(Store& store) {
//       co_await resumeOn(store.queue());          // hop onto the store's queue
//       co_return store.countLocked();
//   }
//   Task<void> refresh(Store& store, Executor& main) {
//       int n = co_await count(store);             // back on the executor we awaited from
//       co_await sleepFor(main, std::chrono::milliseconds(300));
//   }
//   JoinHandle<void> handle = spawn(main, refresh(store, main)); // Swift's Task { }
//
// Where code runs: a task runs on the thread that resumes it. `co_await
// resumeOn(e)` moves it to executor e. After awaiting another task (or a
// JoinHandle, or a sleep) it continues on the executor it was running on when
// it started waiting, even if the awaited work hopped elsewhere; awaited from a
// thread that runs no executor, it continues wherever the awaited work ended
// (or where it was, if that work ended before the awaiter had suspended).
//
// Stack: awaiting a task that finishes without suspending costs no stack, so
// however long a loop of awaits runs, its depth stays that of its nesting.
//
// Actors: a class that owns a SerialQueue (or, in tests, a ManualExecutor) and
// whose async members begin with `co_await resumeOn(queue_)`. As with any
// actor, other work may run on the queue at every co_await: state read before
// a suspension may have changed after it, so look things up again.
//
// Teardown: when an executor drops a pending resumption (it shut down), the
// whole chain of coroutines waiting on it is destroyed, locals and all, and the
// spawned task's JoinHandle reports CancelledError. No frame leaks. The same
// happens when the executor a task is to come back to has been destroyed while
// the awaited work ran elsewhere: the resumption goes through an ExecutorRef,
// which drops it, and the chain is destroyed on the thread that ended the work. A thread
// still starting a task of the chain (the task has handed its next step to the
// executor, and its awaiter has not yet decided to suspend) is let finish
// first: the chain goes when the last such thread leaves it.
//
// A lambda that is a coroutine keeps its captures in the closure object, not
// in the frame: `spawn(e, [&]() -> Task<void> { ... }())` leaves the task
// reading a destroyed closure. Keep the lambda alive for as long as the task
// runs, or pass what it needs as parameters (parameters live in the frame).
//
// Task coroutines may only await our own awaitables (tasks, resumeOn, sleepFor,
// JoinHandle) across executors: those record where to come back to.
template <typename T = void>
class Task;

namespace detail {

// The outermost coroutine of a running chain (what spawn and syncWait start).
// It counts the threads starting a task of the chain from an awaiter: until
// they have left, the chain's frames are theirs, and a teardown asked for
// meanwhile is left to the last of them.
class TaskRoot {
public:
    // Destroys the suspended chain and reports CancelledError to its joiner.
    void abandon() noexcept;
    // The chain ran to its end: its outermost frame goes.
    void finished() noexcept;
    // Around an awaiter's start of a task of this chain. leaveStart() is true
    // when the leaving thread tore the chain down: it touches nothing of it.
    void enterStart() noexcept;
    bool leaveStart() noexcept;

protected:
    ~TaskRoot() = default;
    virtual void destroyChain() noexcept = 0;
    virtual void destroyFinished() noexcept = 0;

private:
    // True when the caller tears the chain down now: nobody is starting it.
    bool claimTeardown(std::uint32_t kind) noexcept;

    static constexpr std::uint32_t abandonedBit = 1U << 31;
    static constexpr std::uint32_t finishedBit = 1U << 30;
    static constexpr std::uint32_t startsMask = finishedBit - 1;
    // The threads starting a task of the chain, and the teardown they owe.
    std::atomic<std::uint32_t> starts_{0};
};

struct PromiseBase {
    std::coroutine_handle<> continuation;
    TaskRoot* root = nullptr;
    ExecutorRef resumeExecutor;         // where the continuation resumes (none: wherever we finish)
    bool keepsExecutor = true;          // tasks awaited from here come back to the current executor
    // Set by whichever comes second of the awaiter deciding to suspend and this
    // task finishing: the awaiter goes on by itself when the task finished
    // first, and the task resumes it otherwise.
    std::atomic<bool> settled{false};

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;

    // Hands control back to the awaiting coroutine at final suspension.
    std::coroutine_handle<> resumeContinuation() noexcept;
    // At final suspension: the awaiter to resume, or nothing if it has not
    // suspended yet (it then sees the task finished and goes on itself).
    std::coroutine_handle<> finish() noexcept;
    // Runs the awaited task (this promise's) from its awaiter until it first
    // suspends or finishes; true if the awaiter must now suspend.
    bool startFromAwaiter(std::coroutine_handle<> self) noexcept;
};

// Resumes `handle` on `target`: at once if target refers to no executor or is
// the calling thread's executor, otherwise by posting a ResumeJob there (which
// abandons the chain when the executor is gone).
void resumeAt(const ExecutorRef& target, std::coroutine_handle<> handle, TaskRoot* root);

// A posted resumption of a suspended coroutine chain. Runs the chain when
// called; if it is destroyed without ever being called (its executor dropped
// it), the chain is abandoned instead.
class ResumeJob {
public:
    ResumeJob(std::coroutine_handle<> handle, TaskRoot* root, ExecutorRef target);
    void operator()() const;

private:
    struct State {
        std::coroutine_handle<> handle;
        TaskRoot* root;
        ExecutorRef target;
        std::atomic<bool> claimed{false};
        ~State();
    };
    std::shared_ptr<State> state_;
};

template <typename Promise>
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        return handle.promise().finish();
    }
    void await_resume() const noexcept {}
};

template <typename T>
class TaskPromise : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter<TaskPromise> final_suspend() const noexcept { return {}; }
    void return_value(T value) { result_.template emplace<1>(std::move(value)); }
    void unhandled_exception() noexcept { result_.template emplace<2>(std::current_exception()); }

    T take() {
        if (result_.index() == 2) std::rethrow_exception(std::get<2>(result_));
        return std::move(std::get<1>(result_));
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> result_;
};

template <>
class TaskPromise<void> : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter<TaskPromise> final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    void take() {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
};

template <typename P>
concept OurPromise = std::derived_from<P, PromiseBase>;

} // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool isValid() const { return static_cast<bool>(handle_); }

    class Awaiter {
    public:
        explicit Awaiter(Handle handle) : handle_(handle) {}
        bool await_ready() const noexcept { return false; }
        // Runs the task here and now. A task that finishes before it suspends
        // lets the awaiter go on without suspending, so a loop of such awaits
        // runs in constant stack (no frame resumes another from inside
        // itself, whether or not the compiler turns that into a jump).
        template <detail::OurPromise P>
        bool await_suspend(std::coroutine_handle<P> awaiting) noexcept {
            promise_type& child = handle_.promise();
            const detail::PromiseBase& parent = awaiting.promise();
            child.continuation = awaiting;
            child.root = parent.root;
            child.resumeExecutor = parent.keepsExecutor ? Executor::currentRef() : ExecutorRef();
            return child.startFromAwaiter(handle_);
        }
        T await_resume() { return handle_.promise().take(); }

    private:
        Handle handle_;
    };

    // `co_await task()` or `co_await std::move(task)`: runs the task to its end.
    Awaiter operator co_await() && noexcept { return Awaiter(handle_); }

private:
    Handle handle_;
};

namespace detail {

template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

} // namespace detail

} // namespace velmora
