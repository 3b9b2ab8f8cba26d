#pragma once

#include "platform/runtime/Task.hpp"

namespace velmora {

// `co_await resumeOn(queue)` continues the current task on `queue`. Already on
// it, the task goes on without suspending. If the executor has shut down, the
// task's chain is destroyed (see Task.hpp).
class ResumeOnAwaiter {
public:
    explicit ResumeOnAwaiter(Executor& executor) : executor_(&executor) {}

    bool await_ready() const noexcept { return Executor::current() == executor_; }
    template <detail::OurPromise P>
    void await_suspend(std::coroutine_handle<P> handle) const {
        executor_->post(detail::ResumeJob(handle, handle.promise().root, executor_->ref()));
    }
    void await_resume() const noexcept {}

private:
    Executor* executor_;
};

inline ResumeOnAwaiter resumeOn(Executor& executor) { return ResumeOnAwaiter(executor); }

} // namespace velmora
