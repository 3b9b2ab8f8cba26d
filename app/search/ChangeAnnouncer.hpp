#pragma once

#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// The "will change" announcement of an observable service: observers are
// called synchronously, on the announcing thread (the main thread for the
// search services), before the change takes effect.
class ChangeAnnouncer {
public:
    [[nodiscard]] ObservationToken observe(std::function<void()> observer) {
        return observers_.add("change", [observer = std::move(observer)] { observer(); });
    }
    void announce() const { observers_.notify("change"); }

private:
    KeyedObservers<> observers_;
};

} // namespace velmora
