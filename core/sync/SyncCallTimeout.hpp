#pragma once

#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

namespace velmora {

// Bounds a call that may never answer: `co_await withTimeout(queue, 120s,
// std::move(call), keepAlive, makeError)` runs the call on `queue` and
// continues on `queue` with its result, or with the exception makeError()
// gives once `timeout` has passed on the queue's clock (so a ManualExecutor
// times out in virtual time). A call that answers after its time-out is left
// to finish on its own and its answer is dropped; `keepAlive` holds whatever
// it runs on until then.
namespace callTimeoutDetail {

template <typename T>
struct Race {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    Mutex mutex;
    bool settled GUARDED_BY(mutex) = false;
    std::optional<Value> value GUARDED_BY(mutex);
    std::exception_ptr error GUARDED_BY(mutex);
    std::coroutine_handle<> waiter GUARDED_BY(mutex);
    detail::TaskRoot* root GUARDED_BY(mutex) = nullptr;
    // Set before the race is shared, then only read.
    ExecutorRef executor;
    TimerHandle timer GUARDED_BY(mutex);

    // Only the first outcome counts; it wakes the waiter on the executor.
    void settle(std::optional<Value> newValue, std::exception_ptr newError, bool fromTimer) {
        MutexUniqueLock lock(mutex);
        if (settled) return;
        settled = true;
        value = std::move(newValue);
        error = std::move(newError);
        auto handle = std::exchange(waiter, nullptr);
        auto* waitingRoot = root;
        TimerHandle pendingTimer = timer;
        lock.unlock();
        if (!fromTimer) pendingTimer.cancel();
        if (handle) executor.post(detail::ResumeJob(handle, waitingRoot, executor));
    }
};

template <typename T>
Task<void> runRaced(Task<T> call, std::shared_ptr<Race<T>> race, std::shared_ptr<void> keepAlive) {
    (void)keepAlive;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            race->settle(std::monostate{}, nullptr, false);
        } else {
            T value = co_await std::move(call);
            race->settle(std::move(value), nullptr, false);
        }
    } catch (...) {
        race->settle(std::nullopt, std::current_exception(), false);
    }
}

template <typename T>
class RaceAwaiter {
public:
    explicit RaceAwaiter(std::shared_ptr<Race<T>> race) : race_(std::move(race)) {}

    bool await_ready() const {
        MutexLock lock(race_->mutex);
        return race_->settled;
    }
    template <detail::OurPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        MutexLock lock(race_->mutex);
        if (race_->settled) return false;
        race_->waiter = handle;
        race_->root = handle.promise().root;
        return true;
    }
    T await_resume() {
        MutexLock lock(race_->mutex);
        if (race_->error) std::rethrow_exception(race_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*race_->value);
    }

private:
    std::shared_ptr<Race<T>> race_;
};

} // namespace callTimeoutDetail

template <typename T>
Task<T> withTimeout(Executor& executor, std::chrono::nanoseconds timeout, Task<T> call, std::shared_ptr<void> keepAlive,
                    std::function<std::exception_ptr()> makeError) {
    auto race = std::make_shared<callTimeoutDetail::Race<T>>();
    race->executor = executor.ref();
    {
        MutexLock lock(race->mutex);
        race->timer = executor.postAfter(
            timeout, [race, makeError = std::move(makeError)] { race->settle(std::nullopt, makeError(), true); });
    }
    auto runner = callTimeoutDetail::runRaced<T>(std::move(call), race, std::move(keepAlive));
    spawn(executor, std::move(runner));
    callTimeoutDetail::RaceAwaiter<T> awaiter(race);
    if constexpr (std::is_void_v<T>) {
        co_await awaiter;
    } else {
        co_return co_await awaiter;
    }
}

} // namespace velmora
