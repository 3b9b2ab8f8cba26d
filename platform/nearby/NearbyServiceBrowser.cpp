/*
 * Keeps a table of the peers a directory reports and the addresses they can be reached at, and
 * tells a delegate of changes. Directory handlers update the table under mutex_ and post the
 * delegate call to the queue, where it runs under delegateMutex_ alone. Every handler carries the
 * generation of the browse it belongs to, and stopping or failing raises the number, so reports of
 * an ended browse are dropped. invitePeer() hands the collected addresses to a session, which does
 * the connecting.
 */
#include "platform/nearby/NearbyServiceBrowser.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/nearby/AvahiServiceDirectory.hpp"
#include "platform/nearby/NearbyServiceAdvertiser.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

const Logger& nearbyBrowserLogger() {
    static const Logger logger("NearbyServiceBrowser");
    return logger;
}

} // namespace

NearbyServiceBrowser::NearbyServiceBrowser(NearbyPeerID myPeerID, std::string serviceType,
                                           std::shared_ptr<NearbyServiceDirectory> directory)
    : myPeerID_(std::move(myPeerID)), serviceType_(std::move(serviceType)), directory_(std::move(directory)),
      queue_(std::make_unique<SerialQueue>("nearby browser")) {
    if (!NearbyServiceAdvertiser::isValidServiceType(serviceType_)) {
        throw std::invalid_argument("not a valid nearby service type");
    }
    if (!directory_) directory_ = std::make_shared<AvahiServiceDirectory>();
}

NearbyServiceBrowser::~NearbyServiceBrowser() {
    // With the delegate gone first, work still on the queue finds nobody to call; stopping then
    // ends the handlers that post to the queue, before the queue itself goes.
    setDelegate(nullptr);
    stopBrowsingForPeers();
    queue_.reset();
}

void NearbyServiceBrowser::setDelegate(NearbyServiceBrowserDelegate* delegate) {
    RecursiveMutexLock lock(delegateMutex_);
    delegate_ = delegate;
}

void NearbyServiceBrowser::startBrowsingForPeers() {
    // Declared before the lock taken further down, so it is destroyed after that lock is released.
    // Ending a browse under mutex_ could deadlock with a handler waiting for it.
    std::unique_ptr<NearbyDirectoryRegistration> registration;
    std::uint64_t generation = 0;
    {
        MutexLock lock(mutex_);
        if (browsing_) return;
        browsing_ = true;
        generation = ++generation_;
    }
    // Outside the lock: the directory may report peers before browse() returns.
    registration = directory_->browse(
        serviceType_, myPeerID_,
        [this, generation](const NearbyPeerID& peer, const NearbyEndpoint& endpoint) {
            found(generation, peer, endpoint);
        },
        [this, generation](const NearbyPeerID& peer) { lost(generation, peer); },
        [this, generation](const std::string& reason) { reportFailure(generation, reason); });
    MutexLock lock(mutex_);
    // A stop or a failure may have come while browse() was running. The number then differs, and
    // the new registration is not stored but ends with this function.
    if (generation == generation_) {
        registration_ = std::move(registration);
        nearbyBrowserLogger().info("browsing for {}", {pub(serviceType_)});
    }
}

void NearbyServiceBrowser::stopBrowsingForPeers() {
    std::unique_ptr<NearbyDirectoryRegistration> registration;
    {
        MutexLock lock(mutex_);
        if (!browsing_) return;
        browsing_ = false;
        ++generation_;
        endpoints_.clear();
        registration = std::move(registration_);
    }
    // Outside the lock: ending a browse waits for its handlers, which take the lock.
    registration.reset();
}

void NearbyServiceBrowser::invitePeer(const NearbyPeerID& peer, NearbySession& session,
                                      std::chrono::milliseconds timeout) {
    std::vector<NearbyEndpoint> endpoints;
    {
        MutexLock lock(mutex_);
        // A peer that is not in the table leaves the list empty; the session is still asked, so
        // that the outcome is reported by it.
        if (const auto found = endpoints_.find(peer); found != endpoints_.end()) endpoints = found->second;
    }
    session.invite(peer, std::move(endpoints), timeout);
}

void NearbyServiceBrowser::found(std::uint64_t generation, const NearbyPeerID& peer, const NearbyEndpoint& endpoint) {
    {
        MutexLock lock(mutex_);
        if (generation != generation_) return;
        // Creates the entry on the first report. A peer seen at two addresses is announced to the
        // delegate once; the second address only joins the list, and a repeated one is not added.
        auto& known = endpoints_[peer];
        const bool first = known.empty();
        if (std::find(known.begin(), known.end(), endpoint) == known.end()) known.push_back(endpoint);
        if (!first) return;
    }
    queue_->post([this, peer] {
        RecursiveMutexLock delegateLock(delegateMutex_);
        if (delegate_ != nullptr) delegate_->foundPeer(*this, peer);
    });
}

void NearbyServiceBrowser::lost(std::uint64_t generation, const NearbyPeerID& peer) {
    {
        MutexLock lock(mutex_);
        // Nothing erased means the peer was not known, so there is no loss to report.
        if (generation != generation_ || endpoints_.erase(peer) == 0) return;
    }
    queue_->post([this, peer] {
        RecursiveMutexLock delegateLock(delegateMutex_);
        if (delegate_ != nullptr) delegate_->lostPeer(*this, peer);
    });
}

void NearbyServiceBrowser::reportFailure(std::uint64_t generation, const std::string& reason) {
    queue_->post([this, generation, reason] {
        // Moved out under the lock and destroyed after it, here on the queue's thread and not in
        // the directory's handler, which must not call into its own registration. It may still be
        // empty when the failure came before browse() returned.
        std::unique_ptr<NearbyDirectoryRegistration> registration;
        {
            MutexLock lock(mutex_);
            if (!browsing_ || generation != generation_) return;
            browsing_ = false;
            ++generation_;
            endpoints_.clear();
            registration = std::move(registration_);
        }
        registration.reset();
        RecursiveMutexLock delegateLock(delegateMutex_);
        // A delegate reports the failure in its own words; one error line per failure is enough.
        if (delegate_ == nullptr) {
            nearbyBrowserLogger().error("browsing failed: {}", {pub(reason)});
            return;
        }
        nearbyBrowserLogger().debug("browsing failed: {}", {pub(reason)});
        delegate_->didNotStartBrowsingForPeers(*this, reason);
    });
}

} // namespace velmora
