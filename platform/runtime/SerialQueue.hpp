#pragma once

#include "platform/runtime/ThreadedExecutor.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmora {

// A named queue with its own worker thread: work runs one function at a time in
// posting order ("processing", "history write", "audit", ...). An actor owns
// one and starts each async member with `co_await resumeOn(queue_)`.
//
// Destruction runs the work already posted (and the work it posts) to the end,
// then drops timers that are not due yet; see ThreadedExecutor.
class SerialQueue final : public ThreadedExecutor {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue() override;

    // A queue whose owners may include the work running on it: background work that keeps a
    // reference outlives the actor that started it, and resumes on a queue that is still there.
    // When the last reference goes on the queue's own thread, the queue is shut down and
    // destroyed on another thread (a queue cannot join its own thread).
    static std::shared_ptr<SerialQueue> makeShared(std::string name);

    // Runs fn on the queue and waits for its result; exceptions reach the caller.
    // Called from the queue's own work, fn runs inline. Calling it from a thread
    // the queue's work is itself waiting for deadlocks, as with any lock.
    // Throws CancelledError if the queue has shut down and fn was dropped.
    template <typename F>
    std::invoke_result_t<F> sync(F&& fn) {
        using R = std::invoke_result_t<F>;
        if (current() == this) return std::forward<F>(fn)();
        if constexpr (std::is_void_v<R>) {
            runAndWait([&fn] { fn(); });
        } else if constexpr (std::is_reference_v<R>) {
            std::remove_reference_t<R>* result = nullptr;
            runAndWait([&fn, &result] { result = &fn(); });
            return static_cast<R>(*result);
        } else {
            std::optional<R> result;
            runAndWait([&fn, &result] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

private:
    // Posts job, waits until it has run and rethrows what it threw; throws
    // CancelledError when the queue dropped it unrun.
    void runAndWait(const std::function<void()>& job);
};

} // namespace velmora
