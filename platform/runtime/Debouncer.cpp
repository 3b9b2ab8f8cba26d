/*
 * Delays a function through the executor's timer; call() and cancel() raise a shared generation
 * number, which a timer function compares with its own before running.
 */
#include "platform/runtime/Debouncer.hpp"

namespace velmora {

Debouncer::Debouncer(Executor& executor, std::chrono::nanoseconds delay) : executor_(executor), delay_(delay) {}

Debouncer::~Debouncer() { cancel(); }

void Debouncer::call(std::function<void()> fn) {
    timer_.cancel();
    const std::uint64_t generation = ++state_->generation;
    state_->pending = true;
    timer_ = executor_.postAfter(delay_, [state = state_, generation, fn = std::move(fn)] {
        if (state->generation != generation) return;
        // Cleared before fn runs, so a call() made from inside fn sets it again and it stays set.
        state->pending = false;
        fn();
    });
}

void Debouncer::cancel() {
    timer_.cancel();
    ++state_->generation;
    state_->pending = false;
}

bool Debouncer::isPending() const { return state_->pending; }

} // namespace velmora
