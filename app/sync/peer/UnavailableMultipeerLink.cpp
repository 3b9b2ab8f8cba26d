/*
 * Stands in for a nearby-device link and pairing runtime where neither exists. The pairing
 * settings can be stored and read back under the mutex, but start only reports a failure, the peer
 * lists stay empty and no frame is ever delivered. The runtime likewise shows no code and fails
 * each confirmation.
 */
#include "app/sync/peer/UnavailableMultipeerLink.hpp"

#include "platform/foundation/Uuid.hpp"

namespace velmora {

// The id is random for each instance, so it differs from one launch to the next.
UnavailableMultipeerLink::UnavailableMultipeerLink() : localPeerID_(Uuid::random().uuidString()) {}

bool UnavailableMultipeerLink::pairingSinglePeer() const {
    MutexLock lock(mutex_);
    return pairingSinglePeer_;
}

void UnavailableMultipeerLink::setPairingSinglePeer(bool singlePeer) {
    MutexLock lock(mutex_);
    pairingSinglePeer_ = singlePeer;
}

std::optional<MultipeerPairingRole> UnavailableMultipeerLink::pairingRole() const {
    MutexLock lock(mutex_);
    return pairingRole_;
}

void UnavailableMultipeerLink::setPairingRole(MultipeerPairingRole role) {
    MutexLock lock(mutex_);
    pairingRole_ = role;
}

void UnavailableMultipeerLink::start() {
    logger_.notice("No nearby-device link exists in this build; pairing cannot start");
    StartFailureHandler handler;
    {
        // The handler is copied under the lock and called after its release, so it may call back
        // into this link, for example to set the pairing role, without waiting on a mutex its own
        // thread holds. It runs before start returns, so it must be registered beforehand.
        MutexLock lock(mutex_);
        handler = onStartFailure_;
    }
    if (handler) handler(MultipeerLinkStartFailure::advertiser);
}

void UnavailableMultipeerLink::stop() {}

void UnavailableMultipeerLink::onStartFailure(StartFailureHandler handler) {
    MutexLock lock(mutex_);
    onStartFailure_ = std::move(handler);
}

std::string UnavailableMultipeerLink::localPeerID() const { return localPeerID_; }

std::vector<std::string> UnavailableMultipeerLink::verifiedPeers() const { return {}; }

std::vector<std::string> UnavailableMultipeerLink::connectedPeerIDs() const { return {}; }

Task<void> UnavailableMultipeerLink::send(MultipeerFrame frame, std::optional<std::vector<std::string>> to) {
    // Only a pairing handshake addressed to at least one named peer fails; other frames, and a
    // handshake with no list or an empty one, complete without being sent.
    if (to && !to->empty() && frame.isPairingHandshake()) throw MultipeerLinkError::noConnectedTargets();
    co_return;
}

// Nothing ever arrives and no peer ever connects, so there is nothing to keep.
void UnavailableMultipeerLink::onFrame(FrameHandler) {}

void UnavailableMultipeerLink::onPeerConnected(PeerConnectedHandler) {}

void UnavailableMultipeerPairingRuntime::attach(StateHandler) {
    logger_.notice("No pairing runtime exists in this build; no pairing states will be reported");
}

std::optional<Bytes> UnavailableMultipeerPairingRuntime::displayedSAS() const { return std::nullopt; }

Task<MultipeerPairingSession::State> UnavailableMultipeerPairingRuntime::confirmSAS() {
    co_return MultipeerPairingSession::State::failed(MultipeerPairingFailure::handshakeSendFailed);
}

} // namespace velmora
