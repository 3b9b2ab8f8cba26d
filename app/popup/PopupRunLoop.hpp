#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class Executor;

// The main thread's event loop as the popup's timing instruments see it:
// two moments at which deferred work may run, so that nothing is measured
// or written on the input path itself. Main thread only.
class PopupRunLoop {
public:
    virtual ~PopupRunLoop() = default;

    // Runs `fn` once, when the loop has finished its current turn (the layout
    // and painting that turn caused included) and is about to wait for events.
    virtual void whenTheRunLoopNextWaits(std::function<void()> fn) = 0;
    // Runs `fn` once, as soon as the work the loop is running now has returned.
    virtual void afterThisCallOut(std::function<void()> fn) = 0;
};

// Both moments as work posted to an executor: for a model used without a
// window, where there is no loop to watch. The executor must outlive it.
class ExecutorPopupRunLoop final : public PopupRunLoop {
public:
    explicit ExecutorPopupRunLoop(Executor& executor) : executor_(executor) {}
    void whenTheRunLoopNextWaits(std::function<void()> fn) override;
    void afterThisCallOut(std::function<void()> fn) override;

private:
    Executor& executor_;
};

// Driven by hand in tests: nothing runs until the test says the loop waits
// or the callout returned.
class ManualPopupRunLoop final : public PopupRunLoop {
public:
    void whenTheRunLoopNextWaits(std::function<void()> fn) override { waiting_.push_back(std::move(fn)); }
    void afterThisCallOut(std::function<void()> fn) override { callOuts_.push_back(std::move(fn)); }

    // The loop is about to wait: runs what waited for it. Work added while
    // they run waits for the next time.
    void reachWait();
    // The current callout returned: runs what was queued behind it.
    void finishCallOut();
    std::size_t waitingCount() const { return waiting_.size(); }
    std::size_t callOutCount() const { return callOuts_.size(); }

private:
    std::vector<std::function<void()>> waiting_;
    std::vector<std::function<void()>> callOuts_;
};

} // namespace velmora
