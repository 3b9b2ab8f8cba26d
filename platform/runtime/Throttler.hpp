#pragma once

#include "platform/runtime/Executor.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace velmora {

// Runs a function at most once per `interval`:
//
//   Throttler refresh(main, std::chrono::seconds(1));
//   refresh.call([this] { reload(); });
//
// A call when no interval is open runs at once (posted to the executor) and
// opens an interval. Calls during an open interval are folded into one trailing
// call: the last function given runs when the interval ends, and opens the next
// interval. So a burst gives one call at its start and one at most `interval`
// later, never two within an interval. cancel() drops the trailing call (the
// open interval still holds); destruction drops everything not yet run.
// Use it from one thread at a time, normally the executor's own.
class Throttler {
public:
    Throttler(Executor& executor, std::chrono::nanoseconds interval);
    ~Throttler();
    Throttler(const Throttler&) = delete;
    Throttler& operator=(const Throttler&) = delete;

    void call(std::function<void()> fn);
    void cancel();

private:
    struct State {
        State(Executor& e, std::chrono::nanoseconds i) : executor(&e), interval(i) {}
        Executor* executor;
        std::chrono::nanoseconds interval;
        bool alive = true;
        bool intervalOpen = false;
        std::function<void()> trailing;
        TimerHandle timer;
    };
    static void openInterval(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace velmora
