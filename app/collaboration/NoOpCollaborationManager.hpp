#pragma once

#include "app/collaboration/CollaborationManagerProtocol.hpp"

namespace velmora {

// The manager the program holds while collaboration has no cloud container
// (always, here): collaboration off, no user, no pinboards; accepting an
// invitation fails with collaborationUnavailable. Nothing in it ever changes,
// so the one instance is safe to share.
class NoOpCollaborationManager final : public CollaborationManagerProtocol {
public:
    static NoOpCollaborationManager& shared();

    bool isCollaborationEnabled() const override { return false; }
    std::optional<User> currentUser() const override { return std::nullopt; }
    std::vector<SharedPinboard> sharedPinboards() const override { return {}; }
    Task<void> loadSharedPinboards() override;
    std::optional<SharedPinboard> getPinboard(const Uuid&) const override { return std::nullopt; }
    Task<void> acceptInvitation(PinboardInvitation invitation) override;
    // Never called: nothing changes.
    ObservationToken observeChanges(std::function<void()>) override { return {}; }

private:
    NoOpCollaborationManager() = default;
};

} // namespace velmora
