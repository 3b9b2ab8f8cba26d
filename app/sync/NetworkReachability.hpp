#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// Whether this computer has a usable network path, as the desktop reports it.
class NetworkReachability {
public:
    // Called with true when a path is usable ("satisfied"), false when none is.
    using Handler = std::function<void(bool satisfied)>;

    virtual ~NetworkReachability() = default;

    // Starts watching: the handler gets the current state soon after, then every
    // change, on whatever thread the watcher reports on (callers hop themselves).
    // Destroying the token stops the watch; no call follows its destruction on the
    // reporting thread.
    [[nodiscard]] virtual ObservationToken watch(Handler handler) = 0;
};

} // namespace velmora
