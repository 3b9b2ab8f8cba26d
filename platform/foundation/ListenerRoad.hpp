#pragma once

#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// The fan-out under a typed road: every `Listener` connected hears each delivery, synchronously,
// on the delivering thread. A road derives from it and turns each of its calls into a delivery.
// Thread-safe, with the guarantees of KeyedObservers: a listener may connect, deliver or drop its
// token during a delivery, and a token dropped on another thread waits for a running call to end.
template <typename Listener>
class ListenerRoad {
public:
    // Until the token goes, every delivery reaches `listener`.
    [[nodiscard]] ObservationToken connect(Listener& listener) {
        return listeners_.add(key, [&listener](const Delivery& delivery) { delivery(listener); });
    }

protected:
    using Delivery = std::function<void(Listener&)>;

    ListenerRoad() = default;
    ~ListenerRoad() = default;
    ListenerRoad(const ListenerRoad&) = delete;
    ListenerRoad& operator=(const ListenerRoad&) = delete;

    void deliver(const Delivery& delivery) const { listeners_.notify(key, delivery); }

private:
    static constexpr const char* key = "listeners";
    KeyedObservers<Delivery> listeners_;
};

} // namespace velmora
