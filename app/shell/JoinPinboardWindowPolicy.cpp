#include "app/shell/JoinPinboardWindowPolicy.hpp"

#include "app/collaboration/CollaborationManager.hpp"

namespace velmora {

CollaborationManager* JoinPinboardWindowPolicy::liveManager(CollaborationManagerProtocol& manager) {
    return dynamic_cast<CollaborationManager*>(&manager);
}

JoinPinboardWindowPolicy::Decision JoinPinboardWindowPolicy::decide(bool collaborationGateOn,
                                                                    CollaborationManagerProtocol& manager) {
    if (!collaborationGateOn) return Decision::ignoreGateOff;
    if (liveManager(manager) == nullptr) return Decision::ignoreNoLiveManager;
    return Decision::show;
}

} // namespace velmora
