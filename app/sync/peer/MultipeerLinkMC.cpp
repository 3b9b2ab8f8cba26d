/*
 * Joins a session, an advertiser and a browser into one link that finds peers by name, connects to
 * them and carries their frames. A found peer goes from foundPeer through an invitation to
 * peerDidChangeState, which keeps the maps of connecting and connected ids. Frames leave through
 * send and sendPlan and arrive through dispatchInbound. A refusal is held together with the frame
 * key it was made under, so a new pairing ends it. lock_ guards the maps and handler lists and is
 * released before handlers, the session or the browser are called.
 */
#include "app/sync/peer/MultipeerLinkMC.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerFrameAuthenticator.hpp"
#include "app/sync/MultipeerReachedPass.hpp"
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

// True only when the store answers and holds no record: a store that cannot be read says nothing.
bool linkHoldsNoRecordOf(LocalSyncSecretStore& store, const std::string& peer) {
    // Differs from linkFrameKeyOf giving nothing: a store that throws gives false here, so a read
    // failure does not get a peer told that it is unpaired.
    try {
        return !store.secret(peer).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

// Takes `peer` out of the ids kept under its name; the name goes with its last id.
void linkForgetPeerID(std::map<std::string, std::set<NearbyPeerID>>& peers, const NearbyPeerID& peer) {
    // A name or id that is not held changes nothing. Dropping the name with its last id lets
    // callers take a name in the map to mean that at least one id is there.
    const auto found = peers.find(peer.displayName());
    if (found == peers.end()) return;
    found->second.erase(peer);
    if (found->second.empty()) peers.erase(found);
}

} // namespace

// Builds the whole link but leaves it idle until start. The session is made in the initialiser
// list, so the null check on the store runs after that. The delegates are set last, when the
// session, advertiser and browser that their callbacks use all exist.
MultipeerLinkMC::MultipeerLinkMC(std::string displayName, std::shared_ptr<LocalSyncSecretStore> secretStore,
                                 const Clock& clock, MultipeerLinkMCNetwork network)
    : localPeerID_(std::move(displayName)), peerID_(localPeerID_),
      session_(std::make_unique<NearbySession>(peerID_, network.session)), secretStore_(std::move(secretStore)),
      counter_(clock) {
    if (!secretStore_) throw std::invalid_argument("MultipeerLinkMC needs a secret store");
    directory_ = linkDirectoryOrAvahi(std::move(network.directory));
    advertiser_ = std::make_unique<NearbyServiceAdvertiser>(*session_, network.serviceType, directory_);
    browser_ = std::make_unique<NearbyServiceBrowser>(peerID_, network.serviceType, directory_);
    // Nothing reaches a link that is not running: its port is kept for when it starts.
    session_->stopListening();
    session_->setDelegate(this);
    advertiser_->setDelegate(this);
    browser_->setDelegate(this);
}

// Stops first, so that connections end while the three objects still exist, then takes the
// delegates away so that none of them calls into a link being destroyed.
MultipeerLinkMC::~MultipeerLinkMC() {
    {
        // Nobody is told of the refusals that end with the link itself.
        MutexLock guard(lock_);
        refusalsChangedHandlers_.clear();
    }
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

bool MultipeerLinkMC::isListening() const { return session_->isListening(); }

// --- peers and handlers ---------------------------------------------------------

std::vector<std::string> MultipeerLinkMC::connectedPeerIDs() const {
    MutexLock guard(lock_);
    std::vector<std::string> names;
    for (const auto& [name, ids] : connectedPeers_) {
        if (!ids.empty()) names.push_back(name);
    }
    return names;
}

std::vector<std::string> MultipeerLinkMC::verifiedPeers() const {
    // The store is read after connectedPeerIDs has released lock_, and a peer whose key cannot be
    // read is left out.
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
    // The handler is added and the latch read under one lock, the same one under which
    // recordStartFailure sets the latch and copies the handlers. A failure latched earlier is
    // passed on here and a later one by recordStartFailure, so the same failure does not reach the
    // handler twice.
    std::optional<MultipeerLinkStartFailure> latched;
    {
        MutexLock guard(lock_);
        startFailureHandlers_.push_back(handler);
        latched = latchedStartFailure_;
    }
    if (latched && handler) handler(*latched);
}

void MultipeerLinkMC::onPeerDisconnected(PeerDisconnectedHandler handler) {
    MutexLock guard(lock_);
    peerDisconnectedHandlers_.push_back(std::move(handler));
}

std::optional<std::string> MultipeerLinkMC::startFailureReason() const {
    MutexLock guard(lock_);
    return latchedStartFailureReason_;
}

std::optional<std::string> MultipeerLinkMC::discoveryUnavailableReason() const { return directory_->unavailableReason(); }

std::optional<MultipeerPairingRole> MultipeerLinkMC::pairingRole() const {
    MutexLock guard(lock_);
    return pairingRole_;
}

void MultipeerLinkMC::setPairingRole(MultipeerPairingRole role) {
    // Only stores the role: start and reconnect read it when they decide what to run, and an
    // admitted invitation is checked against it as it arrives. Setting it does not itself stop or
    // start the advertiser or browser.
    MutexLock guard(lock_);
    pairingRole_ = role;
}

// --- running --------------------------------------------------------------------

void MultipeerLinkMC::start() {
    std::optional<MultipeerPairingRole> role;
    {
        MutexLock guard(lock_);
        if (isRunning_) return;
        isRunning_ = true;
        // Cleared before the advertiser and browser are started, so a failure either one reports
        // during this start is kept.
        latchedStartFailure_.reset();
        latchedStartFailureReason_.reset();
        role = pairingRole_;
    }
    // Listening comes before announcing, so a peer that finds the announcement has a port to
    // reach.
    session_->startListening();
    // An unset role differs from both values, so both halves run; a browser only browses and an
    // advertiser only announces.
    if (role != MultipeerPairingRole::browser) advertiser_->startAdvertisingPeer();
    if (role != MultipeerPairingRole::advertiser) browser_->startBrowsingForPeers();
    log_.info("MultipeerLinkMC started for {}", {pub(localPeerID_)});
    if (role == MultipeerPairingRole::advertiser) log_.info("Showing a pairing code: announced, waiting to be asked");
    if (role == MultipeerPairingRole::browser)
        log_.info("Entering a pairing code: looking for the computer showing it");
}

void MultipeerLinkMC::stop() {
    bool hadRefusals = false;
    {
        // isRunning_ and the maps are cleared before the session disconnects. The notConnected
        // callbacks that follow then find no connected peer, so they call no disconnect handler
        // and ask for no reconnection, and takeDeferredPeer gives nothing.
        MutexLock guard(lock_);
        if (!isRunning_) return;
        isRunning_ = false;
        connectingPeers_.clear();
        connectedPeers_.clear();
        deferredPeers_.clear();
        unpairedFound_.clear();
        // A link started again asks once more.
        hadRefusals = !refusals_.empty();
        refusals_.clear();
        refusedIDs_.clear();
    }
    advertiser_->stopAdvertisingPeer();
    browser_->stopBrowsingForPeers();
    session_->stopListening();
    session_->disconnect();
    log_.info("MultipeerLinkMC stopped");
    if (hadRefusals) notifyRefusalsChanged();
}

void MultipeerLinkMC::reconnect() {
    bool hadRefusals = false;
    {
        // isRunning_ stays true, but connectedPeers_ is emptied first, so the disconnects below do
        // not count as lost connections: peerDidChangeState tells no handler and does not invite
        // the peers that the new browsing will find.
        MutexLock guard(lock_);
        if (!isRunning_) return;
        connectingPeers_.clear();
        connectedPeers_.clear();
        deferredPeers_.clear();
        // Browsing afresh finds them again.
        unpairedFound_.clear();
        hadRefusals = !refusals_.empty();
        refusals_.clear();
        refusedIDs_.clear();
    }
    // The link stays announced and listening, so that a peer that lost its connection and asks
    // again at once reaches it (and is told whether it is still paired); browsing afresh finds
    // and invites the peers still admitted.
    session_->disconnect();
    browser_->stopBrowsingForPeers();
    if (pairingRole() != MultipeerPairingRole::advertiser) browser_->startBrowsingForPeers();
    log_.info("MultipeerLinkMC reconnecting");
    if (hadRefusals) notifyRefusalsChanged();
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
        // The latest failure replaces an earlier one, so with both halves failing the latch holds
        // the second.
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
        // A peer still connecting takes the slot as well. The session's own list is asked too,
        // since it can hold a connection that the maps do not, as in the moment after reconnect
        // empties them.
        MutexLock guard(lock_);
        if (!connectedPeers_.empty() || !connectingPeers_.empty()) return true;
    }
    return !session_->connectedPeers().empty();
}

bool MultipeerLinkMC::refusedWithCurrentRecord(const std::string& peer) const {
    std::optional<Bytes> refused;
    {
        MutexLock guard(lock_);
        if (const auto found = refusals_.find(peer); found != refusals_.end()) refused = found->second;
    }
    // The refusal holds only while the stored key equals the one refused. Refused under K1 and
    // since paired again under K2, the peer gives false and may be invited; a key that is gone or
    // cannot be read gives false too.
    return refused && linkFrameKeyOf(*secretStore_, peer) == refused;
}

std::vector<std::string> MultipeerLinkMC::refusingPeers() const {
    std::vector<std::string> names;
    {
        MutexLock guard(lock_);
        for (const auto& [name, key] : refusals_) names.push_back(name);
    }
    // Filtered after lock_ is released, because refusedWithCurrentRecord takes it and reads the
    // store.
    std::erase_if(names, [this](const std::string& name) { return !refusedWithCurrentRecord(name); });
    return names;
}

std::optional<std::string> MultipeerLinkMC::whyNoPeerIsReached() const {
    // A refusal is reported ahead of a discovery failure. The second text needs both a recorded
    // start failure and a reason from the directory; either alone gives nothing.
    if (const auto refusing = refusingPeers(); !refusing.empty()) {
        return MultipeerNoPeerReachedError::refusedText(refusing);
    }
    if (startFailureReason() && discoveryUnavailableReason()) {
        return std::string(MultipeerNoPeerReachedError::discoveryUnavailableText);
    }
    return std::nullopt;
}

void MultipeerLinkMC::peerDeclinedAsNotPaired(NearbySession&, const NearbyPeerID& peer) {
    const auto key = linkFrameKeyOf(*secretStore_, peer.displayName());
    if (!key) return;
    {
        MutexLock guard(lock_);
        refusals_[peer.displayName()] = *key;
        // The id is kept so that notePeerPaired can invite the peer without waiting for it to be
        // found again.
        refusedIDs_[peer.displayName()].insert(peer);
    }
    log_.notice("{} refused this computer: it no longer holds a pairing with it", {pub(peer.displayName())});
    notifyRefusalsChanged();
}

bool MultipeerLinkMC::admits(const std::string& peer) const {
    // With the restriction off everyone passes, as two computers must meet before they share a
    // key; with it on, a key that cannot be read counts as none.
    if (!admitsOnlyPairedPeers_.load()) return true;
    return linkFrameKeyOf(*secretStore_, peer).has_value();
}

void MultipeerLinkMC::foundPeer(NearbyServiceBrowser& browser, const NearbyPeerID& peer) {
    if (!admits(peer.displayName())) {
        log_.debug("not inviting {}: this computer is not paired with it", {pub(peer.displayName())});
        MutexLock guard(lock_);
        // Kept only while running: stop has emptied this map, and a late callback must not fill it
        // again.
        if (isRunning_) unpairedFound_[peer.displayName()].insert(peer);
        return;
    }
    if (refusedWithCurrentRecord(peer.displayName())) {
        log_.debug("not inviting {}: it refused this computer's pairing", {pub(peer.displayName())});
        return;
    }
    if (pairingSinglePeer_.load()) {
        if (pairingSlotTaken()) {
            // Invited when the slot is free again, if it is still around then.
            MutexLock guard(lock_);
            if (std::find(deferredPeers_.begin(), deferredPeers_.end(), peer) == deferredPeers_.end()) {
                deferredPeers_.push_back(peer);
            }
            return;
        }
        MutexLock guard(lock_);
        // Entered before the invitation goes out, so the next peer found sees the slot as taken
        // without waiting for the connecting callback.
        connectingPeers_[peer.displayName()].insert(peer);
    }
    browser.invitePeer(peer, *session_, invitationTimeout);
}

void MultipeerLinkMC::lostPeer(NearbyServiceBrowser&, const NearbyPeerID& peer) {
    MutexLock guard(lock_);
    // A peer out of sight leaves the places from which it could be invited later. connectedPeers_
    // is left alone, because a connection ends through peerDidChangeState.
    std::erase(deferredPeers_, peer);
    linkForgetPeerID(unpairedFound_, peer);
    linkForgetPeerID(refusedIDs_, peer);
}

// While only paired peers are admitted, call it once the new record is in the store, since admits
// reads it there. The ids leave both maps whatever admits then says.
void MultipeerLinkMC::notePeerPaired(const std::string& peer) {
    std::set<NearbyPeerID> found;
    bool refusalEnded = false;
    {
        MutexLock guard(lock_);
        if (!isRunning_) return;
        // The record this computer was refused under is gone; the new one has not been refused.
        refusalEnded = refusals_.erase(peer) > 0;
        if (const auto entry = unpairedFound_.find(peer); entry != unpairedFound_.end()) {
            found = std::move(entry->second);
            unpairedFound_.erase(entry);
        }
        if (const auto entry = refusedIDs_.find(peer); entry != refusedIDs_.end()) {
            // merge adds only ids not yet in found, so one that stands in both maps is invited
            // once.
            found.merge(entry->second);
            refusedIDs_.erase(entry);
        }
    }
    if (refusalEnded) notifyRefusalsChanged();
    if (found.empty() || !admits(peer)) return;
    log_.info("Inviting {}, paired just now", {pub(peer)});
    for (const auto& id : found) browser_->invitePeer(id, *session_, invitationTimeout);
}

std::optional<NearbyPeerID> MultipeerLinkMC::takeDeferredPeer() {
    if (!pairingSinglePeer_.load() || pairingSlotTaken()) return std::nullopt;
    MutexLock guard(lock_);
    if (!isRunning_ || deferredPeers_.empty()) return std::nullopt;
    NearbyPeerID next = deferredPeers_.front();
    deferredPeers_.erase(deferredPeers_.begin());
    // Moved from the queue to connectingPeers_ under one lock, oldest first, so the slot is held
    // again before the caller sends the invitation.
    connectingPeers_[next.displayName()].insert(next);
    return next;
}

void MultipeerLinkMC::didReceiveInvitationFromPeer(NearbyServiceAdvertiser&, const NearbyPeerID& peer,
                                                   std::function<void(bool accept)> invitationHandler) {
    if (!admits(peer.displayName())) {
        log_.notice("Refused a connection from {}: this computer is not paired with it", {pub(peer.displayName())});
        // When this computer plainly holds no pairing with it, the inviter learns so and stops
        // inviting; a keyring that cannot be read now is no reason to turn it away for good.
        if (!linkHoldsNoRecordOf(*secretStore_, peer.displayName()) || !session_->declineAsNotPaired(peer)) {
            // An ordinary refusal, for a store that cannot be read, a record stored since admits
            // looked, or a declineAsNotPaired that returns false. When that call returns true, the
            // handler is not called.
            invitationHandler(false);
        }
        return;
    }
    if (pairingRole() == MultipeerPairingRole::browser) {
        // Only a computer entering a code invites: this one is entering one too.
        log_.info("Declined {}: it is entering a pairing code as well", {pub(peer.displayName())});
        invitationHandler(false);
        return;
    }
    if (pairingSinglePeer_.load()) {
        if (pairingSlotTaken()) {
            invitationHandler(false);
            return;
        }
        MutexLock guard(lock_);
        connectingPeers_[peer.displayName()].insert(peer);
    }
    invitationHandler(true);
}

void MultipeerLinkMC::peerDidChangeState(NearbySession&, const NearbyPeerID& peer, NearbySessionState state) {
    switch (state) {
    case NearbySessionState::connecting: {
        MutexLock guard(lock_);
        connectingPeers_[peer.displayName()].insert(peer);
        break;
    }
    case NearbySessionState::connected: {
        MutexLock guard(lock_);
        linkForgetPeerID(connectingPeers_, peer);
    }
        // The brace above has released lock_; recordConnected takes it again and then calls
        // handlers without it.
        recordConnected(peer);
        break;
    case NearbySessionState::notConnected: {
        bool wasConnected = false;
        bool running = false;
        std::vector<PeerDisconnectedHandler> leftHandlers;
        {
            // Only this id goes: another connection under the same name stays connected.
            MutexLock guard(lock_);
            const auto found = connectedPeers_.find(peer.displayName());
            // Read before the ids are forgotten below; it later tells a lost connection from an
            // invitation that failed.
            wasConnected = found != connectedPeers_.end() && found->second.contains(peer);
            running = isRunning_;
            linkForgetPeerID(connectingPeers_, peer);
            linkForgetPeerID(connectedPeers_, peer);
            // Handlers hear of a name only when its last id has gone. With two computers called
            // Desk connected, the first to leave is not reported and the second is.
            if (wasConnected && running && !connectedPeers_.contains(peer.displayName())) {
                leftHandlers = peerDisconnectedHandlers_;
            }
        }
        for (const auto& handler : leftHandlers) {
            if (handler) handler(peer.displayName());
        }
        // A freed pairing slot goes to the next waiting peer; the peer that left is asked again
        // only outside single-peer pairing.
        if (const auto next = takeDeferredPeer()) {
            browser_->invitePeer(*next, *session_, invitationTimeout);
        } else if (wasConnected && running && !pairingSinglePeer_.load() && admits(peer.displayName()) &&
                   !refusedWithCurrentRecord(peer.displayName())) {
            // A connection that ends while both sides run (the other side ended its connections,
            // or the network dropped) is asked for once more, at once: a peer that is still
            // paired comes back, and one that forgot this computer says so. A failed invitation
            // is not a lost connection, so this does not repeat.
            browser_->invitePeer(peer, *session_, invitationTimeout);
        }
        break;
    }
    }
}

void MultipeerLinkMC::recordConnected(const NearbyPeerID& peer) {
    std::vector<PeerConnectedHandler> handlers;
    bool refusalEnded = false;
    {
        MutexLock guard(lock_);
        // Recorded before the handlers run, so a handler that asks connectedPeerIDs finds the peer
        // there.
        connectedPeers_[peer.displayName()].insert(peer);
        // A peer that connects holds a pairing with this computer after all: one that refused a
        // moment ago (its record was not stored yet when this computer asked) no longer does.
        refusalEnded = refusals_.erase(peer.displayName()) > 0;
        refusedIDs_.erase(peer.displayName());
        linkForgetPeerID(unpairedFound_, peer);
        handlers = peerConnectedHandlers_;
    }
    if (refusalEnded) notifyRefusalsChanged();
    for (const auto& handler : handlers) {
        if (handler) handler(peer.displayName());
    }
}

void MultipeerLinkMC::onRefusalsChanged(RefusalsChangedHandler handler) {
    MutexLock guard(lock_);
    refusalsChangedHandlers_.push_back(std::move(handler));
}

void MultipeerLinkMC::notifyRefusalsChanged() {
    std::vector<RefusalsChangedHandler> handlers;
    {
        MutexLock guard(lock_);
        handlers = refusalsChangedHandlers_;
    }
    for (const auto& handler : handlers) {
        if (handler) handler();
    }
}

// --- sending ----------------------------------------------------------------------

MultipeerSendPlan MultipeerLinkMC::sendPlan(const MultipeerFrame& frame, const std::vector<std::string>& targets,
                                            LocalSyncSecretStore& secretStore, const std::string& sender,
                                            MultipeerFrameCounter& counter) {
    MultipeerSendPlan plan;
    // Returns before counter.next(), so an empty send uses up no number.
    if (targets.empty()) return plan;

    if (frame.isPairingHandshake()) {
        const Bytes body = frame.encoded();
        plan.deliveries.push_back({targets, MultipeerFrameAuthenticator::handshakeMessage(body)});
        return plan;
    }

    // One body, and so one counter, for every receiver; each gets its own code.
    const Bytes body = frame.encoded(counter.next());
    // With targets A, B and C and no key for B, deliveries hold A and C and skippedPeers holds B.
    // The plan fails only when nobody has a key, and then skippedPeers has a first name to report,
    // because targets is not empty.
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
    // An absent list means every verified peer; a list that is present but empty means nobody, and
    // the send ends there.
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
        // A handshake needs its partner, so this fails with an error; a sync frame to absent peers
        // ends without one.
        if (frame.isPairingHandshake()) throw MultipeerLinkError::noConnectedTargets();
        co_return;
    }

    // Keeps the caller's order and drops names that are absent or repeated: A, B, A with only A
    // connected gives A. Sent twice, the same counter would reach A again and its replay guard
    // would drop the second copy.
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
        if (peerIDs.empty()) continue;
        try {
            session_->send(delivery.payload, peerIDs);
        } catch (const NearbySessionError& error) {
            if (error.code() != NearbySessionError::Code::notConnected) throw;
            // A connection ended since the list was read (one of two under a name): the message
            // goes to those still up, and fails only when none is.
            std::vector<NearbyPeerID> stillConnected;
            for (const auto& peer : session_->connectedPeers()) {
                if (std::find(peerIDs.begin(), peerIDs.end(), peer) != peerIDs.end()) stillConnected.push_back(peer);
            }
            if (stillConnected.empty()) throw;
            // A single second attempt; an error from it goes to the caller.
            session_->send(delivery.payload, stillConnected);
        }
    }
}

// --- receiving --------------------------------------------------------------------

void MultipeerLinkMC::didReceiveData(NearbySession&, const Bytes& data, const NearbyPeerID& peer) {
    dispatchInbound(data, peer.displayName());
}

void MultipeerLinkMC::dispatchInbound(const Bytes& data, const std::string& fromPeer) {
    using Drop = MultipeerFrameAuthenticator::Drop;
    // localPeerID_ has to be the name the sender used for this computer, as the code covers it.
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
        // A handler registered while these run first hears the next frame.
        handlers = handlers_;
    }
    for (const auto& handler : handlers) {
        if (handler) handler(peer, frame);
    }
}

} // namespace velmora
