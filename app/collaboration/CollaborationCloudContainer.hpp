#pragma once

#include "app/cloudkit/CloudKitDatabaseProtocol.hpp"

#include <memory>

namespace velmora {

// The cloud container shared pinboards would live in. This program provisions
// none, so the collaboration and invitation managers hold no container and
// every cloud step stops at its first check; tests hand one in over the
// in-memory database. A container may give no private database.
struct CollaborationCloudContainer {
    std::shared_ptr<CloudKitDatabaseProtocol> privateDatabase{};
};

} // namespace velmora
