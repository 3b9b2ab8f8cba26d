#pragma once

#include "app/cloudkit/CloudKitRecord.hpp"
#include "core/sync/SyncBlob.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace velmora {

// What this computer knows of one cloud zone: the change token after the last
// completed pass, the metadata of every live record by record name, the names
// whose metadata must be fetched again, and the bookkeeping of the daily full
// re-read. A pass works on its own copy.
struct CloudKitZoneReplica {
    std::optional<CKServerChangeToken> token{};
    std::map<std::string, SyncBlobMetadata> index{};
    std::set<std::string> pendingRefetch{};
    std::optional<Date> lastReconciledAt{};
    std::int64_t passesSinceReconcile{};

    // No token, nothing known: the next pass reads the whole zone.
    static CloudKitZoneReplica empty() { return {}; }

    bool operator==(const CloudKitZoneReplica&) const = default;
};

// Where replicas are kept between passes. Never fails: what cannot be read
// reads as empty (which only costs a full re-read of the zone).
class CloudKitZoneReplicaStore {
public:
    virtual ~CloudKitZoneReplicaStore() = default;
    virtual CloudKitZoneReplica replica(const std::string& zoneName) = 0;
    virtual void save(const CloudKitZoneReplica& replica, const std::string& zoneName) = 0;
    virtual void discardReplica(const std::string& zoneName) = 0;
};

} // namespace velmora
