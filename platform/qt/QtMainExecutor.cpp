#include "platform/qt/QtMainExecutor.hpp"

#include <QMetaObject>

#include <algorithm>
#include <optional>

namespace velmora {

namespace {

bool laterThan(const auto& a, const auto& b) {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

} // namespace

QtMainExecutor::QtMainExecutor(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        moveDueTimers();
        runReady();
    });
}

QtMainExecutor::~QtMainExecutor() {
    // Resumptions coming back from other threads (a task that awaited work on a
    // queue) are dropped from here on.
    closeRefs();
    timer_.stop();
    // Dropped work is destroyed outside the lock; destroying it may post more,
    // which is dropped at once because the executor is closed.
    for (;;) {
        std::deque<std::function<void()>> ready;
        std::vector<Timer> timers;
        {
            MutexLock lock(mutex_);
            closed_ = true;
            ready.swap(ready_);
            timers.swap(timers_);
        }
        if (ready.empty() && timers.empty()) break;
    }
}

void QtMainExecutor::post(std::function<void()> fn) {
    {
        MutexLock lock(mutex_);
        if (closed_) return; // fn is dropped after the lock is released
        ready_.push_back(std::move(fn));
        if (runRequested_) return;
        runRequested_ = true;
    }
    requestRun();
}

TimerHandle QtMainExecutor::postAfter(std::chrono::nanoseconds delay, std::function<void()> fn) {
    auto state = std::make_shared<TimerHandle::State>();
    {
        MutexLock lock(mutex_);
        if (closed_) return TimerHandle(state);
        timers_.push_back(Timer{Clock::now() + std::max(delay, std::chrono::nanoseconds::zero()), nextSequence_++,
                                std::move(fn), state});
        std::push_heap(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) { return laterThan(a, b); });
    }
    // The QTimer lives on the main thread: re-arm it there.
    QMetaObject::invokeMethod(this, [this] { armTimer(); }, Qt::QueuedConnection);
    return TimerHandle(state);
}

Executor::TimePoint QtMainExecutor::now() const { return Clock::now(); }

void QtMainExecutor::requestRun() {
    QMetaObject::invokeMethod(this, [this] { runReady(); }, Qt::QueuedConnection);
}

void QtMainExecutor::moveDueTimers() {
    std::vector<Timer> garbage; // cancelled timers, destroyed outside the lock
    {
        MutexLock lock(mutex_);
        const TimePoint current = Clock::now();
        auto later = [](const Timer& a, const Timer& b) { return laterThan(a, b); };
        while (!timers_.empty() && (timers_.front().due <= current || timers_.front().state->cancelled.load())) {
            std::pop_heap(timers_.begin(), timers_.end(), later);
            Timer timer = std::move(timers_.back());
            timers_.pop_back();
            if (timer.state->cancelled.load()) {
                garbage.push_back(std::move(timer));
            } else {
                ready_.push_back([state = timer.state, fn = std::move(timer.fn)] {
                    if (!state->cancelled.load()) fn();
                });
            }
        }
    }
}

void QtMainExecutor::runReady() {
    // Runs the work queued so far, one piece at a time; work posted meanwhile gets its own turn of
    // the event loop, so input and painting are not starved. A piece may wait in a nested event loop
    // (a modal dialog's exec): while more work is queued behind it a run stays requested, so the
    // nested loop runs that work in its place and the windows behind the dialog keep updating.
    std::size_t turn = 0;
    {
        MutexLock lock(mutex_);
        turn = ready_.size();
        runRequested_ = false;
    }
    {
        CurrentScope scope(this);
        for (; turn > 0; --turn) {
            std::function<void()> fn;
            bool requestRest = false;
            {
                MutexLock lock(mutex_);
                if (ready_.empty()) break; // a nested run took the rest
                fn = std::move(ready_.front());
                ready_.pop_front();
                if (!ready_.empty() && !runRequested_) {
                    runRequested_ = true;
                    requestRest = true;
                }
            }
            if (requestRest) requestRun();
            fn();
            fn = nullptr;
        }
    }
    armTimer();
}

void QtMainExecutor::armTimer() {
    std::optional<TimePoint> next;
    {
        MutexLock lock(mutex_);
        if (!timers_.empty()) next = timers_.front().due;
    }
    if (!next) {
        timer_.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    timer_.start(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

} // namespace velmora
