#include "app/sync/peer/MultipeerLinkMC.hpp"

#include "app/sync/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerFrameAuthenticator.hpp"
#include "platform/nearby/AvahiServiceDirectory.hpp"
#include "platform/nearby/NearbyDisplayName.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace velmora {

namespace {

std::shared_ptr<NearbyServiceDirectory> linkDirectoryOrAvahi(std::shared_ptr<NearbyServiceDirectory> directory) {
    if (directory) return directory;
    return std::make_shared<AvahiServiceDirectory>();
}

// A store that cannot be read holds no key for anyone.
std::optional<Bytes> linkFrameKeyOf(LocalSyncSecretStore& store, const std::string& peer) {
    try {
        return store.secret(peer);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

MultipeerLinkMC::MultipeerLinkMC(std::string displayName, std::shared_ptr<LocalSyncSecretStore> secretStore,
                                 const Clock& clock, MultipeerLinkMCNetwork network)
    : localPeerID_(std::move(displayName)), peerID_(localPeerID_),
      session_(std::make_unique<NearbySession>(peerID_, network.session)), secretStore_(std::move(secretStore)),
      counter_(clock) {
    if (!secretStore_) throw std::invalid_argument("MultipeerLinkMC needs a secret store");
    directory_ = linkDirectoryOrAvahi(std::move(network.directory));
    advertiser_ = std::make_unique<NearbyServiceAdvertiser>(*session_, serviceType, directory_);
    browser_ = std::make_unique<NearbyServiceBrowser>(peerID_, serviceType, directory_);
    session_->setDelegate(this);
    advertiser_->setDelegate(this);
    browser_->setDelegate(this);
}

MultipeerLinkMC::~MultipeerLinkMC() {
    stop();
    advertiser_->setDelegate(nullptr);
    browser_->setDelegate(nullptr);
    session_->setDelegate(nullptr);
    // The advertiser refers to the session, so it goes first.
    advertiser_.reset();
    browser_.reset();
    session_.reset();
}

std::string MultipeerLinkMC::defaultDisplayName() { return NearbyDisplayName::current(); }

std::uint16_t MultipeerLinkMC::listeningPort() const { return session_->listeningPort(); }

// --- peers and handlers ---------------------------------------------------------

std::vector<std::string> MultipeerLinkMC::connectedPeerIDs() const {
    MutexLock guard(lock_);
    return {connectedPeers_.begin(), connectedPeers_.end()};
}

std::vector<std::string> MultipeerLinkMC::verifiedPeers() const {
    std::vector<std::string> verified;
    for (const auto& peer : connectedPeerIDs()) {
        if (linkFrameKeyOf(*secretStore_, peer)) verified.push_back(peer);
    }
    return verified;
}

void MultipeerLinkMC::onFrame(FrameHandler handler) {
    MutexLock guard(lock_);
    handlers_.push_back(std::move(handler));
}

void MultipeerLinkMC::onPeerConnected(PeerConnectedHandler handler) {
    MutexLock guard(lock_);
    peerConnectedHandlers_.push_back(std::move(handler));
}

void MultipeerLinkMC::onStartFailure(StartFailureHandler handler) {
    std::optional<MultipeerLinkStartFailure> latched;
    {
        MutexLock guard(lock_);
        startFailureHandlers_.push_back(handler);
        latched = latchedStartFailure_;
    }
    if (latched && handler) handler(*latched);
}

std::optional<std::string> MultipeerLinkMC::startFailureReason() const {
    MutexLock guard(lock_);
    return latchedStartFailureReason_;
}

std::optional<std::string> MultipeerLinkMC::discoveryUnavailableReason() const { return directory_->unavailableReason(); }

// --- running --------------------------------------------------------------------

void MultipeerLinkMC::start() {
    {
        MutexLock guard(lock_);
        if (isRunning_) return;
        isRunning_ = true;
        latchedStartFailure_.reset();
        latchedStartFailureReason_.reset();
    }
    advertiser_->startAdvertisingPeer();
    browser_->startBrowsingForPeers();
    log_.info("MultipeerLinkMC started for {}", {pub(localPeerID_)});
}

void MultipeerLinkMC::stop() {
    {
        MutexLock guard(lock_);
        if (!isRunning_) return;
        isRunning_ = false;
        connectingPeers_.clear();
        connectedPeers_.clear();
    }
    advertiser_->stopAdvertisingPeer();
    browser_->stopBrowsingForPeers();
    session_->disconnect();
    log_.info("MultipeerLinkMC stopped");
}

void MultipeerLinkMC::reconnect() {
    {
        MutexLock guard(lock_);
        if (!isRunning_) return;
    }
    stop();
    start();
}

void MultipeerLinkMC::didNotStartAdvertisingPeer(NearbyServiceAdvertiser&, const std::string& reason) {
    log_.error("advertiser failed to start: {}", {pub(reason)});
    recordStartFailure(MultipeerLinkStartFailure::advertiser, reason);
}

void MultipeerLinkMC::didNotStartBrowsingForPeers(NearbyServiceBrowser&, const std::string& reason) {
    log_.error("browser failed to start: {}", {pub(reason)});
    recordStartFailure(MultipeerLinkStartFailure::browser, reason);
}

void MultipeerLinkMC::recordStartFailure(MultipeerLinkStartFailure failure, const std::string& reason) {
    std::vector<StartFailureHandler> handlers;
    {
        MutexLock guard(lock_);
        latchedStartFailure_ = failure;
        latchedStartFailureReason_ = reason;
        handlers = startFailureHandlers_;
    }
    for (const auto& handler : handlers) {
        if (handler) handler(failure);
    }
}

// --- discovery and connection ------------------------------------------------------

bool MultipeerLinkMC::pairingSlotTaken() const {
    {
        MutexLock guard(lock_);
        if (!connectedPeers_.empty() || !connectingPeers_.empty()) return true;
    }
    return !session_->connectedPeers().empty();
}

bool MultipeerLinkMC::admits(const std::string& peer) const {
    if (!admitsOnlyPairedPeers_.load()) return true;
    return linkFrameKeyOf(*secretStore_, peer).has_value();
}

void MultipeerLinkMC::foundPeer(NearbyServiceBrowser& browser, const NearbyPeerID& peer) {
    if (!admits(peer.displayName())) {
        log_.debug("not inviting {}: this computer is not paired with it", {pub(peer.displayName())});
        return;
    }
    if (pairingSinglePeer_.load()) {
        if (pairingSlotTaken()) return;
        MutexLock guard(lock_);
        connectingPeers_.insert(peer.displayName());
    }
    browser.invitePeer(peer, *session_, invitationTimeout);
}

void MultipeerLinkMC::lostPeer(NearbyServiceBrowser&, const NearbyPeerID&) {}

void MultipeerLinkMC::didReceiveInvitationFromPeer(NearbyServiceAdvertiser&, const NearbyPeerID& peer,
                                                   std::function<void(bool accept)> invitationHandler) {
    if (!admits(peer.displayName())) {
        log_.notice("Refused a connection from {}: this computer is not paired with it", {pub(peer.displayName())});
        invitationHandler(false);
        return;
    }
    if (pairingSinglePeer_.load()) {
        if (pairingSlotTaken()) {
            invitationHandler(false);
            return;
        }
        MutexLock guard(lock_);
        connectingPeers_.insert(peer.displayName());
    }
    invitationHandler(true);
}

void MultipeerLinkMC::peerDidChangeState(NearbySession&, const NearbyPeerID& peer, NearbySessionState state) {
    const std::string& name = peer.displayName();
    switch (state) {
    case NearbySessionState::connecting: {
        MutexLock guard(lock_);
        connectingPeers_.insert(name);
        break;
    }
    case NearbySessionState::connected: {
        MutexLock guard(lock_);
        connectingPeers_.erase(name);
    }
        recordConnected(name);
        break;
    case NearbySessionState::notConnected: {
        MutexLock guard(lock_);
        connectingPeers_.erase(name);
    }
        {
            MutexLock guard(lock_);
            connectedPeers_.erase(name);
        }
        break;
    }
}

void MultipeerLinkMC::recordConnected(const std::string& peer) {
    std::vector<PeerConnectedHandler> handlers;
    {
        MutexLock guard(lock_);
        connectedPeers_.insert(peer);
        handlers = peerConnectedHandlers_;
    }
    for (const auto& handler : handlers) {
        if (handler) handler(peer);
    }
}

// --- sending ----------------------------------------------------------------------

MultipeerSendPlan MultipeerLinkMC::sendPlan(const MultipeerFrame& frame, const std::vector<std::string>& targets,
                                            LocalSyncSecretStore& secretStore, const std::string& sender,
                                            MultipeerFrameCounter& counter) {
    MultipeerSendPlan plan;
    if (targets.empty()) return plan;

    if (frame.isPairingHandshake()) {
        const Bytes body = frame.encoded();
        plan.deliveries.push_back({targets, MultipeerFrameAuthenticator::handshakeMessage(body)});
        return plan;
    }

    // One body, and so one counter, for every receiver; each gets its own code.
    const Bytes body = frame.encoded(counter.next());
    for (const auto& target : targets) {
        const auto frameKey = linkFrameKeyOf(secretStore, target);
        if (!frameKey) {
            plan.skippedPeers.push_back(target);
            continue;
        }
        plan.deliveries.push_back(
            {{target}, MultipeerFrameAuthenticator::syncMessage(body, sender, target, *frameKey)});
    }
    if (plan.deliveries.empty()) throw MultipeerLinkError::missingSessionSecret(plan.skippedPeers.front());
    return plan;
}

Task<void> MultipeerLinkMC::send(MultipeerFrame frame, std::optional<std::vector<std::string>> to) {
    const std::vector<std::string> targets = to ? std::move(*to) : verifiedPeers();
    if (targets.empty()) co_return;

    // Every connected peer id under each targeted name; two computers may share a name.
    std::map<std::string, std::vector<NearbyPeerID>> connectedByName;
    for (const auto& peer : session_->connectedPeers()) {
        if (std::find(targets.begin(), targets.end(), peer.displayName()) != targets.end()) {
            connectedByName[peer.displayName()].push_back(peer);
        }
    }
    if (connectedByName.empty()) {
        if (frame.isPairingHandshake()) throw MultipeerLinkError::noConnectedTargets();
        co_return;
    }

    std::vector<std::string> resolved;
    for (const auto& target : targets) {
        if (connectedByName.contains(target) && std::find(resolved.begin(), resolved.end(), target) == resolved.end()) {
            resolved.push_back(target);
        }
    }

    const auto plan = sendPlan(frame, resolved, *secretStore_, localPeerID_, counter_);
    for (const auto& peer : plan.skippedPeers) {
        log_.notice("no session secret for {} — frame not sent to that peer", {pub(peer)});
    }
    for (const auto& delivery : plan.deliveries) {
        std::vector<NearbyPeerID> peerIDs;
        for (const auto& name : delivery.peers) {
            const auto& ids = connectedByName[name];
            peerIDs.insert(peerIDs.end(), ids.begin(), ids.end());
        }
        if (!peerIDs.empty()) session_->send(delivery.payload, peerIDs);
    }
}

// --- receiving --------------------------------------------------------------------

void MultipeerLinkMC::didReceiveData(NearbySession&, const Bytes& data, const NearbyPeerID& peer) {
    dispatchInbound(data, peer.displayName());
}

void MultipeerLinkMC::dispatchInbound(const Bytes& data, const std::string& fromPeer) {
    using Drop = MultipeerFrameAuthenticator::Drop;
    auto reception = MultipeerFrameAuthenticator::receive(data, fromPeer, localPeerID_, *secretStore_, replayGuard_);
    if (reception.frame) {
        invokeHandlers(fromPeer, *reception.frame);
        return;
    }
    switch (reception.drop.value_or(Drop::undecodable)) {
    case Drop::shortMessage:
        log_.debug("dropping short frame from {}", {pub(fromPeer)});
        break;
    case Drop::unauthenticatedSyncFrame:
        log_.notice("dropping un-MAC'd data frame from {}", {pub(fromPeer)});
        break;
    case Drop::unpairedPeer:
        log_.notice("dropping data frame from unpaired peer {}", {pub(fromPeer)});
        break;
    case Drop::macMismatch:
        log_.error("MAC verification failed for frame from {}", {pub(fromPeer)});
        break;
    case Drop::undecodable:
        log_.error("dropping undecodable frame from {}: {}", {pub(fromPeer), priv(reception.decodeError)});
        break;
    case Drop::pairingFrameWithMac:
        log_.notice("dropping pairing frame with non-zero MAC prefix from {}", {pub(fromPeer)});
        break;
    case Drop::missingCounter:
        log_.notice("dropping data frame without a counter from {}", {pub(fromPeer)});
        break;
    case Drop::replayed:
        log_.notice("dropping replayed data frame from {}", {pub(fromPeer)});
        break;
    }
}

void MultipeerLinkMC::invokeHandlers(const std::string& peer, const MultipeerFrame& frame) {
    std::vector<FrameHandler> handlers;
    {
        MutexLock guard(lock_);
        handlers = handlers_;
    }
    for (const auto& handler : handlers) {
        if (handler) handler(peer, frame);
    }
}

} // namespace velmora
