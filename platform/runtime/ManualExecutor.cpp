/*
 * Runs posted work and timers on the thread that drives it, in virtual time read from a
 * ManualClock. post() and postAfter() only queue; takeReady() moves due timers behind the ready
 * work and hands out one function, which runOne() runs. advance() steps the clock from one due
 * time to the next. Queued functions are run and dropped outside mutex_, since they may post back
 * to this executor.
 */
#include "platform/runtime/ManualExecutor.hpp"

#include <algorithm>
#include <optional>

namespace velmora {

ManualExecutor::ManualExecutor() : ownClock_(std::make_unique<ManualClock>()), clock_(ownClock_.get()) {}

ManualExecutor::ManualExecutor(ManualClock& clock) : clock_(&clock) {}

ManualExecutor::~ManualExecutor() {
    // Resumptions coming back from other threads are dropped from here on.
    closeRefs();
    {
        MutexLock lock(mutex_);
        // Set before the queues are emptied, so work posted while their functions are being
        // destroyed is turned away and dropPending() comes to an end.
        closed_ = true;
    }
    dropPending();
}

void ManualExecutor::dropPending() {
    // Destroying a dropped function may post more work (a coroutine being torn
    // down completes its join state); that is dropped at once because the
    // executor is closed, but the loop makes sure nothing is left behind.
    for (;;) {
        std::deque<std::function<void()>> ready;
        std::vector<Timer> timers;
        {
            MutexLock lock(mutex_);
            ready.swap(ready_);
            timers.swap(timers_);
        }
        if (ready.empty() && timers.empty()) return;
    }
}

void ManualExecutor::post(std::function<void()> fn) {
    MutexUniqueLock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return; // fn is destroyed here, outside the lock
    }
    ready_.push_back(std::move(fn));
}

TimerHandle ManualExecutor::postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) {
    auto state = std::make_shared<TimerHandle::State>();
    MutexUniqueLock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return TimerHandle(state);
    }
    // A negative delay counts as zero; the sequence number keeps timers with the same due time in
    // posting order.
    timers_.push_back(Timer{clock_->monotonicNow() + std::max(delay, std::chrono::nanoseconds::zero()),
                            nextSequence_++, std::move(fn), state});
    return TimerHandle(state);
}

Executor::TimePoint ManualExecutor::now() const { return clock_->monotonicNow(); }

std::function<void()> ManualExecutor::takeReady() {
    std::vector<Timer> garbage; // cancelled timers, destroyed after the lock is released
    std::function<void()> fn;
    {
        MutexLock lock(mutex_);
        const TimePoint current = clock_->monotonicNow();
        // Timers that are due join the ready queue in due order.
        std::vector<Timer> due;
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->state->cancelled.load()) {
                garbage.push_back(std::move(*it));
                it = timers_.erase(it);
            } else if (it->due <= current) {
                due.push_back(std::move(*it));
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        for (auto& timer : due) {
            auto state = timer.state;
            // Checked again at run time, since work ahead of it in the queue may cancel the timer
            // after it has become due.
            ready_.push_back([state, fn = std::move(timer.fn)] {
                if (!state->cancelled.load()) fn();
            });
        }
        if (!ready_.empty()) {
            fn = std::move(ready_.front());
            ready_.pop_front();
        }
    }
    return fn;
}

bool ManualExecutor::runOne() {
    std::function<void()> fn = takeReady();
    if (!fn) return false;
    CurrentScope scope(this);
    fn();
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t ran = 0;
    while (runOne()) ++ran;
    return ran;
}

std::size_t ManualExecutor::advance(std::chrono::nanoseconds by) {
    // Fixed before any work runs, so timers posted on the way count too. With a timer that posts
    // itself again every 10 ms, advance(25 ms) runs it at 10 and 20 ms, leaves the next one due at
    // 30 ms and stops the clock at 25 ms.
    const TimePoint target = clock_->monotonicNow() + std::max(by, std::chrono::nanoseconds::zero());
    std::size_t ran = runUntilIdle();
    for (;;) {
        std::optional<TimePoint> next;
        {
            MutexLock lock(mutex_);
            for (const auto& timer : timers_) {
                if (timer.state->cancelled.load() || timer.due > target) continue;
                if (!next || timer.due < *next) next = timer.due;
            }
        }
        if (!next) break;
        clock_->advance(*next - clock_->monotonicNow());
        ran += runUntilIdle();
    }
    // If the work itself moved the clock past target, this step is negative and
    // ManualClock::advance() ignores it.
    clock_->advance(target - clock_->monotonicNow());
    return ran + runUntilIdle();
}

std::size_t ManualExecutor::pendingCount() const {
    MutexLock lock(mutex_);
    auto live = std::count_if(timers_.begin(), timers_.end(),
                              [](const Timer& t) { return !t.state->cancelled.load(); });
    return ready_.size() + static_cast<std::size_t>(live);
}

std::size_t ManualExecutor::runUntilAllIdle(std::initializer_list<ManualExecutor*> executors) {
    std::size_t total = 0;
    for (;;) {
        std::size_t ran = 0;
        for (ManualExecutor* executor : executors) ran += executor->runUntilIdle();
        // Work on one executor may post to another, so only a full pass that ran nothing ends the
        // loop. With A posting to B and B back to A, passes over {A, B} run 2, 1 and 0 functions,
        // and the total is 3.
        if (ran == 0) return total;
        total += ran;
    }
}

} // namespace velmora
