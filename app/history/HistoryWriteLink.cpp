/*
 * Coroutines park here until one finish() wakes them all, each on its own executor where it has
 * one.
 */
#include "app/history/HistoryWriteLink.hpp"

namespace velmora {

HistoryWriteLink::~HistoryWriteLink() {
    // Nobody finished the link: its waiters can never resume, so their chains end.
    for (const Waiter& waiter : waiters_) {
        if (waiter.root != nullptr) waiter.root->abandon();
    }
}

bool HistoryWriteLink::isFinished() const {
    MutexLock lock(mutex_);
    return finished_;
}

bool HistoryWriteLink::addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root, ExecutorRef target) {
    MutexLock lock(mutex_);
    // Checked under the lock that finish() takes, so no waiter slips in after the swap; false
    // means nothing was stored.
    if (finished_) return false;
    waiters_.push_back({handle, root, std::move(target)});
    return true;
}

void HistoryWriteLink::finish() {
    std::vector<Waiter> waiters;
    {
        MutexLock lock(mutex_);
        if (finished_) return;
        finished_ = true;
        // Taken out so that waiters resume without the mutex, which a resumed coroutine may need
        // again.
        waiters.swap(waiters_);
    }
    for (const Waiter& waiter : waiters) {
        if (waiter.target) {
            waiter.target.post(detail::ResumeJob(waiter.handle, waiter.root, waiter.target));
        } else {
            // Without an executor, the waiter runs inside this finish() call.
            waiter.handle.resume();
        }
    }
}

} // namespace velmora
