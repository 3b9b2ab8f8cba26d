#pragma once

#include "platform/runtime/Executor.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora {

// Runs the last of a burst of calls once the calls have stopped for `delay`
// (the popup's search field, for instance):
//
//   Debouncer search(main, std::chrono::milliseconds(300));
//   search.call([this, query] { runSearch(query); });   // every keystroke
//
// Each call() replaces the pending function and restarts the delay. The function
// runs on the executor. cancel() and destruction drop the pending function.
// Use it from one thread at a time, normally the executor's own.
class Debouncer {
public:
    Debouncer(Executor& executor, std::chrono::nanoseconds delay);
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void call(std::function<void()> fn);
    void cancel();
    bool isPending() const;

private:
    struct State {
        std::uint64_t generation = 0;
        bool pending = false;
    };

    Executor& executor_;
    std::chrono::nanoseconds delay_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    TimerHandle timer_;
};

} // namespace velmora
