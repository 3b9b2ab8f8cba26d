#pragma once

#include "app/crypto/LockBoundaryEvent.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// Reports sleep, wake, screen-lock, screensaver and session events (logind and
// the screensaver over D-Bus in the app; driven by hand in tests). Events may
// arrive on any thread.
class LockBoundarySource {
public:
    using Handler = std::function<void(LockBoundaryEvent)>;

    virtual ~LockBoundarySource() = default;
    // Calls `handler` for every event until the token is destroyed.
    [[nodiscard]] virtual ObservationToken observe(Handler handler) = 0;
};

} // namespace velmora
