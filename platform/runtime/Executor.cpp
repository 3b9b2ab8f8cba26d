#include "platform/runtime/Executor.hpp"

#include <atomic>
#include <cstdint>

namespace velmora {

namespace detail {

// Shared by an executor and every handle on it. Counts the posts under way
// through the handles, so that closing waits for them to return and no post
// starts afterwards.
class ExecutorLifeline {
public:
    explicit ExecutorLifeline(Executor* executor) : executor_(executor) {}

    // The executor, held open until release(); null once closed.
    Executor* acquire() noexcept {
        const std::uint32_t before = state_.fetch_add(1, std::memory_order_acquire);
        if ((before & closedBit) == 0) return executor_;
        release();
        return nullptr;
    }
    void release() noexcept {
        const std::uint32_t after = state_.fetch_sub(1, std::memory_order_release) - 1;
        if (after == closedBit) state_.notify_all();
    }
    void close() noexcept {
        std::uint32_t current = state_.fetch_or(closedBit, std::memory_order_acq_rel) | closedBit;
        while (current != closedBit) {
            state_.wait(current, std::memory_order_acquire);
            current = state_.load(std::memory_order_acquire);
        }
    }

private:
    static constexpr std::uint32_t closedBit = 1U << 31;
    Executor* const executor_;
    // closedBit, and the posts under way.
    std::atomic<std::uint32_t> state_{0};
};

} // namespace detail

namespace {
thread_local Executor* currentExecutor = nullptr;
}

Executor::Executor() : lifeline_(std::make_shared<detail::ExecutorLifeline>(this)) {}

// Implementations close their handles in their own destructors, before their
// members go; closing again here is for one whose post() reaches nothing of its own.
Executor::~Executor() { closeRefs(); }

void Executor::closeRefs() noexcept { lifeline_->close(); }

Executor* Executor::current() { return currentExecutor; }

ExecutorRef Executor::currentRef() { return currentExecutor != nullptr ? currentExecutor->ref() : ExecutorRef(); }

Executor::CurrentScope::CurrentScope(Executor* executor) : previous_(currentExecutor) {
    currentExecutor = executor;
}

Executor::CurrentScope::~CurrentScope() { currentExecutor = previous_; }

bool ExecutorRef::isCurrent() const {
    return line_ && currentExecutor != nullptr && currentExecutor->ref().line_ == line_;
}

void ExecutorRef::post(std::function<void()> fn) const {
    if (!line_) return;
    // The function stays ours until the executor is let go: one the executor
    // drops at once (it has shut down) is destroyed below, where destroying it
    // may tear down a chain whose frames own the executor itself.
    auto held = std::make_shared<std::function<void()>>(std::move(fn));
    Executor* const executor = line_->acquire();
    if (executor == nullptr) return;
    struct Release {
        detail::ExecutorLifeline& line;
        ~Release() { line.release(); }
    } release{*line_};
    executor->post([held] { (*held)(); });
}

} // namespace velmora
