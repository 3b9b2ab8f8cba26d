#pragma once

#include "platform/runtime/Mutex.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>

namespace velmora {

// Watches from a thread of its own that the main thread keeps turning its event loop, and
// calls `stalled` (on that thread, once a stall) when it has not for `limit`. The show-history
// shortcut stops the whole desktop's keyboard at its press until the main thread has seen it;
// a main thread that hangs then must not leave every application without a keyboard.
class MainThreadStallWatch {
public:
    using Clock = std::chrono::steady_clock;

    // The rule, apart from the thread: each turn of the watch is told the time and the last
    // beat the main thread gave; true when the stall is to be acted on (once until a new beat).
    class Rule {
    public:
        explicit Rule(Clock::duration limit) : limit_(limit) {}
        bool turn(Clock::time_point now, Clock::time_point lastBeat);

    private:
        Clock::duration limit_;
        bool acted_ = false;
    };

    // `postToMain` runs a function on the main thread's loop (it may drop it once the main
    // thread's owner is gone); the watch beats every `beat`.
    MainThreadStallWatch(std::function<void(std::function<void()>)> postToMain, std::function<void()> stalled,
                         Clock::duration beat, Clock::duration limit);
    ~MainThreadStallWatch();
    MainThreadStallWatch(const MainThreadStallWatch&) = delete;
    MainThreadStallWatch& operator=(const MainThreadStallWatch&) = delete;

private:
    void run();

    std::function<void(std::function<void()>)> postToMain_;
    std::function<void()> stalled_;
    Clock::duration beat_;
    Rule rule_;
    // Shared with the beats on their way, which may run after the watch is gone.
    struct Beats {
        std::atomic<Clock::rep> last{Clock::now().time_since_epoch().count()};
        std::atomic<bool> pending{false};
    };
    std::shared_ptr<Beats> beats_ = std::make_shared<Beats>();
    Mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace velmora
