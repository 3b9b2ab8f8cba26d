#pragma once

#include "app/shell/views/JoinPinboardWindowHost.hpp"

#include <memory>

namespace velmora {

class Clock;
class CollaborationParts;
class HistoryParts;
class LockBoundarySource;
class PolicyParts;
class QtMainExecutor;
class UserDefaults;

// The shared pinboards' Qt half: the join-pinboard window an invitation link opens, which becomes
// the pinboard's browser after a join, over the collaboration parts' collaboration and invitation
// managers; the browser works over the history's clips and the policy's access control. Every part
// handed in outlives the windows.
struct CollaborationViewAssembly {
    static std::unique_ptr<JoinPinboardWindowHost> joinPinboardWindows(CollaborationParts& collaboration,
                                                                       HistoryParts& history, PolicyParts& policy,
                                                                       QtMainExecutor& main, const Clock& clock,
                                                                       UserDefaults& settings,
                                                                       LockBoundarySource& lockBoundaries);
};

} // namespace velmora
