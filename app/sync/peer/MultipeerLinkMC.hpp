#pragma once

#include "app/sync/peer/MultipeerFrameCounter.hpp"
#include "app/sync/peer/MultipeerLink.hpp"
#include "app/sync/peer/MultipeerReplayGuard.hpp"
#include "app/sync/peer/NearbySyncLink.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/nearby/NearbyServiceAdvertiser.hpp"
#include "platform/nearby/NearbyServiceBrowser.hpp"
#include "platform/nearby/NearbyServiceDirectory.hpp"
#include "platform/nearby/NearbySession.hpp"
#include "platform/runtime/Mutex.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class LocalSyncSecretStore;

// What one send puts on the wire: one delivery per message, and the targets
// left out for want of a frame key.
struct MultipeerSendPlan {
    struct Delivery {
        std::vector<std::string> peers{};
        // The complete message: the 32-byte prefix, then the JSON body.
        Bytes payload{};
        bool operator==(const Delivery&) const = default;
    };

    std::vector<Delivery> deliveries{};
    std::vector<std::string> skippedPeers{};
    bool operator==(const MultipeerSendPlan&) const = default;
};

// How a link reaches other computers: the directory peers are found through
// (Avahi's DNS-SD when none is given) and the session's options.
struct MultipeerLinkMCNetwork {
    std::shared_ptr<NearbyServiceDirectory> directory{};
    NearbySessionOptions session{};
    // What the link advertises and browses: the sync link's "velmora-sync", or a pairing
    // radio's own type (MultipeerLinkMC::pairingServiceType), so that a pairing meets only
    // computers that are pairing too and never the sync links of computers already paired.
    std::string serviceType{"velmora-sync"};
};

// The link to nearby computers over platform/nearby. It advertises and browses
// under its network's service type, invites every peer it finds and accepts
// every invitation (one peer only in single-peer mode: a peer found while the
// slot is taken is invited once it is free again; a pairing radio given its
// side only advertises or only browses, see setPairingRole), tracks which peers are
// connecting and connected (a name stays connected while any peer id under it
// is), signs each sync frame for each receiving peer with that peer's frame
// key, and passes on only the messages that MultipeerFrameAuthenticator's
// receiving rules admit. Any nearby peer offering the service may connect
// (the frame rules alone decide what reaches the handlers), unless the link
// admits only paired peers: then a peer without a pairing record is neither
// invited nor accepted, and one that invites is told it is not paired.
//
// The session calls in on its I/O thread, the advertiser and browser on their
// own queues; handlers run on that calling thread after the link's lock is
// released, in registration order. Destroying the link stops it; it must not
// be destroyed from one of its own handlers.
class MultipeerLinkMC final : public NearbySyncLink,
                              private NearbySessionDelegate,
                              private NearbyServiceAdvertiserDelegate,
                              private NearbyServiceBrowserDelegate {
public:
    static constexpr const char* serviceType = "velmora-sync";
    static constexpr const char* pairingServiceType = "velmora-pair";
    // How long an invitation this link sends waits for its answer.
    static constexpr std::chrono::milliseconds invitationTimeout{std::chrono::seconds(30)};

    // Nothing starts here. Throws std::invalid_argument for a display name a
    // peer id cannot carry (empty, longer than 63 bytes, control characters);
    // defaultDisplayName() always fits. `clock` numbers the sync frames sent
    // (MultipeerFrameCounter) and must outlive the link.
    MultipeerLinkMC(std::string displayName, std::shared_ptr<LocalSyncSecretStore> secretStore, const Clock& clock,
                    MultipeerLinkMCNetwork network = {});
    ~MultipeerLinkMC() override;
    MultipeerLinkMC(const MultipeerLinkMC&) = delete;
    MultipeerLinkMC& operator=(const MultipeerLinkMC&) = delete;

    // The name this computer shows to nearby peers (NearbyDisplayName).
    static std::string defaultDisplayName();

    // MultipeerLink
    std::string localPeerID() const override { return localPeerID_; }
    std::vector<std::string> verifiedPeers() const override;
    std::vector<std::string> connectedPeerIDs() const override;
    Task<void> send(MultipeerFrame frame, std::optional<std::vector<std::string>> to) override;
    void onFrame(FrameHandler handler) override;
    void onPeerConnected(PeerConnectedHandler handler) override;

    // MultipeerPairingRadio
    bool pairingSinglePeer() const override { return pairingSinglePeer_.load(); }
    void setPairingSinglePeer(bool singlePeer) override { pairingSinglePeer_.store(singlePeer); }
    // Showing a code: advertises only, and takes invitations. Entering one: browses only, invites
    // what it finds and declines every invitation (a computer that invites is not showing a code).
    std::optional<MultipeerPairingRole> pairingRole() const override;
    void setPairingRole(MultipeerPairingRole role) override;
    // Listens, advertises and browses; does nothing while running. Clears the latched start failure.
    // A link listens for connections only while it runs.
    void start() override;
    // Stops listening, advertising and browsing, forgets both peer sets and disconnects
    // every peer; does nothing while stopped. Handlers and the latched start
    // failure stay.
    void stop() override;
    // A link that admits only paired peers invites and accepts only peers whose pairing record
    // the store holds (the sync link); a pairing link must meet strangers, so the default is off.
    void setAdmitsOnlyPairedPeers(bool onlyPaired) { admitsOnlyPairedPeers_.store(onlyPaired); }
    // The paired computers that refused this one because they no longer hold a pairing with it
    // (they forgot it), in name order. Such a computer is not invited again while the record this
    // computer holds for it is the one it refused; a new pairing with it, or stopping the link,
    // ends the refusal.
    std::vector<std::string> refusingPeers() const override;
    // Called on the calling thread, after the link's lock is released, whenever a computer
    // refuses this one or a refusal ends (a new pairing, a connection, the link stopped or
    // reconnecting): refusingPeers() may then say something else.
    using RefusalsChangedHandler = std::function<void()>;
    void onRefusalsChanged(RefusalsChangedHandler handler);
    // Why no paired computer is connected, in words for the user, when the link knows: computers
    // refused this one (MultipeerNoPeerReachedError::refusedText), or the link could not start
    // because discovery is missing here (discoveryUnavailableText). Asks the directory only
    // after a start failure.
    std::optional<std::string> whyNoPeerIsReached() const override;
    // A pairing with `peer` was just stored: while the link runs, every peer id under that name it
    // found earlier and left alone for want of a pairing, or that refused the pairing it held
    // before, is invited now, and a refusal from that name ends. The other side, which stores its record at nearly the same moment, does the same,
    // so the two connect without waiting for either to be found again or to restart.
    void notePeerPaired(const std::string& peer) override;
    // Ends every connection and browses afresh while staying announced and listening, so that
    // only the peers it still admits come back (after a pairing was forgotten), and one it no
    // longer admits learns so when it asks again. Does nothing while stopped. A connection that
    // ends while the link runs is asked for again once, at once.
    void reconnect() override;
    // Called at once, on this thread, with the failure latched since the last start(), if any.
    void onStartFailure(StartFailureHandler handler) override;
    // Called on the session's thread, after the link's lock is released, when a name's last
    // connection ends while the link runs (not when the link itself stops or reconnects).
    void onPeerDisconnected(PeerDisconnectedHandler handler) override;
    // Why the failure latched since the last start() happened, in the directory's words.
    std::optional<std::string> startFailureReason() const;
    // Why this link's discovery cannot work here now (NearbyServiceDirectory::unavailableReason),
    // asked before start() to fail at once instead of waiting for peers that cannot appear.
    std::optional<std::string> discoveryUnavailableReason() const;

    // The messages one send makes, without touching the network. A handshake
    // frame is one delivery to every target under a zero prefix. A sync frame
    // is numbered by `counter` and gets one delivery per target that has a
    // frame key, each prefixed with the code bound to `sender` and that target
    // (MultipeerFrameAuthenticator); the others are skipped, and when none has
    // a key, missingSessionSecret names the first. No targets: an empty plan.
    static MultipeerSendPlan sendPlan(const MultipeerFrame& frame, const std::vector<std::string>& targets,
                                      LocalSyncSecretStore& secretStore, const std::string& sender,
                                      MultipeerFrameCounter& counter);

    // The receiving path for one message from the peer named `fromPeer`: either
    // passed to the frame handlers, or dropped with one log line.
    void dispatchInbound(const Bytes& data, const std::string& fromPeer);

    // Where this link's session takes invitations, for a directory that lists addresses.
    const NearbyPeerID& nearbyPeerID() const { return peerID_; }
    // The port the link's session takes invitations on while it runs (kept while stopped).
    std::uint16_t listeningPort() const;
    bool isListening() const;

private:
    // NearbySessionDelegate
    void peerDidChangeState(NearbySession& session, const NearbyPeerID& peer, NearbySessionState state) override;
    void didReceiveData(NearbySession& session, const Bytes& data, const NearbyPeerID& peer) override;
    void peerDeclinedAsNotPaired(NearbySession& session, const NearbyPeerID& peer) override;
    // NearbyServiceAdvertiserDelegate
    void didReceiveInvitationFromPeer(NearbyServiceAdvertiser& advertiser, const NearbyPeerID& peer,
                                      std::function<void(bool accept)> invitationHandler) override;
    void didNotStartAdvertisingPeer(NearbyServiceAdvertiser& advertiser, const std::string& reason) override;
    // NearbyServiceBrowserDelegate
    void foundPeer(NearbyServiceBrowser& browser, const NearbyPeerID& peer) override;
    void lostPeer(NearbyServiceBrowser& browser, const NearbyPeerID& peer) override;
    void didNotStartBrowsingForPeers(NearbyServiceBrowser& browser, const std::string& reason) override;

    bool pairingSlotTaken() const;
    // Whether `peer` refused the frame key this computer still holds for it.
    bool refusedWithCurrentRecord(const std::string& peer) const;
    // False for a peer this link must not connect with (admitsOnlyPairedPeers and no record).
    bool admits(const std::string& peer) const;
    void recordConnected(const NearbyPeerID& peer);
    // In single-peer mode, once the slot is free: the first peer found meanwhile that is still
    // around is reserved and returned, to be invited.
    std::optional<NearbyPeerID> takeDeferredPeer();
    void recordStartFailure(MultipeerLinkStartFailure failure, const std::string& reason);
    void invokeHandlers(const std::string& peer, const MultipeerFrame& frame);
    void notifyRefusalsChanged();

    const std::string localPeerID_;
    const NearbyPeerID peerID_;
    std::unique_ptr<NearbySession> session_;
    std::unique_ptr<NearbyServiceAdvertiser> advertiser_;
    std::unique_ptr<NearbyServiceBrowser> browser_;
    std::shared_ptr<NearbyServiceDirectory> directory_;
    const std::shared_ptr<LocalSyncSecretStore> secretStore_;
    MultipeerFrameCounter counter_;
    MultipeerReplayGuard replayGuard_{};
    Logger log_{"MultipeerLinkMC"};

    // Guards everything below.
    mutable Mutex lock_;
    std::vector<FrameHandler> handlers_ GUARDED_BY(lock_){};
    std::vector<PeerConnectedHandler> peerConnectedHandlers_ GUARDED_BY(lock_){};
    std::vector<StartFailureHandler> startFailureHandlers_ GUARDED_BY(lock_){};
    std::vector<PeerDisconnectedHandler> peerDisconnectedHandlers_ GUARDED_BY(lock_){};
    std::vector<RefusalsChangedHandler> refusalsChangedHandlers_ GUARDED_BY(lock_){};
    std::optional<MultipeerLinkStartFailure> latchedStartFailure_ GUARDED_BY(lock_){};
    std::optional<std::string> latchedStartFailureReason_ GUARDED_BY(lock_){};
    // Peer ids by display name: two computers may share a name, and one computer's new
    // connection may come up before its old one is gone.
    std::map<std::string, std::set<NearbyPeerID>> connectedPeers_ GUARDED_BY(lock_){};
    std::map<std::string, std::set<NearbyPeerID>> connectingPeers_ GUARDED_BY(lock_){};
    // Peers found in single-peer mode while the slot was taken, in the order found.
    std::vector<NearbyPeerID> deferredPeers_ GUARDED_BY(lock_){};
    // Peers found while this computer held no pairing with them, by name: invited once a pairing
    // with that name is stored (notePeerPaired), forgotten when the browser loses them.
    std::map<std::string, std::set<NearbyPeerID>> unpairedFound_ GUARDED_BY(lock_){};
    // Each refusing computer with the frame key this computer held for it when it refused.
    std::map<std::string, Bytes> refusals_ GUARDED_BY(lock_){};
    // The peer ids that refused, by name: asked again once a new pairing with that name is stored.
    std::map<std::string, std::set<NearbyPeerID>> refusedIDs_ GUARDED_BY(lock_){};
    bool isRunning_ GUARDED_BY(lock_){false};
    std::optional<MultipeerPairingRole> pairingRole_ GUARDED_BY(lock_){};

    // Set by the owner before start(), read by the discovery callbacks.
    std::atomic<bool> pairingSinglePeer_{false};
    std::atomic<bool> admitsOnlyPairedPeers_{false};
};

} // namespace velmora
