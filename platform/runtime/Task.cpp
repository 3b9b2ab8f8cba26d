#include "platform/runtime/Task.hpp"

namespace velmora::detail {

std::coroutine_handle<> PromiseBase::resumeContinuation() noexcept {
    // Read everything first: once the continuation is posted, another thread
    // may resume it and destroy this frame.
    const std::coroutine_handle<> next = continuation;
    Executor* const target = resumeExecutor;
    TaskRoot* const chainRoot = root;
    if (!next) return std::noop_coroutine();
    if (target == nullptr || target == Executor::current()) return next;
    target->post(ResumeJob(next, chainRoot, target));
    return std::noop_coroutine();
}

std::coroutine_handle<> PromiseBase::finish() noexcept {
    // The awaiter is still inside its await_suspend: it sees this and goes on.
    if (!settled.exchange(true, std::memory_order_acq_rel)) return std::noop_coroutine();
    return resumeContinuation();
}

bool PromiseBase::startFromAwaiter(std::coroutine_handle<> self) noexcept {
    bool destroyed = false;
    destroyedWhileStarting = &destroyed;
    self.resume();
    // An executor that had shut down dropped a hop of the task, and with it the
    // whole chain, the awaiter's frame included: touch nothing of either.
    if (destroyed) return true;
    destroyedWhileStarting = nullptr;
    // Finished already: the awaiter goes on without suspending. Otherwise it
    // suspends, and the task resumes it when it finishes.
    return !settled.exchange(true, std::memory_order_acq_rel);
}

void resumeAt(Executor* target, std::coroutine_handle<> handle, TaskRoot* root) {
    if (target == nullptr || target == Executor::current()) {
        handle.resume();
    } else {
        target->post(ResumeJob(handle, root, target));
    }
}

ResumeJob::ResumeJob(std::coroutine_handle<> handle, TaskRoot* root, Executor* target)
    : state_(std::make_shared<State>()) {
    state_->handle = handle;
    state_->root = root;
    state_->target = target;
}

void ResumeJob::operator()() const {
    if (state_->claimed.exchange(true)) return;
    resumeAt(state_->target, state_->handle, state_->root);
}

ResumeJob::State::~State() {
    if (!claimed.load() && root != nullptr) root->abandon();
}

} // namespace velmora::detail
