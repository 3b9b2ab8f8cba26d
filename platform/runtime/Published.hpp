#pragma once

#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Subscription.hpp"

#include <algorithm>
#include <concepts>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

// A value that others can watch (Swift's @Published).
//
//   Published<int> count{0};
//   Subscription s = count.subscribe(main, [](const int& n) { label.setNumber(n); });
//   count.set(3);          // the callback runs on `main` with 3
//
// get() and set() may be called from any thread. Each subscriber's callback
// runs on the executor it chose, with the values in the order they were set.
// Subscribing delivers only later changes: read get() for the current value.
// When T can be compared with ==, setting an equal value notifies no one;
// otherwise every set() notifies.
//
// Once a Subscription is gone, its callback does not start again; if it is
// running on another thread, ending the subscription waits for it. A callback
// may end its own subscription. Subscriptions may outlive the Published. So a
// Subscription must not be ended under a lock its callback takes: ending it
// would wait for a callback that waits for the lock.
template <typename T>
class Published {
public:
    using Callback = std::function<void(const T&)>;

    explicit Published(T initial = T{}) : shared_(std::make_shared<Shared>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const {
        MutexLock lock(shared_->mutex);
        return shared_->value;
    }

    void set(T value) {
        MutexLock lock(shared_->mutex);
        if constexpr (std::equality_comparable<T>) {
            if (shared_->value == value) return;
        }
        shared_->value = std::move(value);
        // Posting under the lock keeps every subscriber's deliveries in the
        // order the values were stored.
        for (const auto& subscriber : shared_->subscribers) {
            subscriber->executor->post([subscriber, delivered = shared_->value] { subscriber->deliver(delivered); });
        }
    }

    [[nodiscard]] Subscription subscribe(Executor& deliverOn, Callback callback) {
        auto subscriber = std::make_shared<Subscriber>(deliverOn, std::move(callback));
        {
            MutexLock lock(shared_->mutex);
            shared_->subscribers.push_back(subscriber);
        }
        std::weak_ptr<Shared> weakShared = shared_;
        return Subscription([subscriber, weakShared] {
            subscriber->deactivate();
            if (auto shared = weakShared.lock()) {
                MutexLock lock(shared->mutex);
                std::erase(shared->subscribers, subscriber);
            }
        });
    }

private:
    struct Subscriber {
        Subscriber(Executor& e, Callback c) : executor(&e), callback(std::move(c)) {}

        void deliver(const T& value) {
            RecursiveMutexLock lock(mutex);
            if (active) callback(value);
        }
        void deactivate() {
            RecursiveMutexLock lock(mutex); // waits for a callback running on another thread
            active = false;
        }

        Executor* executor;
        Callback callback;
        RecursiveMutex mutex; // recursive: a callback may end its own subscription
        bool active GUARDED_BY(mutex) = true;
    };

    struct Shared {
        explicit Shared(T initial) : value(std::move(initial)) {}
        Mutex mutex;
        T value GUARDED_BY(mutex);
        std::vector<std::shared_ptr<Subscriber>> subscribers GUARDED_BY(mutex);
    };

    std::shared_ptr<Shared> shared_;
};

} // namespace velmora
