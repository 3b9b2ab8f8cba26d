#include "platform/runtime/ThreadedExecutor.hpp"

#include "platform/runtime/Mutex.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

namespace velmora {

struct ThreadedExecutor::State {
    struct Timer {
        TimePoint due;
        std::uint64_t sequence;
        std::function<void()> fn;
        std::shared_ptr<TimerHandle::State> state;
    };
    struct Later {
        bool operator()(const Timer& a, const Timer& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    Mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> ready GUARDED_BY(mutex);
    std::priority_queue<Timer, std::vector<Timer>, Later> timers GUARDED_BY(mutex);
    std::uint64_t nextSequence GUARDED_BY(mutex) = 0;
    // Work taken off `ready` whose run has not ended.
    std::size_t running GUARDED_BY(mutex) = 0;
    bool stopping GUARDED_BY(mutex) = false;
    bool closed GUARDED_BY(mutex) = false;
    // Workers waiting for work or for the next timer.
    std::size_t waiting GUARDED_BY(mutex) = 0;
    // The most workers there may be.
    std::size_t threadLimit = 1;
    // Started as work comes (startWorkerIfNeeded) and joined by shutdown().
    std::vector<std::thread> threads GUARDED_BY(mutex);
};

ThreadedExecutor::ThreadedExecutor(std::string name, std::size_t threadCount)
    : name_(std::move(name)), state_(std::make_unique<State>()) {
    state_->threadLimit = std::max<std::size_t>(threadCount, 1);
}

std::size_t ThreadedExecutor::startedThreadCount() const {
    MutexLock lock(state_->mutex);
    return state_->threads.size();
}

void ThreadedExecutor::startWorkerIfNeeded(std::size_t queued) {
    State& s = *state_;
    s.mutex.assertHeld();
    // Each queued function has a waiting worker to take it, or a new one starts.
    const bool wanted = s.threads.empty() || queued > s.waiting;
    if (s.stopping || !wanted || s.threads.size() >= s.threadLimit) return;
    if (s.threads.capacity() == 0) s.threads.reserve(s.threadLimit);
    try {
        s.threads.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
        // The workers already started take the work; with none, the work cannot run.
        if (s.threads.empty()) throw;
    }
}

ThreadedExecutor::~ThreadedExecutor() { shutdown(); }

void ThreadedExecutor::shutdown() {
    State& s = *state_;
    std::vector<std::thread> started;
    {
        MutexLock lock(s.mutex);
        if (s.stopping) return;
        s.stopping = true;
        // No worker starts once stopping is set.
        started.swap(s.threads);
    }
    s.wake.notify_all();
    for (auto& thread : started) thread.join();
    // Whatever is left is dropped. Destroying it may post more (dropped at once,
    // the executor being closed), so loop until nothing remains.
    for (;;) {
        std::deque<std::function<void()>> ready;
        std::vector<State::Timer> timers;
        {
            MutexLock lock(s.mutex);
            s.closed = true;
            ready.swap(s.ready);
            while (!s.timers.empty()) {
                timers.push_back(std::move(const_cast<State::Timer&>(s.timers.top())));
                s.timers.pop();
            }
        }
        if (ready.empty() && timers.empty()) break;
    }
    // Closed, work coming back through a handle is dropped by post() as any other; from here on
    // it is dropped before it reaches this executor, which may now be destroyed.
    closeRefs();
}

void ThreadedExecutor::post(std::function<void()> fn) {
    State& s = *state_;
    {
        MutexLock lock(s.mutex);
        if (!s.closed) {
            startWorkerIfNeeded(s.ready.size() + 1); // throws before fn is taken when none can start
            s.ready.push_back(std::move(fn));
            s.wake.notify_one();
            return;
        }
    }
    // Closed: fn is dropped here, outside the lock.
}

TimerHandle ThreadedExecutor::postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) {
    State& s = *state_;
    auto state = std::make_shared<TimerHandle::State>();
    {
        MutexLock lock(s.mutex);
        if (!s.stopping) {
            startWorkerIfNeeded(1); // a worker to wait for it, unless one waits already
            s.timers.push(State::Timer{Clock::now() + std::max(delay, std::chrono::nanoseconds::zero()),
                                       s.nextSequence++, std::move(fn), state});
            s.wake.notify_one();
            return TimerHandle(state);
        }
    }
    return TimerHandle(state);
}

Executor::TimePoint ThreadedExecutor::now() const { return Clock::now(); }

bool ThreadedExecutor::isIdle() const {
    MutexLock lock(state_->mutex);
    return state_->ready.empty() && state_->running == 0;
}

void ThreadedExecutor::workerLoop() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    CurrentScope scope(this);
    State& s = *state_;
    MutexUniqueLock lock(s.mutex);
    for (;;) {
        std::vector<State::Timer> garbage; // cancelled timers, destroyed outside the lock
        const TimePoint current = Clock::now();
        while (!s.timers.empty() && (s.timers.top().due <= current || s.timers.top().state->cancelled.load())) {
            State::Timer timer = std::move(const_cast<State::Timer&>(s.timers.top()));
            s.timers.pop();
            if (timer.state->cancelled.load()) {
                garbage.push_back(std::move(timer));
            } else {
                s.ready.push_back([state = timer.state, fn = std::move(timer.fn)] {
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
        if (!s.ready.empty()) {
            std::function<void()> fn = std::move(s.ready.front());
            s.ready.pop_front();
            ++s.running;
            lock.unlock();
            fn();
            fn = nullptr;
            lock.lock();
            --s.running;
            continue;
        }
        if (s.stopping) return;
        ++s.waiting;
        if (s.timers.empty()) {
            lock.wait(s.wake);
        } else {
            // A copy: the wait releases the lock, and a timer posted meanwhile may
            // reallocate the heap the top entry lives in.
            const auto due = s.timers.top().due;
            lock.waitUntil(s.wake, due);
        }
        --s.waiting;
    }
}

} // namespace velmora
