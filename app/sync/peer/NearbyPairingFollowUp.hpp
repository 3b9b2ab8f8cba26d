#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velmora {

class FreshPairingPass;
class PairedPeerConnections;
class UserDefaults;

// What follows a change to this computer's pairings for its sync with nearby computers: a
// computer paired just now is connected to at once, beside the links that stand (the running
// link invites it, since it was found and left alone before, and a pass runs, which starts the
// link when it is not running yet); a forgotten computer's connection ends at once while the
// others come back; and the pairing controls learn which paired computers refused this one.
// Lives on the main executor.
class NearbyPairingFollowUp {
public:
    // `link` is the app's one link to its paired computers; null when it cannot be made (the
    // pairings then wait for the passes, which say why they are skipped).
    NearbyPairingFollowUp(const UserDefaults& settings, std::shared_ptr<PairedPeerConnections> link);

    // The sync that runs now, asked for a pass after a fresh pairing; null while none runs.
    void setRunningSync(FreshPairingPass* sync) { runningSync_ = sync; }

    // A pairing with `peer` was just stored. Nothing happens unless sync with nearby computers
    // is chosen.
    void peerPaired(const std::string& peer);
    // A pairing was just forgotten.
    void peerForgotten();
    std::vector<std::string> refusingPeers() const;

private:
    const UserDefaults& settings_;
    std::shared_ptr<PairedPeerConnections> link_;
    FreshPairingPass* runningSync_ = nullptr;
};

} // namespace velmora
