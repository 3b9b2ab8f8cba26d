#pragma once

#include "app/sync/peer/MultipeerLinkMC.hpp"

#include <string>

namespace velmora {

// How this run's nearby links find other computers: Avahi's DNS-SD, unless the
// environment names a test rendezvous instead.
MultipeerLinkMCNetwork nearbyNetworkForThisRun();

// The name this run shows to nearby computers: the machine's (see
// MultipeerLinkMC::defaultDisplayName), unless the environment gives a test name.
std::string nearbyDisplayNameForThisRun();

} // namespace velmora
