#pragma once

#include "core/sync/InMemorySyncRemote.hpp"
#include "core/sync/SyncDeletionWitness.hpp"
#include "core/sync/SyncTransport.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

// One device's account-style transport over an InMemorySyncRemote, for tests
// and the self test. Its page carries headers only (bodies are hydrated)
// unless told to carry them inline; it writes deletion records with the
// version-bound witness when it has one.
class InMemorySyncTransport final : public SyncTransport {
public:
    struct Options {
        bool inlinePayloads{};
        std::optional<int> maxDeleteBatchSize{};
    };

    InMemorySyncTransport(std::shared_ptr<InMemorySyncRemote> remote, std::string deviceID, std::function<Date()> now,
                          std::optional<SyncDeletionWitness> witness, Options options);

    SyncTransportKind kind() const override { return SyncTransportKind::velmoraAccount; }
    Task<void> push(std::vector<SyncBlob> blobs) override;
    Task<std::vector<SyncBlob>> pull() override;
    Task<void> deleteIDs(std::vector<std::string> ids) override;
    Task<SyncTransportHealth> ping() override;
    Task<std::vector<SyncItemIssue>> itemIssues() override;
    Task<SyncPullPage> pullPage() override;
    Task<std::vector<SyncBlob>> hydrate(std::vector<std::string> ids) override;
    Task<void> acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata> rows) override;
    Task<void> relayRemoteDeletions(std::vector<SyncBlobMetadata> rows) override;
    std::optional<int> maxDeleteBatchSize() const override { return options_.maxDeleteBatchSize; }
    // Kept for notedHoldings(); the remote's other devices are not told.
    Task<void> noteLocalHoldings(std::function<std::vector<SyncBlobMetadata>()> held) override;
    // What the last pass said this computer holds, by id; empty before any.
    std::vector<SyncBlobMetadata> notedHoldings() const;

private:
    std::shared_ptr<InMemorySyncRemote> remote_;
    std::string deviceID_;
    std::function<Date()> now_;
    std::optional<SyncDeletionWitness> witness_;
    Options options_;
    mutable Mutex mutex_;
    std::vector<SyncItemIssue> issues_ GUARDED_BY(mutex_);
    std::vector<SyncBlobMetadata> notedHoldings_ GUARDED_BY(mutex_);
};

} // namespace velmora
