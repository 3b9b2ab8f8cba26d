/*
 * Cancelling only sets a shared flag, which ThreadedExecutor's workers check before running.
 */
#include "platform/runtime/TimerHandle.hpp"

namespace velmora {

void TimerHandle::cancel() {
    if (state_) state_->cancelled.store(true);
}

bool TimerHandle::isCancelled() const { return state_ && state_->cancelled.load(); }

} // namespace velmora
