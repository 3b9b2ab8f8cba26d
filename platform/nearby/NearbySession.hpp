#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/nearby/NearbyPeerID.hpp"
#include "platform/nearby/NearbyServiceDirectory.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

enum class NearbySessionState { notConnected, connecting, connected };

// Largest message one send() may carry: 256 MiB. The largest sync message is a
// frame holding a 144,830,939-byte sealed payload, which Base64 turns into
// 193,107,920 bytes; the frame's JSON around it and its 32-byte prefix fit in
// the rest with ample room.
inline constexpr std::size_t nearbyMaximumMessageSize = std::size_t{256} * 1024 * 1024;

// What send() refuses.
class NearbySessionError : public std::runtime_error {
public:
    enum class Code { messageTooLarge, notConnected };
    NearbySessionError(Code code, const std::string& what) : std::runtime_error(what), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

class NearbySession;

// Told of every peer's state changes and of every message, on the session's
// own I/O thread, one call at a time and in the order things happened.
class NearbySessionDelegate {
public:
    virtual ~NearbySessionDelegate() = default;
    virtual void peerDidChangeState(NearbySession& session, const NearbyPeerID& peer, NearbySessionState state) = 0;
    virtual void didReceiveData(NearbySession& session, const Bytes& data, const NearbyPeerID& peer) = 0;
    // The peer this session invited declined because it holds no pairing with this computer
    // (declineAsNotPaired on its side); told before the peer's state becomes notConnected.
    virtual void peerDeclinedAsNotPaired(NearbySession& session, const NearbyPeerID& peer) {
        (void)session;
        (void)peer;
    }
};

struct NearbySessionOptions {
    // The address the session listens on for invitations: "::" takes every
    // interface (IPv4 too, falling back to "0.0.0.0"); tests use "127.0.0.1".
    std::string listenAddress{"::"};
    std::uint16_t listenPort{0};
    std::size_t maximumMessageSize{nearbyMaximumMessageSize};
    // A peer in the middle of a message (either way) that makes no progress for this long is dropped.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    // How long a new connection may take to say who it is.
    std::chrono::milliseconds handshakeTimeout{std::chrono::seconds(10)};
    // How long an invitation waits for this side's answer.
    std::chrono::milliseconds invitationTimeout{std::chrono::seconds(30)};
};

// The session of the nearby link: TCP connections to peers, one per peer,
// made by an invitation (NearbyServiceBrowser::invitePeer) and accepted or
// declined by the invited side (NearbyServiceAdvertiser). Messages are
// reliable and in order, one message per send() to each peer.
//
// Nothing received is trusted: each record is bounded before anything is
// allocated for it, peer ids are checked, and a peer that sends anything out
// of place, announces a message above the maximum, or stalls mid-message is
// disconnected (its state becomes notConnected).
//
// The session owns one I/O thread; the delegate and the advertiser's
// invitation route run on it. Destroying the session stops the thread and
// closes every connection without further callbacks; it must not be destroyed
// from its own callbacks.
class NearbySession {
public:
    // Receives an invitation: the inviter and the function that answers it
    // (callable once, from any thread; later calls and calls after the
    // invitation has timed out do nothing).
    using InvitationRoute = std::function<void(const NearbyPeerID& inviter, std::function<void(bool accept)> answer)>;

    explicit NearbySession(NearbyPeerID myPeerID, NearbySessionOptions options = {});
    ~NearbySession();
    NearbySession(const NearbySession&) = delete;
    NearbySession& operator=(const NearbySession&) = delete;

    const NearbyPeerID& myPeerID() const;
    // The port invitations reach this session on (the last one while it does not listen); 0 when
    // it could not listen.
    std::uint16_t listeningPort() const;
    // A session listens from its creation. Listening again after stopListening() takes the same
    // port when it is still free; the port listened on, 0 when the session cannot listen.
    std::uint16_t startListening();
    // Closes the listening socket: no new connection reaches the session until startListening().
    // The connections made stay.
    void stopListening();
    bool isListening() const;

    // Set to nullptr to stop callbacks; waits for a callback in progress unless
    // called from one.
    void setDelegate(NearbySessionDelegate* delegate);

    // Queues `data` as one message to each of `peers`. Throws NearbySessionError:
    // messageTooLarge above the maximum message size, notConnected when any of
    // them is not connected (then nothing is sent to any of them).
    void send(const Bytes& data, const std::vector<NearbyPeerID>& peers);
    // Ends every connection at once: each connected or connecting peer becomes notConnected, and
    // nothing more is sent or received. What send() took before is still written: a connection
    // with messages left to write closes once they are out, or once its peer has stopped reading
    // for the stall timeout.
    void disconnect();
    std::vector<NearbyPeerID> connectedPeers() const;

    // Used by NearbyServiceBrowser::invitePeer: connects to `peer` at the first
    // endpoint that answers and invites it. The peer becomes connecting, then
    // connected when it accepts, or notConnected when it declines, cannot be
    // reached or does not answer within `timeout`. Does nothing while the
    // peer is already connecting or connected.
    void invite(const NearbyPeerID& peer, std::vector<NearbyEndpoint> endpoints, std::chrono::milliseconds timeout);
    // Used by NearbyServiceAdvertiser while it advertises; without a route
    // every invitation is declined. Waits like setDelegate.
    void setInvitationRoute(InvitationRoute route);
    // Used by NearbyServiceAdvertiser: while false (it does not advertise) every invitation is
    // declined without asking the route, an invitation that crosses one of this session's own
    // included. True from creation.
    void setTakingInvitations(bool taking);
    // Declines the invitation of `inviter` waiting for its answer, telling the inviter that this
    // computer holds no pairing with it; the invitation's answer function then does nothing.
    // False when no invitation of that peer waits.
    bool declineAsNotPaired(const NearbyPeerID& inviter);

    class Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace velmora
