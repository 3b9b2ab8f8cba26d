/*
 * A thread of its own posts beats to the main loop and measures how long ago one last ran there.
 * The two threads share just the atomics in the beats; the mutex covers the stop flag.
 */
#include "app/desktop/hotkeys/MainThreadStallWatch.hpp"

namespace velmora {

bool MainThreadStallWatch::Rule::turn(Clock::time_point now, Clock::time_point lastBeat) {
    // With a limit of 2 s, a beat 1.9 s old rearms the rule, while one exactly 2 s old already
    // counts as a stall.
    if (now - lastBeat < limit_) {
        acted_ = false;
        return false;
    }
    if (acted_) return false;
    acted_ = true;
    return true;
}

MainThreadStallWatch::MainThreadStallWatch(std::function<void(std::function<void()>)> postToMain,
                                           std::function<void()> stalled, Clock::duration beat, Clock::duration limit)
    : postToMain_(std::move(postToMain)), stalled_(std::move(stalled)), beat_(beat), rule_(limit) {
    thread_ = std::thread([this] { run(); });
}

MainThreadStallWatch::~MainThreadStallWatch() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The lock is released before this join, because the thread must retake the mutex to see the
    // flag.
    thread_.join();
}

void MainThreadStallWatch::run() {
    MutexUniqueLock lock(mutex_);
    while (!lock.waitFor(wake_, beat_, [this]() REQUIRES(mutex_) { return stopping_; })) {
        // One beat on its way at a time: a stalled loop does not pile them up.
        if (!beats_->pending.exchange(true)) {
            postToMain_([beats = beats_] {
                beats->last.store(Clock::now().time_since_epoch().count());
                beats->pending.store(false);
            });
        }
        const Clock::time_point lastBeat{Clock::duration(beats_->last.load())};
        if (rule_.turn(Clock::now(), lastBeat)) stalled_();
    }
}

} // namespace velmora
