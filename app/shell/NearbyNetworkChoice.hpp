#pragma once

#include "app/sync/peer/MultipeerLinkMC.hpp"

namespace velmora {

// How this run's nearby links find other computers: Avahi's DNS-SD, unless the
// environment names a test rendezvous instead.
MultipeerLinkMCNetwork nearbyNetworkForThisRun();

} // namespace velmora
