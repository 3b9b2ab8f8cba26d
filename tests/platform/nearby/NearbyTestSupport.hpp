/*
 * Supplies short time-outs for nearby sessions on loopback and a delegate that logs what a session
 * reports, so a test can block until an expected event is in the log. The callbacks append under
 * one mutex and then notify; a waiting test re-evaluates its condition under that same mutex after
 * each notification. The accessors hand out copies, so a test can inspect them while the session
 * goes on reporting.
 */
#pragma once

#include "platform/nearby/NearbySession.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::testing {

using namespace std::chrono_literals;

// Long enough for a loopback exchange on a loaded machine; waits end as soon as their condition holds.
inline constexpr auto nearbyWaitLimit = 10s;

// Options for a session on loopback with short time-outs.
inline NearbySessionOptions loopbackOptions(std::size_t maximumMessageSize = 1024 * 1024) {
    NearbySessionOptions options;
    options.listenAddress = "127.0.0.1";
    options.maximumMessageSize = maximumMessageSize;
    options.stallTimeout = 300ms;
    options.handshakeTimeout = 300ms;
    options.invitationTimeout = 2s;
    return options;
}

// The port is read from the session at the moment of the call, so an endpoint taken before the
// session has its port does not follow a later change.
inline NearbyEndpoint endpointOf(const NearbySession& session) { return {"127.0.0.1", session.listeningPort(), 0}; }

// Records what a session reports, with the thread each call came on.
class SessionRecorder final : public NearbySessionDelegate {
public:
    struct StateChange {
        NearbyPeerID peer;
        NearbySessionState state{};
    };
    struct Message {
        NearbyPeerID peer;
        Bytes data{};
    };

    void peerDidChangeState(NearbySession&, const NearbyPeerID& peer, NearbySessionState state) override {
        std::lock_guard lock(mutex_);
        states_.push_back({peer, state});
        // Both callbacks add here, so this list is as long as the states and messages together and
        // keeps their common arrival order.
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }
    void didReceiveData(NearbySession&, const Bytes& data, const NearbyPeerID& peer) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({peer, data});
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }

    // Waits until `condition` holds over what has been recorded; false at the limit.
    bool waitUntil(const std::function<bool(const SessionRecorder&)>& condition,
                   std::chrono::milliseconds limit = nearbyWaitLimit) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first sleep, so an event logged before the call still
        // counts. A condition must not wait in turn: the mutex would be held twice, one wait
        // releases a single level, and the callbacks would stay blocked.
        return changed_.wait_for(lock, limit, [&] { return condition(*this); });
    }
    bool waitForState(const NearbyPeerID& peer, NearbySessionState state) {
        // A peer with nothing logged yields an empty optional, which equals no state, so the wait
        // goes on. Only the latest state counts: one that was already replaced when the waiter
        // wakes is missed.
        return waitUntil([&](const SessionRecorder& r) { return r.lastStateLocked(peer) == state; });
    }
    bool waitForMessages(std::size_t count) {
        // The count runs from the recorder's construction, not from this call. After two messages,
        // waiting for one more means passing 3.
        return waitUntil([&](const SessionRecorder& r) { return r.messages_.size() >= count; });
    }

    std::vector<NearbySessionState> statesOf(const NearbyPeerID& peer) const {
        std::lock_guard lock(mutex_);
        std::vector<NearbySessionState> states;
        for (const auto& change : states_) {
            if (change.peer == peer) states.push_back(change.state);
        }
        return states;
    }
    std::vector<Message> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::optional<NearbySessionState> lastStateLocked(const NearbyPeerID& peer) const {
        std::optional<NearbySessionState> last;
        for (const auto& change : states_) {
            if (change.peer == peer) last = change.state;
        }
        return last;
    }

    // Recursive: waitUntil's condition may call the accessors below.
    mutable std::recursive_mutex mutex_;
    // The plain std::condition_variable accepts only a lock on std::mutex; the recursive mutex
    // needs this variant.
    std::condition_variable_any changed_;
    std::vector<StateChange> states_{};
    std::vector<Message> messages_{};
    std::vector<std::thread::id> threads_{};
};

} // namespace velmora::testing
