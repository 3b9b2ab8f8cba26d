#pragma once

#include "app/sync/peer/MultipeerLinkMC.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Names a folder that two instances on this machine share to find each other
// instead of asking Avahi (tests: no Avahi daemon runs there).
inline constexpr const char* nearbyRendezvousFolderVariable = "VELMORA_NEARBY_RENDEZVOUS_DIR";
// The name shown to nearby computers, when one machine runs two instances.
inline constexpr const char* nearbyDisplayNameVariable = "VELMORA_NEARBY_DISPLAY_NAME";

// Reads one environment variable: none when it is not set.
using NearbyEnvironment = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment.
NearbyEnvironment processNearbyEnvironment();

// How this run's nearby links find other computers: Avahi's DNS-SD, unless the
// environment names a test rendezvous folder (an absolute path) instead; then
// the folder's directory, a session on loopback only, and a log line saying so.
MultipeerLinkMCNetwork nearbyNetworkForThisRun(const NearbyEnvironment& environment = processNearbyEnvironment());
// The same for a pairing radio: it advertises and browses under the pairing service type, so
// that it meets only computers that are pairing too, beside the sync links that stay up.
MultipeerLinkMCNetwork nearbyPairingNetworkForThisRun(
    const NearbyEnvironment& environment = processNearbyEnvironment());

// The name this run shows to nearby computers: the machine's (see
// MultipeerLinkMC::defaultDisplayName), unless the environment gives a name a
// peer id can carry.
std::string nearbyDisplayNameForThisRun(const NearbyEnvironment& environment = processNearbyEnvironment());

} // namespace velmora
