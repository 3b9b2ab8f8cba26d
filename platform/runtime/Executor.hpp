#pragma once

#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>

namespace velmora {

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
class Executor {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    virtual ~Executor() = default;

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

    // The executor whose work the calling thread is running, or nullptr on a
    // thread that is not running executor work.
    static Executor* current();

protected:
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
};

} // namespace velmora
