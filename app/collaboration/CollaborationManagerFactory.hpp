#pragma once

#include "app/collaboration/CollaborationManager.hpp"

#include <memory>

namespace velmora {

class CollaborationManagerProtocol;

// Makes the manager a collaboration window owns when the application's container holds no full
// CollaborationManager: a new one over the collaborators the shell hands in (its executor, clock,
// settings, audit log, policy and keychain), never with a cloud container, so it starts with no
// user, collaboration off and empty lists. Every window that asks gets a manager of its own.
class CollaborationManagerFactory {
public:
    // Throws std::invalid_argument when a container is given; make() throws it naming a missing
    // collaborator.
    explicit CollaborationManagerFactory(CollaborationManager::Environment environment);

    std::shared_ptr<CollaborationManager> make() const;

    // The window's manager: the container's own when it is a full CollaborationManager, else a
    // new one from `make()`.
    std::shared_ptr<CollaborationManager> choose(CollaborationManagerProtocol& containerManager) const;

private:
    CollaborationManager::Environment environment_;
};

} // namespace velmora
