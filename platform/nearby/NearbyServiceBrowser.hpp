#pragma once

#include "platform/nearby/NearbyServiceDirectory.hpp"
#include "platform/nearby/NearbySession.hpp"
#include "platform/runtime/Mutex.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

class NearbyServiceBrowser;
class SerialQueue;

// Told of peers coming and going and of a failure to browse, on the browser's
// own thread, one call at a time.
class NearbyServiceBrowserDelegate {
public:
    virtual ~NearbyServiceBrowserDelegate() = default;
    virtual void foundPeer(NearbyServiceBrowser& browser, const NearbyPeerID& peer) = 0;
    virtual void lostPeer(NearbyServiceBrowser& browser, const NearbyPeerID& peer) = 0;
    // Browsing could not start, or stopped because the directory failed; `reason` is for the log.
    virtual void didNotStartBrowsingForPeers(NearbyServiceBrowser& browser, const std::string& reason) = 0;
};

// Looks for peers advertising a service type and invites them into a session.
class NearbyServiceBrowser {
public:
    static constexpr std::chrono::milliseconds defaultInvitationTimeout{std::chrono::seconds(30)};

    // Throws std::invalid_argument for a service type the advertiser would not take.
    // Without a directory, Avahi's is used.
    NearbyServiceBrowser(NearbyPeerID myPeerID, std::string serviceType,
                         std::shared_ptr<NearbyServiceDirectory> directory = nullptr);
    ~NearbyServiceBrowser();
    NearbyServiceBrowser(const NearbyServiceBrowser&) = delete;
    NearbyServiceBrowser& operator=(const NearbyServiceBrowser&) = delete;

    const NearbyPeerID& myPeerID() const { return myPeerID_; }
    const std::string& serviceType() const { return serviceType_; }
    // Set to nullptr to stop callbacks; waits for a callback in progress unless called from one.
    void setDelegate(NearbyServiceBrowserDelegate* delegate);

    // Does nothing while browsing. A failure is reported to the delegate, never thrown.
    void startBrowsingForPeers();
    // Forgets the peers found so far (without reporting them lost).
    void stopBrowsingForPeers();

    // Invites a peer this browser has found into `session`; the session reports the
    // outcome through its peer states (a peer not found, or not answering within
    // `timeout`, becomes notConnected).
    void invitePeer(const NearbyPeerID& peer, NearbySession& session,
                    std::chrono::milliseconds timeout = defaultInvitationTimeout);

private:
    void found(std::uint64_t generation, const NearbyPeerID& peer, const NearbyEndpoint& endpoint);
    void lost(std::uint64_t generation, const NearbyPeerID& peer);
    void reportFailure(std::uint64_t generation, const std::string& reason);

    const NearbyPeerID myPeerID_;
    const std::string serviceType_;
    std::shared_ptr<NearbyServiceDirectory> directory_;

    Mutex mutex_;
    bool browsing_ GUARDED_BY(mutex_){false};
    std::uint64_t generation_ GUARDED_BY(mutex_){0};
    std::map<NearbyPeerID, std::vector<NearbyEndpoint>> endpoints_ GUARDED_BY(mutex_){};
    std::unique_ptr<NearbyDirectoryRegistration> registration_ GUARDED_BY(mutex_){};

    RecursiveMutex delegateMutex_;
    NearbyServiceBrowserDelegate* delegate_ GUARDED_BY(delegateMutex_){nullptr};
    // Last, so it is destroyed first: its remaining work still finds the members above.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace velmora
