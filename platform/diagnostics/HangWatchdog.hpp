#pragma once

#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ThreadAnnotations.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace velmora {

class Clock;
class Executor;

// Watches the main executor for hangs: each check posts a heartbeat to it and, while
// the last heartbeat has not run, measures how long it has waited on the Clock's
// monotonic time. A wait that reaches the threshold is one hang, reported once (from
// the checking thread, while the main thread is still stuck); the next hang is counted
// only after a heartbeat has run again.
//
// check() is the whole rule, so tests drive it by hand on a ManualClock and a
// ManualExecutor; start() runs it every `checkInterval` of real time on a thread of
// its own until stop() or destruction.
class HangWatchdog {
public:
    struct Options {
        std::chrono::milliseconds threshold{2000};
        std::chrono::milliseconds checkInterval{500};
    };
    // Called with how long the main executor had not answered when the hang was counted.
    using HangHandler = std::function<void(std::chrono::milliseconds unanswered)>;

    HangWatchdog(Executor& main, const Clock& clock, Options options, HangHandler onHang);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // One check; returns true when it counted a hang.
    bool check();

    void start();
    void stop();

    // Hangs counted since construction.
    std::int64_t hangsCounted() const;

private:
    struct Heartbeat {
        Mutex mutex;
        bool pending GUARDED_BY(mutex) = false;
    };

    Executor& main_;
    const Clock& clock_;
    Options options_;
    HangHandler onHang_;
    std::shared_ptr<Heartbeat> heartbeat_;

    mutable Mutex mutex_;
    std::chrono::steady_clock::time_point postedAt_ GUARDED_BY(mutex_);
    bool hangReported_ GUARDED_BY(mutex_) = false;
    std::int64_t hangs_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace velmora
