#pragma once

#include "app/sync/peer/MultipeerFrame.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// Why a send was refused. No case has a text for the user.
class MultipeerLinkError : public std::runtime_error {
public:
    enum class Case { missingSessionSecret, noConnectedTargets };

    // None of the resolved targets of a sync frame has a frame key; names the first of them.
    static MultipeerLinkError missingSessionSecret(std::string peer);
    // A handshake frame has no connected target.
    static MultipeerLinkError noConnectedTargets();

    Case errorCase() const { return case_; }
    // The peer named by missingSessionSecret; empty otherwise.
    const std::string& peer() const { return peer_; }

    bool operator==(const MultipeerLinkError& other) const { return case_ == other.case_ && peer_ == other.peer_; }

private:
    MultipeerLinkError(Case errorCase, std::string peer, const std::string& what);

    Case case_;
    std::string peer_;
};

// The link to nearby computers as the peer transport and the pairing runtime
// use it. Peers are named by their display name on the link.
//
// Handlers may be called on any thread, never while the link holds its own
// lock, so a handler may call back into the link. Handlers are kept for the
// link's life and called in the order they were registered.
class MultipeerLink {
public:
    using FrameHandler = std::function<void(const std::string& peer, const MultipeerFrame& frame)>;
    using PeerConnectedHandler = std::function<void(const std::string& peer)>;

    virtual ~MultipeerLink() = default;

    // This computer's name on the link.
    virtual std::string localPeerID() const = 0;
    // The connected peers that hold a usable pairing record.
    virtual std::vector<std::string> verifiedPeers() const = 0;
    // The connected peers, in no defined order.
    virtual std::vector<std::string> connectedPeerIDs() const = 0;
    // Sends `frame` to `to`, or to every verified peer when `to` is absent.
    // Throws MultipeerLinkError, an encoding error of the frame, or the
    // session's send error.
    virtual Task<void> send(MultipeerFrame frame, std::optional<std::vector<std::string>> to) = 0;
    // Receives the sender's name and every frame that passed the receiving rules.
    virtual void onFrame(FrameHandler handler) = 0;
    // Receives the name of each peer as its connection comes up.
    virtual void onPeerConnected(PeerConnectedHandler handler) = 0;
};

} // namespace velmora
