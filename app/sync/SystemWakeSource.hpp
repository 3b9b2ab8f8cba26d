#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// Tells when the computer has woken from sleep.
class SystemWakeSource {
public:
    using Handler = std::function<void()>;

    virtual ~SystemWakeSource() = default;

    // Calls the handler at every wake, on whatever thread the source reports on,
    // until the token is destroyed.
    [[nodiscard]] virtual ObservationToken observeWake(Handler handler) = 0;
};

} // namespace velmora
