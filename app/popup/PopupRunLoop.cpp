/*
 * Posts both moments alike to one executor, or drains a hand-driven queue in the order it was
 * filled.
 */
#include "app/popup/PopupRunLoop.hpp"

#include "platform/runtime/Executor.hpp"

namespace velmora {

void ExecutorPopupRunLoop::whenTheRunLoopNextWaits(std::function<void()> fn) { executor_.post(std::move(fn)); }

void ExecutorPopupRunLoop::afterThisCallOut(std::function<void()> fn) { executor_.post(std::move(fn)); }

void ManualPopupRunLoop::reachWait() {
    // The swap lets a callback queue more work without disturbing this loop's iterators.
    std::vector<std::function<void()>> due;
    due.swap(waiting_);
    for (auto& fn : due) fn();
}

void ManualPopupRunLoop::finishCallOut() {
    std::vector<std::function<void()>> due;
    due.swap(callOuts_);
    for (auto& fn : due) fn();
}

} // namespace velmora
