#pragma once

#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>

namespace velmora {

// `co_await sleepFor(executor, 300ms)` suspends the current task for a while,
// timed by `executor` (so a ManualExecutor sleeps in virtual time). The task then
// continues on the executor it slept from. With a token, cancelling it wakes the
// sleeper early with CancelledError; a token that is already cancelled throws
// at once. A zero delay still lets work that is already queued run first.
class SleepAwaiter {
public:
    SleepAwaiter(Executor& executor, std::chrono::nanoseconds delay, CancellationToken token)
        : executor_(&executor), delay_(delay), token_(std::move(token)) {}

    bool await_ready() const noexcept { return token_.isCancelled(); }
    template <detail::OurPromise P>
    void await_suspend(std::coroutine_handle<P> handle) {
        suspend(handle, handle.promise().root);
    }
    // Throws CancelledError if the token was cancelled.
    void await_resume() const;

private:
    struct State;
    class WakeOnTimer;
    void suspend(std::coroutine_handle<> handle, detail::TaskRoot* root);

    Executor* executor_;
    std::chrono::nanoseconds delay_;
    CancellationToken token_;
    std::shared_ptr<State> state_;
};

inline SleepAwaiter sleepFor(Executor& executor, std::chrono::nanoseconds delay, CancellationToken token = {}) {
    return SleepAwaiter(executor, delay, std::move(token));
}

} // namespace velmora
