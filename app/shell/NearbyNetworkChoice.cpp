#include "app/shell/NearbyNetworkChoice.hpp"

namespace velmora {

// Avahi's DNS-SD (the link's default).
MultipeerLinkMCNetwork nearbyNetworkForThisRun() { return {}; }

std::string nearbyDisplayNameForThisRun() { return MultipeerLinkMC::defaultDisplayName(); }

} // namespace velmora
