#pragma once

#include "core/sync/SyncBlob.hpp"
#include "core/sync/SyncItemIssue.hpp"
#include "core/sync/SyncLocalListing.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// The local side of sync: how the engine lists, seals, applies and removes
// local items. Operations that cannot fail answer from what they hold (an
// unreadable ledger answers empty); those that may fail throw.
class SyncBlobStore {
public:
    virtual ~SyncBlobStore() = default;

    // Every syncable local item, sealed. May fail.
    virtual Task<std::vector<SyncBlob>> localBlobs() = 0;
    // The headers of every syncable item with a way to seal those the pass
    // selects. May fail. Default: presealed from localBlobs().
    virtual Task<SyncLocalListing> localListing();
    // Ids the last listing left out because they cannot be synced now.
    virtual Task<std::vector<std::string>> unsyncableSkippedIDs();
    // Per-item problems met in this pass.
    virtual Task<std::vector<SyncItemIssue>> itemIssues();
    // Opens each remote blob and adds or updates the local item; a failing
    // item is an item issue. Fails only when nothing can be applied.
    virtual Task<void> apply(std::vector<SyncBlob> blobs) = 0;
    // Removes these local items: a trusted remote deletion arrived. May fail.
    virtual Task<void> applyRemoteDeletions(std::vector<std::string> ids);
    // Ids deleted here whose deletion the remote has not confirmed. May fail.
    virtual Task<std::vector<std::string>> tombstones() = 0;
    // Ids dropped here by retention: neither deleted nor to download again.
    virtual Task<std::vector<std::string>> locallyEvictedIDs();
    // Ids the user deleted here, with the version deleted.
    virtual Task<std::map<std::string, std::int64_t>> userDeletedVersions();
    virtual Task<void> recordHonouredRemoteDeletions(std::map<std::string, std::int64_t> versions);
    virtual Task<std::set<std::string>> honouredRemoteDeletionIDs();
    // For the evicted ids: the remote version of those still live remotely and
    // those whose remote deletion was admitted in this pass.
    virtual Task<void> observeRemoteStateOfLocallyEvicted(std::map<std::string, std::int64_t> versions,
                                                          std::set<std::string> tombstoned);
    // The candidates the store declines without opening them.
    virtual Task<std::set<std::string>> applyCandidatesDeclinedUnopened(std::vector<SyncBlobMetadata> candidates);
    // Ids applied in this pass whose payload was not bound to its id and version.
    virtual Task<std::set<std::string>> unverifiedRemoteIDs();
    // These local deletions reached the remote: forget them. May fail.
    virtual Task<void> confirmTombstonesPropagated(std::vector<std::string> ids);
};

} // namespace velmora
