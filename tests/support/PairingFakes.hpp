#pragma once

#include "app/sync/peer/MultipeerPairingDriver.hpp"
#include "app/sync/peer/NearbySyncLink.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A nearby link with nobody on it (unless the test names verified peers): it counts starts
// and stops and keeps its start-failure handler for the test to fire.
class CountingPairingLink final : public NearbySyncLink {
public:
    bool pairingSinglePeer() const override { return singlePeer; }
    void setPairingSinglePeer(bool value) override { singlePeer = value; }
    std::optional<MultipeerPairingRole> pairingRole() const override { return role; }
    void setPairingRole(MultipeerPairingRole value) override { role = value; }
    void start() override {
        ++starts;
        running = true;
        if (whileStarting) whileStarting();
    }
    void stop() override {
        ++stops;
        running = false;
    }
    void onStartFailure(StartFailureHandler handler) override { startFailure = std::move(handler); }
    void onPeerDisconnected(PeerDisconnectedHandler handler) override { peerLeft = std::move(handler); }
    std::string localPeerID() const override {
        if (whenAskedItsID) whenAskedItsID();
        return name;
    }
    std::vector<std::string> verifiedPeers() const override { return verified; }
    std::vector<std::string> connectedPeerIDs() const override { return {}; }
    Task<void> send(MultipeerFrame, std::optional<std::vector<std::string>>) override { co_return; }
    void onFrame(FrameHandler) override {}
    void onPeerConnected(PeerConnectedHandler) override {}
    void notePeerPaired(const std::string& peer) override { pairedNow.push_back(peer); }
    void reconnect() override { ++reconnects; }
    std::vector<std::string> refusingPeers() const override { return refusing; }
    std::optional<std::string> whyNoPeerIsReached() const override { return whyNoPeer; }

    std::string name{"local-peer"};
    bool singlePeer{false};
    std::optional<MultipeerPairingRole> role{};
    int starts{0};
    int stops{0};
    bool running{false};
    // Run inside start(), and each time the link is asked its id (as a pass reads its keys).
    std::function<void()> whileStarting{};
    std::function<void()> whenAskedItsID{};
    std::vector<std::string> verified{};
    StartFailureHandler startFailure{};
    PeerDisconnectedHandler peerLeft{};
    std::vector<std::string> pairedNow{};
    int reconnects{0};
    std::vector<std::string> refusing{};
    std::optional<std::string> whyNoPeer{};
};

// A pairing runtime whose states the test reports and whose confirmation it scripts.
class ScriptedPairingDriver final : public MultipeerPairingDriver {
public:
    void attach(StateHandler handler) override { onState = std::move(handler); }
    std::optional<Bytes> displayedSAS() const override { return shownSAS; }
    Task<MultipeerPairingSession::State> confirmSAS() override {
        ++confirmations;
        co_return confirmResult;
    }

    StateHandler onState{};
    std::optional<Bytes> shownSAS{};
    MultipeerPairingSession::State confirmResult{MultipeerPairingSession::State::idle()};
    int confirmations{0};
};

} // namespace velmora::testing
