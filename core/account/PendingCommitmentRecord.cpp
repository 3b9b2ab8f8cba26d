#include "core/account/PendingCommitmentRecord.hpp"

#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

namespace {

// Runs the work with its token; the closure lives in this frame for as long as the task runs.
Task<void> runPendingCommitmentWork(PendingCommitmentRecord::Work work, std::shared_ptr<CancellationSource> source) {
    auto running = work(source->token());
    co_await std::move(running);
}

} // namespace

void PendingCommitmentRecord::start(Work work) {
    const MutexLock guard(lock_);
    if (running_) running_->cancel();
    running_ = std::make_shared<CancellationSource>();
    (void)spawn(executor_, runPendingCommitmentWork(std::move(work), running_));
}

} // namespace velmora
