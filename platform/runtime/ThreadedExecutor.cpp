#include "platform/runtime/ThreadedExecutor.hpp"

#include <pthread.h>

namespace velmora {

ThreadedExecutor::ThreadedExecutor(std::string name, std::size_t threadCount) : name_(std::move(name)) {
    if (threadCount == 0) threadCount = 1;
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { workerLoop(); });
}

ThreadedExecutor::~ThreadedExecutor() { shutdown(); }

void ThreadedExecutor::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
    // Whatever is left is dropped. Destroying it may post more (dropped at once,
    // the executor being closed), so loop until nothing remains.
    for (;;) {
        std::deque<std::function<void()>> ready;
        std::vector<Timer> timers;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            ready.swap(ready_);
            while (!timers_.empty()) {
                timers.push_back(std::move(const_cast<Timer&>(timers_.top())));
                timers_.pop();
            }
        }
        if (ready.empty() && timers.empty()) return;
    }
}

void ThreadedExecutor::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            ready_.push_back(std::move(fn));
            wake_.notify_one();
            return;
        }
    }
    // Closed: fn is dropped here, outside the lock.
}

TimerHandle ThreadedExecutor::postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) {
    auto state = std::make_shared<TimerHandle::State>();
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            timers_.push(Timer{Clock::now() + std::max(delay, std::chrono::nanoseconds::zero()), nextSequence_++,
                               std::move(fn), state});
            wake_.notify_one();
            return TimerHandle(state);
        }
    }
    return TimerHandle(state);
}

Executor::TimePoint ThreadedExecutor::now() const { return Clock::now(); }

void ThreadedExecutor::workerLoop() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    CurrentScope scope(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        std::vector<Timer> garbage; // cancelled timers, destroyed outside the lock
        const TimePoint current = Clock::now();
        while (!timers_.empty() && (timers_.top().due <= current || timers_.top().state->cancelled.load())) {
            Timer timer = std::move(const_cast<Timer&>(timers_.top()));
            timers_.pop();
            if (timer.state->cancelled.load()) {
                garbage.push_back(std::move(timer));
            } else {
                ready_.push_back([state = timer.state, fn = std::move(timer.fn)] {
                    if (!state->cancelled.load()) fn();
                });
            }
        }
        if (!garbage.empty()) {
            lock.unlock();
            garbage.clear();
            lock.lock();
            continue;
        }
        if (!ready_.empty()) {
            std::function<void()> fn = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            fn();
            fn = nullptr;
            lock.lock();
            continue;
        }
        if (stopping_) return;
        if (timers_.empty()) {
            wake_.wait(lock);
        } else {
            // A copy: the wait releases the lock, and a timer posted meanwhile may
            // reallocate the heap the top entry lives in.
            const auto due = timers_.top().due;
            wake_.wait_until(lock, due);
        }
    }
}

} // namespace velmora
