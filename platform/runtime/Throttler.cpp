/*
 * The posted first call and the timer callback both share ownership of State, so they may outlive
 * the Throttler; the alive flag, cleared on destruction, then makes them do nothing.
 */
#include "platform/runtime/Throttler.hpp"

namespace velmora {

Throttler::Throttler(Executor& executor, std::chrono::nanoseconds interval)
    : state_(std::make_shared<State>(executor, interval)) {}

Throttler::~Throttler() {
    state_->alive = false;
    state_->trailing = nullptr;
    state_->timer.cancel();
}

void Throttler::call(std::function<void()> fn) {
    if (state_->intervalOpen) {
        state_->trailing = std::move(fn);
        return;
    }
    openInterval(state_);
    state_->executor->post([state = state_, fn = std::move(fn)] {
        if (state->alive) fn();
    });
}

void Throttler::cancel() { state_->trailing = nullptr; }

void Throttler::openInterval(const std::shared_ptr<State>& state) {
    state->intervalOpen = true;
    state->timer = state->executor->postAfter(state->interval, [state] {
        if (!state->alive) return;
        std::function<void()> trailing = std::exchange(state->trailing, nullptr);
        if (!trailing) {
            state->intervalOpen = false;
            return;
        }
        // Opened before the run, so the interval counts from the start of trailing(), and a
        // Throttler destroyed inside trailing() cancels this new timer.
        openInterval(state);
        trailing();
    });
}

} // namespace velmora
