#pragma once

#include "app/sync/SyncRemoteChangeSource.hpp"
#include "app/sync/peer/MultipeerFrame.hpp"
#include "core/sync/SyncBlob.hpp"
#include "core/sync/SyncTransport.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class LocalSyncSecretStore;
class MultipeerLink;
class PeerDeletionOutbox;

// The sync transport of the nearby-computers backend. There is no server:
// pushes go out in `blobs` frames to the verified peers, and what peers
// push arrives at any time on the link's threads and waits in memory (one blob
// per item id, one deletion notice per item and sending peer) until this
// computer's next pass takes it as one pull page. Deletions travel through the
// deletion outbox until each peer acknowledges them.
//
// A push sends each peer only the copies it is not known to hold, in that state
// or a later one (a higher version, or the same version from the same second or
// later), which would win there anyway: a copy is known held once the peer said
// it holds it, was sent to it on its current connection, or arrived from it. After each pass this computer tells every
// verified peer what it holds (a holdings frame), once per connection and again
// every half fullPushInterval. A peer that connects is given holdingsWait to
// say what it holds, and nothing is pushed to it meanwhile: its word replaces
// what it was known to hold, so a reconnect or a launch sends only what it
// lacks. A peer that says nothing in that time (an earlier version, which
// drops the frame it does not know) gets everything once, as before, and so
// does a peer whose word is older than fullPushInterval (a copy it could not
// take in reaches it at the latest then).
//
// Waits and memory are bounded: a ping reports the peers unreachable when no
// pong comes within pongTimeout, an inventory request fails after
// inventoryTimeout, and what arrives between passes is held only up to the
// limits in Limits (the pull-request buffer drops its oldest entries; blobs and
// deletion notices beyond the limit are not taken in; a notice comes again at
// the sender's next flush, since its outbox still owes it).
//
// Locks: the transport's lock guards what arrived and the waiters; it is held
// for short steps only, never across a send, a read of the secret store or of
// the link, or a wait. The outbox's lock is taken inside it, never the other
// way round. Waiters are resumed after the lock is released.
//
// As a remote change source it tells when blobs or deletion notices that were not
// waiting yet enter the inbox, and when a peer connects: each is worth a pass before
// the next poll.
// Its handlers run on the link's threads, after the transport's lock is released.
//
// Create with make(): the link's handlers hold the transport weakly.
class MultipeerSyncTransport final : public SyncTransport,
                                     public SyncRemoteChangeSource,
                                     public std::enable_shared_from_this<MultipeerSyncTransport> {
public:
    using DeletionVersions = std::function<std::map<std::string, std::int64_t>()>;

    // How long a ping waits for the first matching pong.
    static constexpr std::chrono::seconds pongTimeout{10};
    // How long requestInventory waits for the peer's inventory.
    static constexpr std::chrono::seconds inventoryTimeout{60};
    // How long what a peer is known to hold is trusted before it gets everything again.
    static constexpr std::chrono::minutes fullPushInterval{10};
    // How long a peer that connects is given to say what it holds.
    static constexpr std::chrono::seconds holdingsWait{30};

    // What the transport holds at most between two passes.
    struct Limits {
        // Bytes of the blobs in the inbox (ciphertext, key wraps, witness, id
        // and device id). One frame carries at most 256 MiB on the wire, so
        // this holds more than two of the largest pushes.
        std::size_t inboxBytes{std::size_t{512} * 1024 * 1024};
        // Deletion notices held, over all sending peers together.
        std::size_t inboundDeletions{400'000};
        // Buffered pull requests; the oldest goes first.
        std::size_t pullRequests{64};
    };

    struct Dependencies {
        std::shared_ptr<MultipeerLink> link{};
        std::shared_ptr<LocalSyncSecretStore> secretStore{};
        // This computer's sync device id; carried only in pull requests.
        std::string deviceID{};
        std::shared_ptr<PeerDeletionOutbox> deletionOutbox{};
        // The versions of the deletions the user made on this computer.
        DeletionVersions deletionVersions{};
        // Measures ping latency.
        const Clock* clock{nullptr};
        // Runs the time-outs of those waits, the answers to pings and the
        // flush for a peer that connects.
        Executor* executor{nullptr};
        Limits limits{};
    };

    // Registers the transport's frame and peer-connected handlers on the link.
    // Throws std::invalid_argument when a dependency is missing.
    static std::shared_ptr<MultipeerSyncTransport> make(Dependencies dependencies);

    // SyncTransport
    SyncTransportKind kind() const override;
    Task<void> push(std::vector<SyncBlob> blobs) override;
    Task<std::vector<SyncBlob>> pull() override;
    Task<void> deleteIDs(std::vector<std::string> ids) override;
    Task<SyncTransportHealth> ping() override;
    Task<SyncPullPage> pullPage() override;
    Task<void> acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata> rows) override;
    Task<void> relayRemoteDeletions(std::vector<SyncBlobMetadata> rows) override;
    // The candidates that at least one verified peer is not known to hold; none without a
    // verified peer (a push would reach nobody).
    std::vector<SyncBlobMetadata> notYetHeld(std::vector<SyncBlobMetadata> candidates) override;
    // Sends the verified peers not told on their current connection, or told half
    // fullPushInterval ago, the copies this computer holds (`held` is asked only then).
    // Never throws: a peer not reached is told after the next pass.
    Task<void> noteLocalHoldings(std::function<std::vector<SyncBlobMetadata>()> held) override;

    // SyncRemoteChangeSource
    [[nodiscard]] ObservationToken observeRemoteChanges(Handler handler) override;

    // Sends the owed deletions to the verified peers, or to `peer` only. Never throws.
    Task<void> flushDeletions(std::optional<std::string> onlyTo);
    // Asks one peer for its inventory and waits for the answer: the blobs of
    // its next `inventory` frame that inbound handling keeps (they enter the
    // inbox as well). Every request waiting on that peer gets the same answer.
    // Throws the send's error, or SyncTransportError::unreachable when no
    // answer comes within inventoryTimeout.
    Task<std::vector<SyncBlob>> requestInventory(std::string peer);
    // Answers every buffered pull request with these blobs, in arrival order.
    // The first send error is thrown; the requests not yet answered are dropped.
    Task<void> respondToPullRequests(std::vector<SyncBlob> blobs);

    // The inbound frame handler (the link calls it on its receiving thread).
    void handle(const MultipeerFrame& frame, const std::string& peer);

    struct ConstructionKey {};
    MultipeerSyncTransport(ConstructionKey, Dependencies dependencies);

private:
    struct PongWaiter;
    struct InventoryWaiter;
    // The copies one peer is known to hold, by id, since `since`. While
    // `awaitingWord`, the peer has just connected (as `connection`) and has
    // not said yet what it holds.
    struct PeerHoldings {
        std::unordered_map<std::string, SyncBlobMetadata> copies{};
        std::chrono::steady_clock::time_point since{};
        bool awaitingWord{false};
        std::uint64_t connection{0};
    };

    // The peer's holdings, started afresh when they are older than fullPushInterval.
    PeerHoldings& holdingsLocked(const std::string& peer) REQUIRES(lock_);
    // A peer connected: what it held is forgotten and its word awaited.
    void peerConnected(const std::string& peer);
    // The wait for what `peer` holds, begun at `connection`, is over: without
    // its word it gets everything.
    void endHoldingsWait(const std::string& peer, std::uint64_t connection);
    bool holdsLocked(const std::string& peer, const SyncBlobMetadata& copy) REQUIRES(lock_);

    // True when a blob entered the inbox or replaced a different copy there.
    bool keepBlobsLocked(const std::vector<SyncBlob>& kept) REQUIRES(lock_);
    void tellRemoteChanged();
    // True when a notice entered, or replaced one of an older version.
    bool keepDeletionsLocked(const std::string& peer, const std::vector<SyncPeerDeletion>& notices) REQUIRES(lock_);
    void notePullRequestLocked(const std::string& peer) REQUIRES(lock_);
    void expirePong(const std::string& nonce);
    void expireInventory(const std::string& peer, std::uint64_t waiterID);
    static Task<void> answerPing(std::shared_ptr<MultipeerSyncTransport> self, std::string peer, std::string nonce);
    static Task<void> flushFor(std::shared_ptr<MultipeerSyncTransport> self, std::string peer);

    Dependencies deps_;

    // Guards everything below.
    Mutex lock_;
    std::unordered_map<std::string, SyncBlob> inbox_ GUARDED_BY(lock_){};
    std::size_t inboxBytes_ GUARDED_BY(lock_){0};
    std::map<std::string, std::unordered_map<std::string, SyncPeerDeletion>> inboundDeletions_ GUARDED_BY(lock_){};
    std::size_t inboundDeletionCount_ GUARDED_BY(lock_){0};
    std::unordered_map<std::string, std::shared_ptr<PongWaiter>> pendingPongs_ GUARDED_BY(lock_){};
    std::map<std::string, std::vector<std::shared_ptr<InventoryWaiter>>> pendingInventory_ GUARDED_BY(lock_){};
    std::uint64_t nextInventoryWaiterID_ GUARDED_BY(lock_){0};
    std::deque<std::string> pullRequestBuffer_ GUARDED_BY(lock_){};
    std::map<std::string, PeerHoldings> holdings_ GUARDED_BY(lock_){};
    std::uint64_t nextConnection_ GUARDED_BY(lock_){0};
    // When each peer was last told what this computer holds, on its current connection.
    std::map<std::string, std::chrono::steady_clock::time_point> toldHoldings_ GUARDED_BY(lock_){};

    // Guards the remote change handlers; held while they run, never with lock_.
    Mutex changeLock_;
    std::map<std::uint64_t, Handler> changeHandlers_ GUARDED_BY(changeLock_){};
    std::uint64_t nextChangeHandlerID_ GUARDED_BY(changeLock_){0};
};

} // namespace velmora
