/*
 * Stands in for the network link and the secret store when the sync transport is tested, and
 * builds the keys and blobs it is fed. The test sets the link's peers and failures first, the
 * transport registers its handlers, and then frames flow both ways: outgoing ones land in a
 * recorded list, incoming ones are pushed by the test through those handlers. One mutex guards the
 * link's changeable state, and it is released before a handler or hook is called, so callbacks may
 * call the link again.
 */
#pragma once

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerLink.hpp"
#include "app/sync/peer/MultipeerSyncTransport.hpp"
#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {

// A link that sends nowhere: it records every send, lets the test deliver
// frames and connections to the registered handlers, and fails the sends it
// is told to fail. Verified and connected peers are whatever the test sets.
class FakeMultipeerLink final : public MultipeerLink {
public:
    // An absent `to` means the caller named no recipients, which is kept apart from an empty list.
    struct Sent {
        MultipeerFrame frame{MultipeerFrame::Ping{}};
        std::optional<std::vector<std::string>> to{};
    };

    explicit FakeMultipeerLink(std::string localName) : localName_(std::move(localName)) {}

    std::string localPeerID() const override { return localName_; }
    std::vector<std::string> verifiedPeers() const override {
        std::lock_guard lock(mutex_);
        return verified_;
    }
    std::vector<std::string> connectedPeerIDs() const override {
        std::lock_guard lock(mutex_);
        return connected_;
    }
    Task<void> send(MultipeerFrame frame, std::optional<std::vector<std::string>> to) override {
        std::function<void(const Sent&)> hook;
        bool fail = false;
        Sent sent{std::move(frame), std::move(to)};
        {
            std::lock_guard lock(mutex_);
            // One failing recipient fails the whole send: with "b" set to fail, a send to "a" and
            // "b" throws. A send without a recipient list matches no failing peer, so only
            // failAll_ can refuse it.
            fail = failAll_ || (sent.to && std::ranges::any_of(*sent.to, [&](const std::string& peer) {
                                    return failingPeers_.contains(peer);
                                }));
            // Recorded before the failure is thrown, so sends() counts refused attempts too. It is
            // a copy because the hook still needs `sent` afterwards.
            sends_.push_back(sent);
            // Copied out so that it runs after the lock is gone. A hook that answers through
            // deliver() locks the same non-recursive mutex and would otherwise deadlock.
            hook = onSend_;
        }
        if (fail) throw std::runtime_error("the session refused the send");
        if (hook) hook(sent);
        co_return;
    }
    void onFrame(FrameHandler handler) override {
        std::lock_guard lock(mutex_);
        frameHandlers_.push_back(std::move(handler));
    }
    void onPeerConnected(PeerConnectedHandler handler) override {
        std::lock_guard lock(mutex_);
        connectedHandlers_.push_back(std::move(handler));
    }

    void setVerified(std::vector<std::string> peers) {
        std::lock_guard lock(mutex_);
        verified_ = std::move(peers);
    }
    void setConnected(std::vector<std::string> peers) {
        std::lock_guard lock(mutex_);
        connected_ = std::move(peers);
    }
    // Sends to any of these peers throw (after being recorded).
    void failSendsTo(std::set<std::string> peers) {
        std::lock_guard lock(mutex_);
        failingPeers_ = std::move(peers);
    }
    void failEverySend(bool fail) {
        std::lock_guard lock(mutex_);
        failAll_ = fail;
    }
    // Called after each successful send, on the sending thread (a peer answering at once).
    void onSend(std::function<void(const Sent&)> hook) {
        std::lock_guard lock(mutex_);
        onSend_ = std::move(hook);
    }

    void deliver(const std::string& peer, const MultipeerFrame& frame) {
        std::vector<FrameHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            // A snapshot: a handler registered while this frame is being delivered first hears the
            // next one.
            handlers = frameHandlers_;
        }
        for (const auto& handler : handlers) handler(peer, frame);
    }
    // Only calls the handlers and leaves the connected list alone. A test whose code reads
    // connectedPeerIDs() in its handler calls setConnected() first.
    void connect(const std::string& peer) {
        std::vector<PeerConnectedHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            handlers = connectedHandlers_;
        }
        for (const auto& handler : handlers) handler(peer);
    }

    std::vector<Sent> sends() const {
        std::lock_guard lock(mutex_);
        return sends_;
    }
    // Forgets the recorded sends but keeps peers, handlers and failure settings, so a test can
    // look at one phase at a time.
    void clearSends() {
        std::lock_guard lock(mutex_);
        sends_.clear();
    }

private:
    const std::string localName_;
    mutable std::mutex mutex_;
    std::vector<std::string> verified_{};
    std::vector<std::string> connected_{};
    std::set<std::string> failingPeers_{};
    bool failAll_{false};
    std::function<void(const Sent&)> onSend_{};
    std::vector<FrameHandler> frameHandlers_{};
    std::vector<PeerConnectedHandler> connectedHandlers_{};
    std::vector<Sent> sends_{};
};

// Counts the reads of the peer index, so a test can show the store was not touched.
class CountingSecretBackend final : public LocalSyncSecretBackend {
public:
    void store(const Bytes& secret, const std::string& key) override { inner_.store(secret, key); }
    std::optional<Bytes> retrieve(const std::string& key) override {
        // Lookups count whether or not a value is found; storing or removing the index does not.
        if (key == LocalSyncSecretStore::peerIndexKey) ++indexReads;
        return inner_.retrieve(key);
    }
    void remove(const std::string& key) override { inner_.remove(key); }

    int indexReads{0};

private:
    InMemoryLocalSyncSecretBackend inner_;
};

// Gives 32 consecutive byte values that wrap at 256: seed 0 yields 0 to 31, seed 250 yields 250 to
// 255 and then 0 to 25. Different seeds give different keys.
inline Bytes transportKey(std::uint8_t seed) {
    Bytes key;
    for (int i = 0; i < 32; ++i) key.push_back(static_cast<std::uint8_t>(seed + i));
    return key;
}

inline Bytes transportBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The id and version are part of the ciphertext, so two versions of a blob differ in content as
// well: id "a" at version 3 holds "sealed-a-3".
inline SyncBlob transportBlob(const std::string& id, std::int64_t version, double modifiedAt = 1000.0,
                              const std::string& payload = "sealed") {
    SyncBlob blob;
    blob.id = id;
    blob.ciphertext = transportBytes(payload + "-" + id + "-" + std::to_string(version));
    blob.modifiedAt = Date(modifiedAt);
    blob.version = version;
    blob.deviceID = "device-remote";
    return blob;
}

} // namespace velmora::testing
