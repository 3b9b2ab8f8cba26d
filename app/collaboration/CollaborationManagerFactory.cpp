/*
 * Picks the manager a collaboration window works with. choose() hands back the given manager when
 * its dynamic type allows it; otherwise make() builds one from the stored environment, which the
 * constructor accepts only without a cloud container.
 */
#include "app/collaboration/CollaborationManagerFactory.hpp"

#include "app/collaboration/CollaborationManagerProtocol.hpp"

#include <stdexcept>

namespace velmora {

CollaborationManagerFactory::CollaborationManagerFactory(CollaborationManager::Environment environment)
    : environment_(std::move(environment)) {
    if (environment_.container) {
        throw std::invalid_argument("CollaborationManagerFactory makes managers without a cloud container");
    }
}

std::shared_ptr<CollaborationManager> CollaborationManagerFactory::make() const {
    return CollaborationManager::make(environment_);
}

std::shared_ptr<CollaborationManager> CollaborationManagerFactory::choose(
    CollaborationManagerProtocol& containerManager) const {
    // shared_from_this() joins existing ownership, so the manager passed in must already be held
    // by a shared_ptr.
    if (auto* full = dynamic_cast<CollaborationManager*>(&containerManager)) return full->shared_from_this();
    return make();
}

} // namespace velmora
