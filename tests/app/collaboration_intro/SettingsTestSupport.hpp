#pragma once

#include "app/collaboration/CollaborationManagerFactory.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

namespace velmora::testing::collaboration_manager {

// The live manager of the fixture, and a factory that makes fresh managers over the same
// collaborators without a cloud container, as the shell's would.
class CollaborationWindowFixture : public ManagerFixture {
protected:
    CollaborationManager::Environment freshEnvironment() {
        CollaborationManager::Environment environment;
        environment.main = &main;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.defaults = defaults.get();
        environment.audit = &audit;
        environment.effectivePolicy = [this] { return policy; };
        environment.keychain = keychain.get();
        environment.actorExecutor = &actor;
        environment.isTestingMode = [this] { return testingMode; };
        environment.environment = [this] { return variables; };
        return environment;
    }

    CollaborationManagerFactory factory{freshEnvironment()};
    NoOpCollaborationManager& inert = NoOpCollaborationManager::shared();
};

} // namespace velmora::testing::collaboration_manager
