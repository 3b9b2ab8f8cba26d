#pragma once

#include "app/cloudkit/CloudKitDatabaseProtocol.hpp"
#include "app/cloudkit/CloudKitZoneReplica.hpp"
#include "app/crypto/storage/ScratchPaths.hpp"
#include "core/sync/SyncTransport.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// The difference a daily full re-read of a zone found against the replica it
// replaced: records the replica lacked, records it still listed that are gone,
// and records whose header changed.
struct CloudKitReplicaDrift {
    std::int64_t missing{};
    std::int64_t phantom{};
    std::int64_t stale{};

    bool operator==(const CloudKitReplicaDrift&) const = default;
};

// The sync transport of the retired iCloud backend: one record per sealed item
// in one custom zone of the user's private cloud database. The composition
// root builds none (a stored choice of the backend runs the engine that does
// nothing); the database, container and gate are injected, so the transport
// runs only over the in-memory database of the tests and the self test.
//
// Records: name = item id; "mod" date, "ver" integer, "dev" text, and the
// ciphertext inline as "ct" (at most 921,600 bytes) or as the file asset "cta"
// (up to 262,144,000 bytes), staged in a private scratch scope for the push.
// Pulls answer from a local replica of the zone kept current through the
// zone's change feed (headers only); bodies are fetched by hydrate().
//
// Not an actor: three locks guard the few mutable fields and are never held
// across an await. The engine runs one pass at a time.
class CloudKitSyncTransport final : public SyncTransport {
public:
    using ScopeMaker = std::function<ScratchPaths::Scope(const std::string& purpose)>;

    static constexpr std::int64_t inlineLimitBytes = 921600;
    static constexpr std::int64_t assetLimitBytes = 262144000;
    static constexpr std::size_t batchSize = 350;
    static constexpr std::int64_t sizeSplitBudget = 32;
    static constexpr std::size_t hydrationBatchSize = 8;
    static constexpr std::int64_t nonConvergenceBytes = 1073741824;
    static constexpr double reconciliationInterval = 86400;
    static constexpr std::int64_t reconciliationPassCount = 8;
    static constexpr std::size_t pendingCap = 500;
    static constexpr const char* subscriptionID = "vx-cloudkit-sync-subscription";
    static constexpr const char* commitSizeRefusalMessage = "Database commit size exceeds limit";
    static constexpr const char* assetScopePurpose = "cloudkit-asset";
    // The record type and zone this program uses on every computer.
    static constexpr const char* defaultRecordType = "VelmoraSyncItem";
    static constexpr const char* defaultZoneName = "VelmoraSyncZone";
    static const std::vector<std::string>& metadataFieldKeys();

    CloudKitSyncTransport(std::shared_ptr<CloudKitDatabaseProtocol> database,
                          std::shared_ptr<CloudKitContainerProtocol> container, std::string zoneName,
                          std::string recordType, std::shared_ptr<CloudKitZoneReplicaStore> replicaStore,
                          std::function<Task<bool>()> isCloudSyncAllowed, std::function<Date()> now,
                          std::function<void(CloudKitReplicaDrift)> onReplicaDrift = {},
                          ScopeMaker makeScope = &ScratchPaths::makeScope);

    SyncTransportKind kind() const override { return SyncTransportKind::cloudKit; }
    Task<void> push(std::vector<SyncBlob> blobs) override;
    Task<std::vector<SyncBlob>> pull() override;
    Task<void> deleteIDs(std::vector<std::string> ids) override;
    Task<SyncTransportHealth> ping() override;
    Task<std::vector<SyncItemIssue>> itemIssues() override;
    Task<SyncPullPage> pullPage() override;
    Task<std::vector<SyncBlob>> hydrate(std::vector<std::string> ids) override;
    Task<void> acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata> rows) override;
    Task<void> relayRemoteDeletions(std::vector<SyncBlobMetadata> rows) override;
    std::optional<int> maxDeleteBatchSize() const override { return std::nullopt; }

    // --- Errors ----------------------------------------------------------------
    // Every failure leaves the transport as one of these (total; never fails).
    static SyncTransportError mapError(const std::exception_ptr& error);
    static bool isZoneBenign(const std::exception_ptr& error);
    static bool isTerminalRecordError(const std::exception_ptr& error);
    static bool isLimitExceeded(const std::exception_ptr& error);
    static bool isSchemaNotReady(const std::exception_ptr& error);
    static bool isNotFound(const std::exception_ptr& error);
    static bool isChangeTokenExpired(const std::exception_ptr& error);
    static bool isZoneNotFound(const std::exception_ptr& error);
    static std::optional<CKRecord> serverRecord(const std::exception_ptr& error);

    // A record's header and body; nothing when "mod" or "dev" is missing or the
    // body cannot be read.
    static std::optional<SyncBlob> blob(const CKRecord& record);
    static std::vector<SyncBlobMetadata> sortedByID(const std::map<std::string, SyncBlobMetadata>& index);

    const CKRecordZone& zone() const { return zone_; }
    const std::string& recordType() const { return recordType_; }

private:
    // The verdict on one record read from the zone's feed.
    struct FeedDecodeOutcome {
        enum class Kind { decoded, permanent, retryable };
        Kind kind{Kind::retryable};
        SyncBlobMetadata metadata{};
        std::optional<std::string> report{};
    };

    Task<void> ensureZone();
    Task<void> ensureSubscription();
    CKRecordID recordID(const std::string& name) const { return CKRecordID{name, zone_.zoneID}; }

    CKRecord makeRecord(const SyncBlob& blob, const ScratchPaths::Scope& scope) const;
    Task<void> saveOverwriting(std::vector<CKRecord> records);
    Task<void> splitAndRetry(std::vector<CKRecord> records);
    void recordIssue(const std::string& id, const std::exception_ptr& error);

    Task<std::vector<SyncBlobMetadata>> fetchChangesWithReplicaRecovery();
    Task<std::vector<SyncBlobMetadata>> executeFetchChanges(CloudKitZoneReplica replica);
    static FeedDecodeOutcome decodeMetadata(const CKRecordResult& result);
    Task<void> drainPendingRefetch(std::set<std::string>& pending, std::map<std::string, SyncBlobMetadata>& index);
    // One fetched header into the index; an unreadable one is reported, a passing
    // failure queued for a refetch when `queueRetryable`.
    void absorbFeedResult(const std::string& name, const CKRecordResult& result,
                          std::map<std::string, SyncBlobMetadata>& index, std::set<std::string>& pending,
                          bool queueRetryable);
    void admitRetryable(const std::string& name, std::set<std::string>& pending);
    void reportDrift(const CloudKitZoneReplica& previous, const std::map<std::string, SyncBlobMetadata>& rebuilt);
    void recordUnreadableRemote(const std::string& id, const std::string& detail);

    std::vector<SyncBlob> decode(const CKRecordResults& matchResults) const;
    void recordHydrationCost(const std::vector<SyncBlob>& fetched, std::size_t requested);

    Mutex costLock_;
    std::int64_t cumulativeBytesHydrated_ GUARDED_BY(costLock_){};
    std::int64_t cumulativeAssetsFetched_ GUARDED_BY(costLock_){};
    // Set when the transport is made, then only read.
    std::string recordType_;
    CKRecordZone zone_;
    std::shared_ptr<CloudKitDatabaseProtocol> database_;
    std::shared_ptr<CloudKitContainerProtocol> container_;
    std::shared_ptr<CloudKitZoneReplicaStore> replicaStore_;
    std::function<Date()> now_;
    std::function<void(CloudKitReplicaDrift)> onReplicaDrift_;
    const Logger logger_{"CloudKitSyncTransport"};
    std::function<Task<bool>()> isCloudSyncAllowedCheck_;
    ScopeMaker makeScope_;
    Mutex zoneLock_;
    bool zoneEnsured_ GUARDED_BY(zoneLock_){};
    Mutex issuesLock_;
    std::vector<SyncItemIssue> passIssues_ GUARDED_BY(issuesLock_){};
    std::int64_t sizeSplitsLeft_ GUARDED_BY(issuesLock_){};
    std::vector<SyncItemIssue> hydrateIssues_ GUARDED_BY(issuesLock_){};
};

} // namespace velmora
