#include "platform/runtime/Task.hpp"

namespace velmora::detail {

std::coroutine_handle<> PromiseBase::resumeContinuation() noexcept {
    // Read everything first: once the continuation is posted, another thread
    // may resume it and destroy this frame.
    const std::coroutine_handle<> next = continuation;
    ExecutorRef target = std::move(resumeExecutor);
    TaskRoot* const chainRoot = root;
    if (!next) return std::noop_coroutine();
    if (!target || target.isCurrent()) return next;
    // An executor that is gone drops the job: the chain, this frame with it, is
    // destroyed before post() returns, and nothing of it is touched afterwards.
    target.post(ResumeJob(next, chainRoot, target));
    return std::noop_coroutine();
}

std::coroutine_handle<> PromiseBase::finish() noexcept {
    // The awaiter is still inside its await_suspend: it sees this and goes on.
    if (!settled.exchange(true, std::memory_order_acq_rel)) return std::noop_coroutine();
    return resumeContinuation();
}

bool PromiseBase::startFromAwaiter(std::coroutine_handle<> self) noexcept {
    // Counted on the chain's root (every chain has one: spawn and syncWait
    // start it) until the decision below is made: an executor dropping a hop
    // of the task meanwhile, on this thread or another, leaves the frames
    // standing for this thread to tear down on its way out.
    TaskRoot* const chainRoot = root;
    chainRoot->enterStart();
    self.resume();
    // Finished already: the awaiter goes on without suspending. Otherwise it
    // suspends, and the task resumes it when it finishes.
    const bool suspends = !settled.exchange(true, std::memory_order_acq_rel);
    // Torn down on leaving (a hop was dropped): touch nothing of the chain.
    if (chainRoot->leaveStart()) return true;
    return suspends;
}

void TaskRoot::enterStart() noexcept { starts_.fetch_add(1, std::memory_order_acq_rel); }

bool TaskRoot::leaveStart() noexcept {
    const std::uint32_t before = starts_.fetch_sub(1, std::memory_order_acq_rel);
    if ((before & startsMask) != 1) return false;
    if ((before & abandonedBit) != 0) {
        destroyChain();
        return true;
    }
    if ((before & finishedBit) != 0) destroyFinished();
    return false;
}

bool TaskRoot::claimTeardown(std::uint32_t kind) noexcept {
    std::uint32_t current = starts_.load(std::memory_order_acquire);
    for (;;) {
        // A teardown already owed: the chain goes once, by whoever owes it.
        if ((current & (abandonedBit | finishedBit)) != 0) return false;
        if (starts_.compare_exchange_weak(current, current | kind, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
            return (current & startsMask) == 0;
        }
    }
}

void TaskRoot::abandon() noexcept {
    if (claimTeardown(abandonedBit)) destroyChain();
}

void TaskRoot::finished() noexcept {
    if (claimTeardown(finishedBit)) destroyFinished();
}

void resumeAt(const ExecutorRef& target, std::coroutine_handle<> handle, TaskRoot* root) {
    if (!target || target.isCurrent()) {
        handle.resume();
    } else {
        target.post(ResumeJob(handle, root, target));
    }
}

ResumeJob::ResumeJob(std::coroutine_handle<> handle, TaskRoot* root, ExecutorRef target)
    : state_(std::make_shared<State>()) {
    state_->handle = handle;
    state_->root = root;
    state_->target = std::move(target);
}

void ResumeJob::operator()() const {
    if (state_->claimed.exchange(true)) return;
    resumeAt(state_->target, state_->handle, state_->root);
}

ResumeJob::State::~State() {
    if (!claimed.load() && root != nullptr) root->abandon();
}

} // namespace velmora::detail
