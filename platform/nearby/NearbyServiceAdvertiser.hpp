#pragma once

#include "platform/nearby/NearbyServiceDirectory.hpp"
#include "platform/nearby/NearbySession.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace velmora {

class NearbyServiceAdvertiser;
class SerialQueue;

// Told of invitations and of a failure to advertise, on the advertiser's own
// thread, one call at a time.
class NearbyServiceAdvertiserDelegate {
public:
    virtual ~NearbyServiceAdvertiserDelegate() = default;
    // `invitationHandler(true)` accepts the inviter into the advertiser's session,
    // `invitationHandler(false)` declines; it may be called later and from any
    // thread. An invitation left unanswered is declined when the session's
    // invitation time-out passes.
    virtual void didReceiveInvitationFromPeer(NearbyServiceAdvertiser& advertiser, const NearbyPeerID& peer,
                                              std::function<void(bool accept)> invitationHandler) = 0;
    // Advertising could not start, or stopped because the directory failed;
    // `reason` is for the log.
    virtual void didNotStartAdvertisingPeer(NearbyServiceAdvertiser& advertiser, const std::string& reason) = 0;
};

// Announces the session's peer under a service type (DNS-SD "_<type>._tcp" on
// the session's listening port, the display name and instance id in the TXT
// record) and hands the invitations that reach the session to its delegate.
// While not advertising, every invitation is declined. The session must
// outlive the advertiser, and has one advertiser at a time.
class NearbyServiceAdvertiser {
public:
    // `serviceType`: 1 to 15 characters, lower-case ASCII letters, digits and
    // inner hyphens (std::invalid_argument otherwise). Without a directory,
    // Avahi's is used.
    NearbyServiceAdvertiser(NearbySession& session, std::string serviceType,
                            std::shared_ptr<NearbyServiceDirectory> directory = nullptr);
    ~NearbyServiceAdvertiser();
    NearbyServiceAdvertiser(const NearbyServiceAdvertiser&) = delete;
    NearbyServiceAdvertiser& operator=(const NearbyServiceAdvertiser&) = delete;

    const NearbyPeerID& myPeerID() const;
    const std::string& serviceType() const { return serviceType_; }
    // Set to nullptr to stop callbacks; waits for a callback in progress unless called from one.
    void setDelegate(NearbyServiceAdvertiserDelegate* delegate);

    // Does nothing while advertising. A failure is reported to the delegate, never thrown.
    void startAdvertisingPeer();
    void stopAdvertisingPeer();

    // Whether `serviceType` is a name the advertiser and browser take.
    static bool isValidServiceType(std::string_view serviceType);

private:
    void reportFailure(std::uint64_t generation, const std::string& reason);
    void withdrawLocked() REQUIRES(mutex_);

    NearbySession& session_;
    const std::string serviceType_;
    std::shared_ptr<NearbyServiceDirectory> directory_;

    Mutex mutex_;
    bool advertising_ GUARDED_BY(mutex_){false};
    std::uint64_t generation_ GUARDED_BY(mutex_){0};
    std::unique_ptr<NearbyDirectoryRegistration> registration_ GUARDED_BY(mutex_){};

    RecursiveMutex delegateMutex_;
    NearbyServiceAdvertiserDelegate* delegate_ GUARDED_BY(delegateMutex_){nullptr};
    // Last, so it is destroyed first: its remaining work still finds the members above.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace velmora
