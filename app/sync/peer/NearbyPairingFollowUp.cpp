/*
 * Passes each pairing change to the link and, for a new pairing, also to the running sync; either
 * pointer may be null and is then skipped.
 */
#include "app/sync/peer/NearbyPairingFollowUp.hpp"

#include "app/sync/FreshPairingPass.hpp"
#include "app/sync/SyncBackend.hpp"
#include "app/sync/peer/NearbySyncLink.hpp"

namespace velmora {

NearbyPairingFollowUp::NearbyPairingFollowUp(const UserDefaults& settings, std::shared_ptr<PairedPeerConnections> link)
    : settings_(settings), link_(std::move(link)) {}

void NearbyPairingFollowUp::peerPaired(const std::string& peer) {
    if (!SyncBackendSetting::localPeerEnabled(settings_)) return;
    if (link_) link_->notePeerPaired(peer);
    if (runningSync_ != nullptr) runningSync_->notePeerPaired();
}

void NearbyPairingFollowUp::peerForgotten() {
    // The backend setting is not consulted here, so the reconnect is requested whichever backend
    // is chosen.
    if (link_) link_->reconnect();
}

std::vector<std::string> NearbyPairingFollowUp::refusingPeers() const {
    if (!link_) return {};
    return link_->refusingPeers();
}

} // namespace velmora
