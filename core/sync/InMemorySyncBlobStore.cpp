/*
 * Plays one device's item history for a sync engine. The plain methods change or inspect the
 * history directly, while the Task methods answer the engine, and both work on the same maps under
 * one mutex. A pass starts with localListing, which clears the last pass's issues, skips and
 * unverified ids and returns headers with a callback that seals bodies later through sealCurrent.
 * Afterwards apply adds to the same issue list, so itemIssues covers listing and applying
 * together.
 */
#include "core/sync/InMemorySyncBlobStore.hpp"

#include <algorithm>

namespace velmora {

namespace {

// The store and the rows are taken by value, so the coroutine frame owns them until it finishes,
// even if the listing that started it is gone by then.
Task<std::vector<SyncBlob>> sealFromMemoryStore(std::shared_ptr<InMemorySyncBlobStore> store,
                                                std::vector<SyncBlobMetadata> requested) {
    co_return store->sealCurrent(requested);
}

} // namespace

InMemorySyncBlobStore::InMemorySyncBlobStore(std::string deviceID, std::function<Date()> now)
    : deviceID_(std::move(deviceID)), now_(std::move(now)) {}

void InMemorySyncBlobStore::write(const std::string& id, Bytes content) {
    MutexLock lock(mutex_);
    // An unknown id gets a blank item at version 0 here, so creating and editing share one path.
    auto& item = items_[id];
    item.id = id;
    item.content = std::move(content);
    // Versions only grow, also for an id written again after a deletion.
    auto& last = lastVersions_[id];
    // If a deleted item left 3 in lastVersions_, the blank item stands at 0 and the new version is
    // max(3, 0) + 1 = 4. A first write gives 1.
    last = std::max(last, item.version) + 1;
    item.version = last;
    item.modifiedAt = now_();
    // Writing an id again takes back its deletion: the deleted version and the waiting tombstone
    // both go, so the new item is not reported as deleted.
    userDeleted_.erase(id);
    std::erase(tombstones_, id);
}

void InMemorySyncBlobStore::userDelete(const std::string& id) {
    MutexLock lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return;
    // Read the version before the erase below destroys the item. An id with no held item has
    // already returned, so it leaves no tombstone.
    userDeleted_[id] = found->second.version;
    // The same id can be deleted twice while its first tombstone still waits, for instance when
    // apply brought the item back in between. The check keeps it in the list once.
    if (std::find(tombstones_.begin(), tombstones_.end(), id) == tombstones_.end()) tombstones_.push_back(id);
    items_.erase(found);
}

// Leaves no tombstone and keeps the entry in lastVersions_, so a later write goes on with the
// numbering. The id is recorded even when no item was held.
void InMemorySyncBlobStore::evict(const std::string& id) {
    MutexLock lock(mutex_);
    items_.erase(id);
    evicted_.insert(id);
}

void InMemorySyncBlobStore::setMaxPayloadBytes(std::optional<std::int64_t> limit) {
    MutexLock lock(mutex_);
    maxPayloadBytes_ = limit;
}

// Replaces the whole set, so an empty one lets every id be applied again.
void InMemorySyncBlobStore::failApplyOf(std::set<std::string> ids) {
    MutexLock lock(mutex_);
    failApply_ = std::move(ids);
}

void InMemorySyncBlobStore::markUnverified(std::set<std::string> ids) {
    MutexLock lock(mutex_);
    unverified_ = std::move(ids);
}

std::optional<InMemorySyncBlobStore::Item> InMemorySyncBlobStore::item(const std::string& id) const {
    MutexLock lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

std::vector<InMemorySyncBlobStore::Item> InMemorySyncBlobStore::items() const {
    MutexLock lock(mutex_);
    std::vector<Item> result;
    result.reserve(items_.size());
    for (const auto& [id, item] : items_) result.push_back(item);
    return result;
}

std::vector<std::string> InMemorySyncBlobStore::calls() const {
    MutexLock lock(mutex_);
    return calls_;
}

// Takes the mutex itself, so callers must log before they lock; calling it with the lock held
// would lock the mutex twice.
void InMemorySyncBlobStore::logCall(std::string call) {
    MutexLock lock(mutex_);
    calls_.push_back(std::move(call));
}

SyncBlob InMemorySyncBlobStore::sealedLocked(const Item& item) const {
    SyncBlob blob;
    blob.id = item.id;
    blob.ciphertext = item.content;
    blob.modifiedAt = item.modifiedAt;
    blob.version = item.version;
    blob.deviceID = deviceID_;
    return blob;
}

// Without a limit nothing is oversized. Content of exactly the limit passes: with a limit of 10,
// 10 bytes are kept and 11 are skipped.
bool InMemorySyncBlobStore::isOversizedLocked(const Item& item) const {
    return maxPayloadBytes_ && static_cast<std::int64_t>(item.content.size()) > *maxPayloadBytes_;
}

// Leaves oversized items out without a trace; it is localListing that records them as skips and
// issues.
Task<std::vector<SyncBlob>> InMemorySyncBlobStore::localBlobs() {
    logCall("localBlobs");
    MutexLock lock(mutex_);
    std::vector<SyncBlob> blobs;
    for (const auto& [id, item] : items_) {
        if (!isOversizedLocked(item)) blobs.push_back(sealedLocked(item));
    }
    co_return blobs;
}

Task<SyncLocalListing> InMemorySyncBlobStore::localListing() {
    logCall("localListing");
    std::vector<SyncBlobMetadata> headers;
    {
        MutexLock lock(mutex_);
        // A listing begins a pass: its issues and skips start afresh.
        issues_.clear();
        skipped_.clear();
        appliedUnverified_.clear();
        headers.reserve(items_.size());
        for (const auto& [id, item] : items_) {
            // An oversized item gets no header, but is noted in two places: its id for
            // unsyncableSkippedIDs, and an issue with its size and the limit for itemIssues.
            if (isOversizedLocked(item)) {
                skipped_.push_back(id);
                issues_.push_back(
                    SyncItemIssue{id, SyncItemIssue::Reason::oversized(static_cast<std::int64_t>(item.content.size()),
                                                                       *maxPayloadBytes_)});
                continue;
            }
            headers.push_back(sealedLocked(item).metadata());
        }
    }
    // Throws std::bad_weak_ptr unless a shared_ptr already owns the store.
    std::shared_ptr<InMemorySyncBlobStore> self = shared_from_this();
    co_return SyncLocalListing(std::move(headers), [self](std::vector<SyncBlobMetadata> requested) {
        return sealFromMemoryStore(self, std::move(requested));
    });
}

std::vector<SyncBlob> InMemorySyncBlobStore::sealCurrent(const std::vector<SyncBlobMetadata>& requested) {
    logCall("seal");
    MutexLock lock(mutex_);
    std::vector<SyncBlob> blobs;
    blobs.reserve(requested.size());
    // Each row is looked up afresh by id. An item edited since the listing is sealed at its newer
    // version, and one that has been removed or has outgrown the limit is left out, so the result
    // can be shorter than the request.
    for (const auto& row : requested) {
        auto found = items_.find(row.id);
        if (found != items_.end() && !isOversizedLocked(found->second)) blobs.push_back(sealedLocked(found->second));
    }
    return blobs;
}

Task<std::vector<std::string>> InMemorySyncBlobStore::unsyncableSkippedIDs() {
    MutexLock lock(mutex_);
    co_return skipped_;
}

Task<std::vector<SyncItemIssue>> InMemorySyncBlobStore::itemIssues() {
    MutexLock lock(mutex_);
    co_return issues_;
}

Task<void> InMemorySyncBlobStore::apply(std::vector<SyncBlob> blobs) {
    logCall("apply");
    MutexLock lock(mutex_);
    for (auto& blob : blobs) {
        // Checked before unverified_, so an id in both sets yields an issue and is not reported as
        // unverified. Either way the held item stays and the loop goes on with the next blob.
        if (failApply_.contains(blob.id)) {
            issues_.push_back(SyncItemIssue{blob.id, SyncItemIssue::Reason::inboundApplyFailed("refused by test")});
            continue;
        }
        if (unverified_.contains(blob.id)) {
            // A copy not bound to its record is refused; this device's copy stays.
            appliedUnverified_.insert(blob.id);
            continue;
        }
        // Remembers the highest version seen, so that a later local write goes above the applied
        // copy: with 2 remembered and a blob at version 5, the next write makes 6.
        auto& last = lastVersions_[blob.id];
        last = std::max(last, blob.version);
        Item item{blob.id, std::move(blob.ciphertext), blob.version, blob.modifiedAt};
        items_.insert_or_assign(item.id, std::move(item));
    }
    co_return;
}

// Touches neither tombstones_ nor userDeleted_, so a deletion that came from the remote is not
// reported as the user's own. Ids that are not held are ignored, and lastVersions_ keeps its
// numbers.
Task<void> InMemorySyncBlobStore::applyRemoteDeletions(std::vector<std::string> ids) {
    logCall("applyRemoteDeletions");
    MutexLock lock(mutex_);
    for (const auto& id : ids) items_.erase(id);
    co_return;
}

Task<std::vector<std::string>> InMemorySyncBlobStore::tombstones() {
    MutexLock lock(mutex_);
    co_return tombstones_;
}

Task<std::vector<std::string>> InMemorySyncBlobStore::locallyEvictedIDs() {
    MutexLock lock(mutex_);
    co_return std::vector<std::string>(evicted_.begin(), evicted_.end());
}

Task<std::map<std::string, std::int64_t>> InMemorySyncBlobStore::userDeletedVersions() {
    MutexLock lock(mutex_);
    co_return userDeleted_;
}

// Merges into the earlier records: an id already there takes the new version, and the others stay.
Task<void> InMemorySyncBlobStore::recordHonouredRemoteDeletions(std::map<std::string, std::int64_t> versions) {
    logCall("recordHonouredRemoteDeletions");
    MutexLock lock(mutex_);
    for (const auto& [id, version] : versions) honoured_.insert_or_assign(id, version);
    co_return;
}

Task<std::set<std::string>> InMemorySyncBlobStore::honouredRemoteDeletionIDs() {
    MutexLock lock(mutex_);
    std::set<std::string> ids;
    for (const auto& [id, version] : honoured_) ids.insert(id);
    co_return ids;
}

Task<std::set<std::string>> InMemorySyncBlobStore::unverifiedRemoteIDs() {
    MutexLock lock(mutex_);
    co_return appliedUnverified_;
}

// Ends the wait of these tombstones but leaves userDeleted_ alone, so the deleted versions can
// still be asked for afterwards.
Task<void> InMemorySyncBlobStore::confirmTombstonesPropagated(std::vector<std::string> ids) {
    logCall("confirmTombstonesPropagated");
    MutexLock lock(mutex_);
    for (const auto& id : ids) std::erase(tombstones_, id);
    co_return;
}

} // namespace velmora
