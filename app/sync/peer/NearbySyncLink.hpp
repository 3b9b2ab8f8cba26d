#pragma once

#include "app/sync/peer/MultipeerPairingRadio.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the pairing controls ask of the app's one link to its paired computers when the
// pairings change.
class PairedPeerConnections {
public:
    virtual ~PairedPeerConnections() = default;
    // A pairing with `peer` was just stored: while the link runs, it invites that computer now.
    virtual void notePeerPaired(const std::string& peer) = 0;
    // A pairing was forgotten: every connection ends and only the computers still paired come back.
    virtual void reconnect() = 0;
    // The paired computers that refused this one because they forgot it, in name order.
    virtual std::vector<std::string> refusingPeers() const = 0;
};

// The app's one link to its paired computers: the radio the nearby passes start, stop and send
// over, what the pairing controls ask of it, and why a pass reached no paired computer.
class NearbySyncLink : public MultipeerPairingRadio, public PairedPeerConnections {
public:
    // In words for the user, when the link knows; nothing otherwise.
    virtual std::optional<std::string> whyNoPeerIsReached() const = 0;
};

} // namespace velmora
