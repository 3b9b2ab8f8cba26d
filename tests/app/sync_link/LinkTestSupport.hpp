#pragma once

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerLinkMC.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/nearby/DirectAddressServiceDirectory.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {

using namespace std::chrono_literals;

// Long enough for a loopback exchange on a loaded machine; waits end as soon as their condition holds.
inline constexpr auto linkWaitLimit = 10s;

// Waits until `condition` holds, checking it again every few milliseconds; false at the limit.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = linkWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        never.wait_for(lock, 5ms);
    }
    return true;
}

// A directory whose real answers come from a DirectAddressServiceDirectory set
// once the peers' ports are known, and which can be told to refuse.
class SwitchableDirectory final : public NearbyServiceDirectory {
public:
    void use(std::vector<DirectAddressServiceDirectory::Entry> entries) {
        std::lock_guard lock(mutex_);
        inner_ = std::make_shared<DirectAddressServiceDirectory>(std::move(entries));
    }
    void refusePublishing(bool refuse) {
        std::lock_guard lock(mutex_);
        refusePublish_ = refuse;
    }
    // What unavailableReason() says, as a directory whose daemon is missing does.
    void sayUnavailable(std::optional<std::string> reason) {
        std::lock_guard lock(mutex_);
        unavailable_ = std::move(reason);
    }
    std::optional<std::string> unavailableReason() const override {
        std::lock_guard lock(mutex_);
        return unavailable_;
    }

    std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string& serviceType, const NearbyPeerID& peer,
                                                         std::uint16_t port, FailureHandler onFailure) override {
        std::shared_ptr<NearbyServiceDirectory> inner;
        {
            std::lock_guard lock(mutex_);
            if (refusePublish_) {
                onFailure("the test directory refuses to publish");
                return std::make_unique<NearbyDirectoryRegistration>();
            }
            inner = inner_;
        }
        if (!inner) return std::make_unique<NearbyDirectoryRegistration>();
        return inner->publish(serviceType, peer, port, std::move(onFailure));
    }
    std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string& serviceType, const NearbyPeerID& self,
                                                        FoundHandler onFound, LostHandler onLost,
                                                        FailureHandler onFailure) override {
        std::shared_ptr<NearbyServiceDirectory> inner;
        {
            std::lock_guard lock(mutex_);
            inner = inner_;
        }
        if (!inner) return std::make_unique<NearbyDirectoryRegistration>();
        return inner->browse(serviceType, self, std::move(onFound), std::move(onLost), std::move(onFailure));
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<NearbyServiceDirectory> inner_{};
    bool refusePublish_{false};
    std::optional<std::string> unavailable_{};
};

// A backend whose reads can be made to fail, like a locked keychain.
class RefusingSecretBackend final : public LocalSyncSecretBackend {
public:
    void store(const Bytes& secret, const std::string& key) override { inner_.store(secret, key); }
    std::optional<Bytes> retrieve(const std::string& key) override {
        if (refuseReads) throw std::runtime_error("keychain refused");
        return inner_.retrieve(key);
    }
    void remove(const std::string& key) override { inner_.remove(key); }

    // Set by the test while the sessions' threads read through the store.
    std::atomic<bool> refuseReads{false};

private:
    InMemoryLocalSyncSecretBackend inner_;
};

inline NearbySessionOptions linkLoopbackOptions() {
    NearbySessionOptions options;
    options.listenAddress = "127.0.0.1";
    options.maximumMessageSize = 1024 * 1024;
    options.invitationTimeout = 3s;
    return options;
}

inline Bytes linkKey(std::uint8_t seed) {
    Bytes key;
    for (int i = 0; i < 32; ++i) key.push_back(static_cast<std::uint8_t>(seed + i));
    return key;
}

// One link with its store, directory and everything its handlers saw.
struct LinkUnderTest {
    LinkUnderTest(const std::string& name, const Clock& clock)
        : backend(std::make_shared<RefusingSecretBackend>()),
          store(std::make_shared<LocalSyncSecretStore>(backend, clock)),
          directory(std::make_shared<SwitchableDirectory>()),
          link(std::make_unique<MultipeerLinkMC>(name, store, clock,
                                                 MultipeerLinkMCNetwork{directory, linkLoopbackOptions()})) {}

    NearbyEndpoint endpoint() const { return {"127.0.0.1", link->listeningPort(), 0}; }
    DirectAddressServiceDirectory::Entry entry() const { return {link->nearbyPeerID(), endpoint()}; }

    struct Received {
        std::string handler{};
        std::string peer{};
        MultipeerFrame frame{MultipeerFrame::Ping{}};
    };

    // Registers a frame handler that records what it gets under `label`.
    void record(const std::string& label) {
        link->onFrame([this, label](const std::string& peer, const MultipeerFrame& frame) {
            std::lock_guard lock(mutex);
            received.push_back({label, peer, frame});
        });
    }
    std::vector<Received> frames() {
        std::lock_guard lock(mutex);
        return received;
    }
    bool waitForFrames(std::size_t count) {
        return eventually([&] { return frames().size() >= count; });
    }

    std::shared_ptr<RefusingSecretBackend> backend;
    std::shared_ptr<LocalSyncSecretStore> store;
    std::shared_ptr<SwitchableDirectory> directory;
    std::unique_ptr<MultipeerLinkMC> link;
    std::mutex mutex;
    std::vector<Received> received{};
};

} // namespace velmora::testing
