#pragma once

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerPairingRadio.hpp"
#include "app/sync/peer/MultipeerPairingRuntime.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {

// A link held in memory: it records what is sent, lets the test deliver frames
// and connections, can make sends fail, and can make each send take a while on
// a (manual) executor. A send is recorded when it starts; a failing one fails
// after its delay.
class FakePairingRadio final : public MultipeerPairingRadio {
public:
    struct Sent {
        MultipeerFrame frame{MultipeerFrame::Ping{}};
        std::vector<std::string> to{};
    };

    explicit FakePairingRadio(std::string localName = "Local Mac") : localName_(std::move(localName)) {}

    // --- what the test does ---
    void setConnected(std::vector<std::string> peers) {
        std::lock_guard lock(mutex_);
        connected_ = std::move(peers);
    }
    // Adds the peer to the connected ones and tells every peer-connected handler.
    void connect(const std::string& peer) {
        std::vector<PeerConnectedHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            connected_.push_back(peer);
            handlers = peerHandlers_;
        }
        for (const auto& handler : handlers) handler(peer);
    }
    void deliver(const std::string& sender, const MultipeerFrame& frame) {
        std::vector<FrameHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            handlers = frameHandlers_;
        }
        for (const auto& handler : handlers) handler(sender, frame);
    }
    // From the `index`-th send on (0 is the first), every send throws and is not recorded as sent.
    void failSendsFrom(std::size_t index) {
        std::lock_guard lock(mutex_);
        failFrom_ = index;
    }
    // Every send waits this long on `executor` before it counts as sent.
    void delaySends(Executor& executor, std::chrono::nanoseconds delay) {
        std::lock_guard lock(mutex_);
        delayExecutor_ = &executor;
        delay_ = delay;
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Every send that started, the failing ones included.
    std::vector<Sent> attempted() const {
        std::lock_guard lock(mutex_);
        return attempted_;
    }
    std::size_t frameHandlerCount() const {
        std::lock_guard lock(mutex_);
        return frameHandlers_.size();
    }
    std::size_t peerHandlerCount() const {
        std::lock_guard lock(mutex_);
        return peerHandlers_.size();
    }

    // --- MultipeerLink ---
    std::string localPeerID() const override { return localName_; }
    std::vector<std::string> verifiedPeers() const override { return {}; }
    std::vector<std::string> connectedPeerIDs() const override {
        std::lock_guard lock(mutex_);
        return connected_;
    }
    Task<void> send(MultipeerFrame frame, std::optional<std::vector<std::string>> to) override {
        Executor* executor = nullptr;
        std::chrono::nanoseconds delay{0};
        bool fail = false;
        {
            std::lock_guard lock(mutex_);
            fail = failFrom_ && attempted_.size() >= *failFrom_;
            Sent entry{std::move(frame), to.value_or(std::vector<std::string>{})};
            if (!fail) sent_.push_back(entry);
            attempted_.push_back(std::move(entry));
            executor = delayExecutor_;
            delay = delay_;
        }
        if (executor) co_await sleepFor(*executor, delay);
        if (fail) throw MultipeerLinkError::noConnectedTargets();
    }
    void onFrame(FrameHandler handler) override {
        std::lock_guard lock(mutex_);
        frameHandlers_.push_back(std::move(handler));
    }
    void onPeerConnected(PeerConnectedHandler handler) override {
        std::lock_guard lock(mutex_);
        peerHandlers_.push_back(std::move(handler));
    }

    // --- MultipeerPairingRadio ---
    bool pairingSinglePeer() const override { return true; }
    void setPairingSinglePeer(bool) override {}
    std::optional<MultipeerPairingRole> pairingRole() const override { return std::nullopt; }
    void setPairingRole(MultipeerPairingRole) override {}
    void start() override {}
    void stop() override {}
    void onStartFailure(StartFailureHandler) override {}
    void onPeerDisconnected(PeerDisconnectedHandler) override {}

private:
    const std::string localName_;
    mutable std::mutex mutex_;
    std::vector<std::string> connected_{};
    std::vector<FrameHandler> frameHandlers_{};
    std::vector<PeerConnectedHandler> peerHandlers_{};
    std::vector<Sent> sent_{};
    std::vector<Sent> attempted_{};
    std::optional<std::size_t> failFrom_{};
    Executor* delayExecutor_{nullptr};
    std::chrono::nanoseconds delay_{0};
};

// A secret backend over memory that can be told to misbehave like a keychain:
// refuse reads of pairing records from the n-th on, refuse writes or removals,
// or accept writes of pairing records and give other bytes back on read.
class ScriptedSecretBackend final : public LocalSyncSecretBackend {
public:
    void store(const Bytes& secret, const std::string& key) override {
        std::lock_guard lock(mutex_);
        if (refuseStores) throw std::runtime_error("keychain refused the write");
        inner_.store(secret, key);
    }
    std::optional<Bytes> retrieve(const std::string& key) override {
        std::lock_guard lock(mutex_);
        if (isRecordKey(key)) {
            const std::size_t read = recordReads_++;
            if (refuseRecordReadsFrom && read >= *refuseRecordReadsFrom) {
                throw std::runtime_error("keychain refused the read");
            }
            if (lieOnRecordReads && read >= *lieOnRecordReads) return lie_;
        }
        return inner_.retrieve(key);
    }
    void remove(const std::string& key) override {
        std::lock_guard lock(mutex_);
        if (refuseRemovals) throw std::runtime_error("keychain refused the removal");
        inner_.remove(key);
    }

    // Reads and writes that bypass the script, for setting up and checking.
    void put(const Bytes& secret, const std::string& key) {
        std::lock_guard lock(mutex_);
        inner_.store(secret, key);
    }
    std::optional<Bytes> peek(const std::string& key) {
        std::lock_guard lock(mutex_);
        return inner_.retrieve(key);
    }
    // What a lying read gives back: a usable record under another key.
    void setLie(Bytes record) {
        std::lock_guard lock(mutex_);
        lie_ = std::move(record);
    }

    std::optional<std::size_t> refuseRecordReadsFrom{};
    std::optional<std::size_t> lieOnRecordReads{};
    bool refuseStores{false};
    bool refuseRemovals{false};

private:
    static bool isRecordKey(const std::string& key) { return key.rfind(LocalSyncSecretStore::recordKeyPrefix, 0) == 0; }

    std::mutex mutex_;
    InMemoryLocalSyncSecretBackend inner_{};
    std::size_t recordReads_{0};
    Bytes lie_{};
};

} // namespace velmora::testing
