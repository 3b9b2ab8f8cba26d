#pragma once

#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerLink.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The nearby-device link as pairing drives it: the link itself, plus starting,
// stopping and single-peer mode. Its handlers may be called on any thread;
// start() may report a start failure before it returns.
class MultipeerPairingRadio : public MultipeerLink {
public:
    using StartFailureHandler = std::function<void(MultipeerLinkStartFailure)>;
    using PeerDisconnectedHandler = std::function<void(const std::string& peer)>;

    // Whether the link takes one peer only, as a pairing does. Set before start().
    virtual bool pairingSinglePeer() const = 0;
    virtual void setPairingSinglePeer(bool singlePeer) = 0;
    // This computer's side of the pairing, set before start(): the computer showing the code
    // announces itself and waits to be asked, the one the code is typed on looks and asks, so two
    // computers on the same side never meet. None (the default) announces and looks, as the sync
    // link does.
    virtual std::optional<MultipeerPairingRole> pairingRole() const = 0;
    virtual void setPairingRole(MultipeerPairingRole role) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Registers the handler called when advertising or browsing fails to start.
    virtual void onStartFailure(StartFailureHandler handler) = 0;
    // Registers a handler called with a peer's name when its last connection ends while the link
    // runs (the other computer stopped, or went away).
    virtual void onPeerDisconnected(PeerDisconnectedHandler handler) = 0;
};

} // namespace velmora
