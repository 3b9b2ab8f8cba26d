#pragma once

#include "app/sync/peer/MultipeerPairingDriver.hpp"
#include "app/sync/peer/MultipeerPairingRadio.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <mutex>

namespace velmora {

// The nearby-device link of a build that has none: start() reports an advertiser
// start failure at once and says so in the log, so pairing shows the link as
// unavailable instead of waiting for a peer that can never come.
class UnavailableMultipeerLink final : public MultipeerPairingRadio {
public:
    UnavailableMultipeerLink();

    bool pairingSinglePeer() const override;
    void setPairingSinglePeer(bool singlePeer) override;
    std::optional<MultipeerPairingRole> pairingRole() const override;
    void setPairingRole(MultipeerPairingRole role) override;
    void start() override;
    void stop() override;
    void onStartFailure(StartFailureHandler handler) override;
    // Nobody ever connects, so nobody leaves.
    void onPeerDisconnected(PeerDisconnectedHandler) override {}
    std::string localPeerID() const override;
    // No peer is ever connected: both lists are empty, a handshake frame sent
    // to a named peer fails with noConnectedTargets, anything else is not sent.
    std::vector<std::string> verifiedPeers() const override;
    std::vector<std::string> connectedPeerIDs() const override;
    Task<void> send(MultipeerFrame frame, std::optional<std::vector<std::string>> to) override;
    void onFrame(FrameHandler handler) override;
    void onPeerConnected(PeerConnectedHandler handler) override;

private:
    mutable Mutex mutex_;
    bool pairingSinglePeer_ GUARDED_BY(mutex_){false};
    std::optional<MultipeerPairingRole> pairingRole_ GUARDED_BY(mutex_){};
    StartFailureHandler onStartFailure_ GUARDED_BY(mutex_){};
    const std::string localPeerID_{};
    const Logger logger_{"Sync"};
};

// The pairing runtime of a build without a nearby-device link: it reports no
// states, shows no verification code, and a confirmation ends in "could not reach
// the other device".
class UnavailableMultipeerPairingRuntime final : public MultipeerPairingDriver {
public:
    void attach(StateHandler onState) override;
    std::optional<Bytes> displayedSAS() const override;
    Task<MultipeerPairingSession::State> confirmSAS() override;

private:
    Logger logger_{"Sync"};
};

} // namespace velmora
