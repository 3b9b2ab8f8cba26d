#pragma once

#include "app/account/AccountViewModel.hpp"

namespace velmora::testing {

// How often the stand-ins of the neighbouring flows were asked (reset by each test).
struct NeighbourFlowCalls {
    int masterPasswordPrompts = 0;
    int emailCodePrompts = 0;
    int secretKeyRefreshes = 0;
};
NeighbourFlowCalls& neighbourFlowCalls();

} // namespace velmora::testing
