/*
 * Builds the two errors for a refused send, each with its case, a message and, for a missing key,
 * the peer's name.
 */
#include "app/sync/peer/MultipeerLink.hpp"

namespace velmora {

MultipeerLinkError::MultipeerLinkError(Case errorCase, std::string peer, const std::string& what)
    : std::runtime_error(what), case_(errorCase), peer_(std::move(peer)) {}

MultipeerLinkError MultipeerLinkError::missingSessionSecret(std::string peer) {
    // Built first, because peer is moved from in the next statement.
    const std::string what = "no session secret for " + peer;
    return MultipeerLinkError(Case::missingSessionSecret, std::move(peer), what);
}

MultipeerLinkError MultipeerLinkError::noConnectedTargets() {
    return MultipeerLinkError(Case::noConnectedTargets, {}, "no connected target for a pairing frame");
}

} // namespace velmora
