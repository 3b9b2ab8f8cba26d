#include "app/collaboration/NoOpCollaborationManager.hpp"

#include "app/collaboration/CollaborationError.hpp"

namespace velmora {

NoOpCollaborationManager& NoOpCollaborationManager::shared() {
    static NoOpCollaborationManager instance;
    return instance;
}

// Callers are on the main executor already, so there is nowhere to hop to.
Task<void> NoOpCollaborationManager::loadSharedPinboards() { co_return; }

Task<void> NoOpCollaborationManager::acceptInvitation(PinboardInvitation) {
    throw CollaborationError::collaborationUnavailable();
    co_return;
}

} // namespace velmora
