#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// Tells when the remote side has something new for this computer between passes:
// a paired computer pushed copies it did not hold, or came within reach (and is
// owed what it lacks). Backends whose remote never says so have none.
class SyncRemoteChangeSource {
public:
    using Handler = std::function<void()>;

    virtual ~SyncRemoteChangeSource() = default;

    // Calls the handler at every such change, on whatever thread the source learns
    // of it, until the token is destroyed. Destroying the token waits for a call
    // under way, so the handler is never called after it.
    [[nodiscard]] virtual ObservationToken observeRemoteChanges(Handler handler) = 0;
};

} // namespace velmora
