#pragma once

#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

class Executor;

namespace detail {
class ExecutorLifeline;
}

// A handle on an executor that may outlive it. The coroutine runtime keeps one
// wherever a task is to come back to an executor later (the executor it
// awaited from, slept from, joined from), because by the time the awaited work
// ends on another thread the executor may be gone: work posted through the
// handle once its executor has been destroyed (or has shut down) is dropped,
// never handed to it, and a coroutine chain it would have resumed is destroyed
// (see Task.hpp). A default-constructed handle refers to no executor.
class ExecutorRef {
public:
    ExecutorRef() = default;

    explicit operator bool() const { return static_cast<bool>(line_); }
    // Whether the calling thread is running the referred executor's work.
    bool isCurrent() const;
    // Posts fn to the executor, or drops it when the executor is gone or going
    // (or when the handle refers to none). A dropped function is destroyed on
    // the calling thread, once the executor has been let go.
    void post(std::function<void()> fn) const;

    // A handle on the executor `line` is shared with; Executor::ref() makes them.
    explicit ExecutorRef(std::shared_ptr<detail::ExecutorLifeline> line) : line_(std::move(line)) {}

private:
    std::shared_ptr<detail::ExecutorLifeline> line_;
};

// Somewhere to run work: a serial queue, a thread pool, the main thread or, in
// tests, a ManualExecutor driven by hand in virtual time.
//
//   queue.post([] { ... });                          // runs soon, in posting order
//   TimerHandle t = queue.postAfter(300ms, [] { ... });
//   t.cancel();                                      // it will not run
//
// Work posted to an executor that has shut down is dropped: the function is
// destroyed without running (coroutines waiting on it are destroyed too, see
// Task.hpp). Each implementation documents what happens to pending work when
// it is destroyed. Functions must not throw.
//
// Every implementation calls closeRefs() in its destructor before anything its
// post() uses is destroyed (a ThreadedExecutor does so as it shuts down), so
// that work coming back through an ExecutorRef from another thread never
// reaches a destroyed executor.
class Executor {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    Executor();
    virtual ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once `delay` has passed on this executor's clock. A delay of zero
    // or less makes the function due at once (it still runs after work that is
    // already queued).
    virtual TimerHandle postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) = 0;
    // The executor's monotonic time: real for threaded executors, virtual for
    // ManualExecutor.
    virtual TimePoint now() const = 0;
    // Whether no work is queued here or running now (timers not yet due aside):
    // work posted before this call has all finished. False when the executor
    // cannot tell.
    virtual bool isIdle() const { return false; }

    // A handle on this executor that stays safe to post through after it is gone.
    ExecutorRef ref() const { return ExecutorRef(lifeline_); }

    // The executor whose work the calling thread is running, or nullptr on a
    // thread that is not running executor work.
    static Executor* current();
    // The same as a handle; none on a thread that is not running executor work.
    static ExecutorRef currentRef();

protected:
    // From here on, work posted through this executor's handles is dropped;
    // returns once every such post already under way has returned. Idempotent.
    void closeRefs() noexcept;

    // Marks the calling thread as running this executor's work for its lifetime.
    class CurrentScope {
    public:
        explicit CurrentScope(Executor* executor);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        Executor* previous_;
    };

private:
    std::shared_ptr<detail::ExecutorLifeline> lifeline_;
};

} // namespace velmora
