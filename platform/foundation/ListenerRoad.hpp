#pragma once

#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <memory>

namespace velmora {

// The fan-out under a typed road: every `Listener` connected hears each delivery. A road derives
// from it and turns each of its calls into a delivery. Thread-safe, with the guarantees of
// KeyedObservers: a listener may connect, deliver or drop its token during a delivery, and a token
// dropped on another thread waits for a running call to end. So a token must not be dropped while
// holding a lock that its listener takes as it hears: the drop would wait, with the lock held, for
// a call that waits for the lock.
template <typename Listener>
class ListenerRoad {
public:
    // Until the token goes, every delivery reaches `listener` synchronously, on the delivering
    // thread, before the road's call returns.
    [[nodiscard]] ObservationToken connect(Listener& listener) {
        return listeners_.add(key, [&listener](const Delivery& delivery) { delivery(listener); });
    }

    // Until the token goes, every delivery reaches `listener` on `hearOn`, posted there (even from
    // `hearOn` itself, so the listener hears it after the delivering code has returned), in the
    // order delivered. A delivery still queued when the token goes is not heard; one running on
    // `hearOn` while the token goes on another thread is waited for. Nothing reaches the listener
    // once `hearOn` is gone.
    [[nodiscard]] ObservationToken connect(Listener& listener, Executor& hearOn) {
        auto hearing = std::make_shared<Hearing>(listener);
        auto delivered = std::make_shared<ObservationToken>(
            listeners_.add(key, [hearing, executor = hearOn.ref()](const Delivery& delivery) {
                executor.post([hearing, delivery] { hearing->hear(delivery); });
            }));
        return ObservationToken([hearing, delivered] {
            delivered->cancel();
            hearing->stop();
        });
    }

protected:
    // A delivery carries what it tells by value: a listener connected with an executor hears it
    // after the road's call has returned.
    using Delivery = std::function<void(Listener&)>;

    ListenerRoad() = default;
    ~ListenerRoad() = default;
    ListenerRoad(const ListenerRoad&) = delete;
    ListenerRoad& operator=(const ListenerRoad&) = delete;

    void deliver(const Delivery& delivery) const { listeners_.notify(key, delivery); }

private:
    // A listener that hears on an executor, until its token goes.
    class Hearing {
    public:
        explicit Hearing(Listener& listener) : listener_(listener) {}
        void hear(const Delivery& delivery) {
            RecursiveMutexLock lock(mutex_);
            if (active_) delivery(listener_);
        }
        void stop() {
            RecursiveMutexLock lock(mutex_); // waits for a delivery running on another thread
            active_ = false;
        }

    private:
        Listener& listener_;
        RecursiveMutex mutex_; // recursive: a listener may drop its own token as it hears
        bool active_ GUARDED_BY(mutex_) = true;
    };

    static constexpr const char* key = "listeners";
    KeyedObservers<Delivery> listeners_;
};

} // namespace velmora
