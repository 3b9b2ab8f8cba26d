#pragma once

#include <atomic>
#include <memory>

namespace velmora {

// Returned by Executor::postAfter. cancel() keeps the delayed function from
// running; it is idempotent and may be called from any thread. Cancelling from
// the executor's own thread is exact; from another thread a function that has
// already started keeps running. A default-constructed handle refers to no timer.
// Dropping the handle does not cancel the timer.
class TimerHandle {
public:
    struct State {
        std::atomic<bool> cancelled{false};
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<State> state_;
};

} // namespace velmora
