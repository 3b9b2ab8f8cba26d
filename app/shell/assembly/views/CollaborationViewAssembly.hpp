#pragma once

#include "app/shell/views/JoinPinboardWindowHost.hpp"

#include <memory>

namespace velmora {

class AppDependencies;
class Clock;
class LockBoundarySource;
class QtMainExecutor;
class UserDefaults;

// The shared pinboards' Qt half: the join-pinboard window an invitation link opens, which becomes
// the pinboard's browser after a join, over the container's collaboration and invitation managers.
struct CollaborationViewAssembly {
    static std::unique_ptr<JoinPinboardWindowHost> joinPinboardWindows(AppDependencies& dependencies,
                                                                       QtMainExecutor& main, const Clock& clock,
                                                                       UserDefaults& settings,
                                                                       LockBoundarySource& lockBoundaries);
};

} // namespace velmora
