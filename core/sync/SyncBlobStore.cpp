/*
 * Gives the optional operations of a store neutral defaults, so an implementation overrides just
 * those it has something to say about. The listing default awaits the sealed blobs and wraps them,
 * which means everything is sealed before any selection; a failure there passes on to the caller.
 * The others report nothing and record nothing.
 */
#include "core/sync/SyncBlobStore.hpp"

namespace velmora {

Task<SyncLocalListing> SyncBlobStore::localListing() {
    auto listing = localBlobs();
    std::vector<SyncBlob> blobs = co_await std::move(listing);
    co_return SyncLocalListing::presealed(std::move(blobs));
}

Task<std::vector<std::string>> SyncBlobStore::unsyncableSkippedIDs() { co_return std::vector<std::string>{}; }
Task<std::vector<SyncItemIssue>> SyncBlobStore::itemIssues() { co_return std::vector<SyncItemIssue>{}; }
// Completes normally without removing anything, so a store that honours remote deletions has to
// override it.
Task<void> SyncBlobStore::applyRemoteDeletions(std::vector<std::string>) { co_return; }
Task<std::vector<std::string>> SyncBlobStore::locallyEvictedIDs() { co_return std::vector<std::string>{}; }
Task<std::map<std::string, std::int64_t>> SyncBlobStore::userDeletedVersions() {
    co_return std::map<std::string, std::int64_t>{};
}
Task<void> SyncBlobStore::recordHonouredRemoteDeletions(std::map<std::string, std::int64_t>) { co_return; }
Task<std::set<std::string>> SyncBlobStore::honouredRemoteDeletionIDs() { co_return std::set<std::string>{}; }
Task<void> SyncBlobStore::observeRemoteStateOfLocallyEvicted(std::map<std::string, std::int64_t>,
                                                             std::set<std::string>) {
    co_return;
}
// An empty set declines nobody: every candidate goes on.
Task<std::set<std::string>> SyncBlobStore::applyCandidatesDeclinedUnopened(std::vector<SyncBlobMetadata>) {
    co_return std::set<std::string>{};
}
Task<std::set<std::string>> SyncBlobStore::unverifiedRemoteIDs() { co_return std::set<std::string>{}; }
Task<void> SyncBlobStore::confirmTombstonesPropagated(std::vector<std::string>) { co_return; }

} // namespace velmora
