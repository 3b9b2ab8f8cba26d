#include "platform/runtime/SleepFor.hpp"

#include "platform/runtime/CancelledError.hpp"

namespace velmora {

// Shared by the timer, the cancel callback and the sleeping coroutine. Whoever
// claims it first wakes the sleeper; the other does nothing.
struct SleepAwaiter::State {
    std::coroutine_handle<> handle;
    detail::TaskRoot* root = nullptr;
    ExecutorRef target;
    std::atomic<bool> claimed{false};
    std::atomic<bool> cancelled{false};
    CancellationToken::Registration registration;
};

// The timer's function. If the executor drops it unrun, the sleeping chain is
// abandoned (unless cancellation already woke it).
class SleepAwaiter::WakeOnTimer {
public:
    explicit WakeOnTimer(std::shared_ptr<State> state) : guard_(std::make_shared<Guard>(std::move(state))) {}
    void operator()() const;

private:
    struct Guard {
        explicit Guard(std::shared_ptr<State> s) : state(std::move(s)) {}
        ~Guard();
        std::shared_ptr<State> state;
    };
    std::shared_ptr<Guard> guard_;
};

void SleepAwaiter::WakeOnTimer::operator()() const {
    auto& state = *guard_->state;
    if (state.claimed.exchange(true)) return;
    detail::resumeAt(state.target, state.handle, state.root);
}

SleepAwaiter::WakeOnTimer::Guard::~Guard() {
    if (!state->claimed.exchange(true)) state->root->abandon();
}

void SleepAwaiter::suspend(std::coroutine_handle<> handle, detail::TaskRoot* root) {
    auto state = std::make_shared<State>();
    state->handle = handle;
    state->root = root;
    state->target = Executor::currentRef();
    state_ = state;
    // Once the cancel callback or the timer is armed, the coroutine may resume
    // and destroy this awaiter on another thread: only locals from here on.
    Executor* const executor = executor_;
    const ExecutorRef sleepingOn = executor_->ref();
    const std::chrono::nanoseconds delay = delay_;
    const CancellationToken token = token_;
    std::weak_ptr<State> weak = state;
    // The callback never resumes inline (it may run right here, inside
    // await_suspend): it posts the wake-up to the sleep's executor, which may be
    // gone by the time the token is cancelled.
    state->registration = token.onCancel([weak, sleepingOn] {
        auto s = weak.lock();
        if (!s || s->claimed.exchange(true)) return;
        s->cancelled.store(true);
        sleepingOn.post(detail::ResumeJob(s->handle, s->root, s->target));
    });
    if (!state->claimed.load()) executor->postAfter(delay, WakeOnTimer(state));
}

void SleepAwaiter::await_resume() const {
    if (!state_ || state_->cancelled.load()) throw CancelledError();
}

} // namespace velmora
