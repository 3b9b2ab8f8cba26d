#pragma once

#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

// The main thread's executor (the main actor), driven by the Qt event loop.
// Create it on the thread that runs the event loop, after the application
// object; post() and postAfter() may be called from any thread and run the
// work on that thread, in posting order. Timers are kept here and waited for
// with one precise single-shot QTimer.
//
// Destroying it drops whatever is pending without running it, and whatever
// comes back to it later (coroutines waiting on it are destroyed, see Task.hpp).
class QtMainExecutor final : public QObject, public Executor {
public:
    explicit QtMainExecutor(QObject* parent = nullptr);
    ~QtMainExecutor() override;

    void post(std::function<void()> fn) override;
    TimerHandle postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) override;
    TimePoint now() const override;

private:
    struct Timer {
        TimePoint due;
        std::uint64_t sequence;
        std::function<void()> fn;
        std::shared_ptr<TimerHandle::State> state;
    };

    void runReady();
    void moveDueTimers();
    void armTimer();
    void requestRun();

    Mutex mutex_;
    std::deque<std::function<void()>> ready_ GUARDED_BY(mutex_);
    std::vector<Timer> timers_ GUARDED_BY(mutex_); // a heap ordered by due time, then posting order
    std::uint64_t nextSequence_ GUARDED_BY(mutex_) = 0;
    bool runRequested_ GUARDED_BY(mutex_) = false;
    bool closed_ GUARDED_BY(mutex_) = false;
    QTimer timer_;
};

} // namespace velmora
