#pragma once

#include "app/sync/peer/MultipeerFrame.hpp"
#include "core/sync/SyncBlob.hpp"
#include "core/sync/SyncTransport.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class LocalSyncSecretStore;
class MultipeerLink;
class PeerDeletionOutbox;

// The sync transport of the nearby-computers backend. There is no server:
// pushes go out as one `blobs` frame to every verified peer, and what peers
// push arrives at any time on the link's threads and waits in memory (one blob
// per item id, one deletion notice per item and sending peer) until this
// computer's next pass takes it as one pull page. Deletions travel through the
// deletion outbox until each peer acknowledges them.
//
// Create with make(): the link's handlers hold the transport weakly.
class MultipeerSyncTransport final : public SyncTransport,
                                     public std::enable_shared_from_this<MultipeerSyncTransport> {
public:
    using DeletionVersions = std::function<std::map<std::string, std::int64_t>()>;

    struct Dependencies {
        std::shared_ptr<MultipeerLink> link{};
        std::shared_ptr<LocalSyncSecretStore> secretStore{};
        // This computer's sync device id; carried only in pull requests.
        std::string deviceID{};
        std::shared_ptr<PeerDeletionOutbox> deletionOutbox{};
        // The versions of the deletions the user made on this computer.
        DeletionVersions deletionVersions{};
        // Measures ping latency and bounds the waits for replies.
        const Clock* clock{nullptr};
        // Runs the time-outs of those waits and the answers to pings.
        Executor* executor{nullptr};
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

    // Sends the owed deletions to the verified peers, or to `peer` only. Never throws.
    Task<void> flushDeletions(std::optional<std::string> onlyTo);
    // Asks one peer for its inventory and waits for the answer.
    Task<std::vector<SyncBlob>> requestInventory(std::string peer);
    // Answers every buffered pull request with these blobs.
    Task<void> respondToPullRequests(std::vector<SyncBlob> blobs);

    // The inbound frame handler (the link calls it on its receiving thread).
    void handle(const MultipeerFrame& frame, const std::string& peer);

    struct ConstructionKey {};
    MultipeerSyncTransport(ConstructionKey, Dependencies dependencies);

private:
    Dependencies deps_;
};

} // namespace velmora
