#pragma once

#include "platform/runtime/ThreadedExecutor.hpp"

#include <future>
#include <type_traits>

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

    // Runs fn on the queue and waits for its result; exceptions reach the caller.
    // Called from the queue's own work, fn runs inline. Calling it from a thread
    // the queue's work is itself waiting for deadlocks, as with any lock.
    // Throws CancelledError if the queue has shut down and fn was dropped.
    template <typename F>
    std::invoke_result_t<F> sync(F&& fn) {
        using R = std::invoke_result_t<F>;
        if (current() == this) return std::forward<F>(fn)();
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> future = promise->get_future();
        post([promise, &fn] {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    promise->set_value();
                } else {
                    promise->set_value(fn());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        promise.reset();
        return waitFor(future);
    }

private:
    template <typename R>
    static R waitFor(std::future<R>& future) {
        try {
            future.wait();
            return future.get();
        } catch (const std::future_error& error) {
            if (error.code() != std::future_errc::broken_promise) throw;
            throwDropped();
        }
    }
    [[noreturn]] static void throwDropped();
};

} // namespace velmora
