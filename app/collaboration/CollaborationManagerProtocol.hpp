#pragma once

#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/collaboration/User.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// What the view models and the invitation manager need of collaboration, so
// that the program runs the same with it switched off. Used on the main
// executor only.
class CollaborationManagerProtocol {
public:
    virtual ~CollaborationManagerProtocol() = default;

    virtual bool isCollaborationEnabled() const = 0;
    virtual std::optional<User> currentUser() const = 0;
    virtual std::vector<SharedPinboard> sharedPinboards() const = 0;
    // Declared able to fail; neither manager of this program lets it.
    virtual Task<void> loadSharedPinboards() = 0;
    // The first pinboard with the id among the owned, else among the shared ones.
    virtual std::optional<SharedPinboard> getPinboard(const Uuid& id) const = 0;
    // Makes the current user a member of the invitation's pinboard.
    virtual Task<void> acceptInvitation(PinboardInvitation invitation) = 0;
    // Calls `observer` before each change of the published state, until the
    // token goes.
    [[nodiscard]] virtual ObservationToken observeChanges(std::function<void()> observer) = 0;
};

} // namespace velmora
