/*
 * Publishes the session's port through a directory and passes invitations from the session to a
 * delegate. The session calls the route installed by the constructor; while advertising, the route
 * posts the invitation to the queue, where the delegate is called under delegateMutex_. Failures
 * take the same queue. The advertising state lives under mutex_, and a generation number, raised
 * at each start and stop, lets late failure reports be recognised. Delegate calls are made without
 * mutex_, so a delegate may start or stop advertising from within one.
 */
#include "platform/nearby/NearbyServiceAdvertiser.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/nearby/AvahiServiceDirectory.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <stdexcept>

namespace velmora {

namespace {

const Logger& nearbyAdvertiserLogger() {
    static const Logger logger("NearbyServiceAdvertiser");
    return logger;
}

} // namespace

bool NearbyServiceAdvertiser::isValidServiceType(std::string_view serviceType) {
    if (serviceType.empty() || serviceType.size() > 15) return false;
    if (serviceType.front() == '-' || serviceType.back() == '-') return false;
    bool hasLetter = false;
    for (char c : serviceType) {
        const bool letter = c >= 'a' && c <= 'z';
        hasLetter = hasLetter || letter;
        if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
    }
    return hasLetter && serviceType.find("--") == std::string_view::npos;
}

NearbyServiceAdvertiser::NearbyServiceAdvertiser(NearbySession& session, std::string serviceType,
                                                 std::shared_ptr<NearbyServiceDirectory> directory)
    : session_(session), serviceType_(std::move(serviceType)), directory_(std::move(directory)),
      queue_(std::make_unique<SerialQueue>("nearby advertiser")) {
    // Throws before the route is installed, so a failed construction leaves the session without a
    // route that points to a dead object.
    if (!isValidServiceType(serviceType_)) throw std::invalid_argument("not a valid nearby service type");
    if (!directory_) directory_ = std::make_shared<AvahiServiceDirectory>();
    // Installed for the advertiser's whole life and never changed while its lock is held: the
    // session runs the route under its callback lock, so the order is always session, then ours.
    session_.setInvitationRoute([this](const NearbyPeerID& inviter, std::function<void(bool)> answer) {
        {
            MutexLock lock(mutex_);
            if (advertising_) {
                // Posted rather than called here, because this runs on the session's thread under
                // its callback lock, and a slow delegate would hold up the connections.
                queue_->post([this, inviter, answer = std::move(answer)]() mutable {
                    RecursiveMutexLock delegateLock(delegateMutex_);
                    if (delegate_ == nullptr) {
                        answer(false);
                        return;
                    }
                    delegate_->didReceiveInvitationFromPeer(*this, inviter, std::move(answer));
                });
                return;
            }
        }
        // Reached with mutex_ released again, since the answer goes back into the session and
        // takes its lock.
        answer(false);
    });
    // Until it advertises, the session takes no invitation, not even one that crosses its own.
    session_.setTakingInvitations(false);
}

NearbyServiceAdvertiser::~NearbyServiceAdvertiser() {
    // The order matters: without a delegate, queued invitations are declined instead of delivered;
    // removing the route waits for a route call in progress and lets no new one in; the queue goes
    // last, when nothing posts to it any more.
    setDelegate(nullptr);
    session_.setInvitationRoute({});
    stopAdvertisingPeer();
    session_.setTakingInvitations(true);
    queue_.reset();
}

const NearbyPeerID& NearbyServiceAdvertiser::myPeerID() const { return session_.myPeerID(); }

void NearbyServiceAdvertiser::setDelegate(NearbyServiceAdvertiserDelegate* delegate) {
    RecursiveMutexLock lock(delegateMutex_);
    delegate_ = delegate;
}

void NearbyServiceAdvertiser::startAdvertisingPeer() {
    MutexLock lock(mutex_);
    if (advertising_) return;
    advertising_ = true;
    session_.setTakingInvitations(true);
    // Marks this attempt. If start gives 1, stop 2 and the next start 3, a failure that still
    // arrives for 1 no longer matches and is ignored.
    const auto generation = ++generation_;
    const auto port = session_.listeningPort();
    if (port == 0) {
        reportFailure(generation, "the session is not listening for connections");
        return;
    }
    // mutex_ is held during the call. That works because the failure handler does nothing but post
    // to the queue, even when it runs before publish() returns.
    registration_ =
        directory_->publish(serviceType_, session_.myPeerID(), port,
                            [this, generation](const std::string& reason) { reportFailure(generation, reason); });
    nearbyAdvertiserLogger().info("advertising {} on port {}", {pub(serviceType_), pub(port)});
}

void NearbyServiceAdvertiser::stopAdvertisingPeer() {
    MutexLock lock(mutex_);
    if (!advertising_) return;
    advertising_ = false;
    session_.setTakingInvitations(false);
    ++generation_;
    withdrawLocked();
}

void NearbyServiceAdvertiser::withdrawLocked() { registration_.reset(); }

void NearbyServiceAdvertiser::reportFailure(std::uint64_t generation, const std::string& reason) {
    // Called from the directory's thread or from within startAdvertisingPeer(): the rest happens on the queue.
    queue_->post([this, generation, reason] {
        {
            MutexLock lock(mutex_);
            if (!advertising_ || generation != generation_) return;
            advertising_ = false;
            session_.setTakingInvitations(false);
            // Raised here too, so a second failure of the same attempt is not reported again.
            ++generation_;
            withdrawLocked();
        }
        RecursiveMutexLock delegateLock(delegateMutex_);
        // A delegate reports the failure in its own words; one error line per failure is enough.
        if (delegate_ == nullptr) {
            nearbyAdvertiserLogger().error("advertising failed: {}", {pub(reason)});
            return;
        }
        nearbyAdvertiserLogger().debug("advertising failed: {}", {pub(reason)});
        delegate_->didNotStartAdvertisingPeer(*this, reason);
    });
}

} // namespace velmora
