/*
 * Carries one device's sync calls to the shared remote. Operations on the remote await enter
 * before they touch its records, so a planned fault strikes while the records are still unchanged.
 * A pass begins with pullPage, which clears the issues; push and hydrate then add to them, and
 * itemIssues hands them out. The mutex here guards just the issues and the noted holdings, as the
 * remote locks its own state.
 */
#include "core/sync/InMemorySyncTransport.hpp"

#include <algorithm>

namespace velmora {

namespace {

std::vector<std::string> memoryTransportIDs(const std::vector<SyncBlob>& blobs) {
    std::vector<std::string> ids;
    ids.reserve(blobs.size());
    for (const auto& blob : blobs) ids.push_back(blob.id);
    return ids;
}

std::vector<std::string> memoryTransportRowIDs(const std::vector<SyncBlobMetadata>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
}

using MemoryTransportOperation = InMemorySyncRemote::Operation;

} // namespace

InMemorySyncTransport::InMemorySyncTransport(std::shared_ptr<InMemorySyncRemote> remote, std::string deviceID,
                                             std::function<Date()> now, std::optional<SyncDeletionWitness> witness,
                                             Options options)
    : remote_(std::move(remote)), deviceID_(std::move(deviceID)), now_(std::move(now)), witness_(std::move(witness)),
      options_(options) {}

Task<void> InMemorySyncTransport::push(std::vector<SyncBlob> blobs) {
    // The ids are collected for the log before the loop below moves the blobs away.
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::push, memoryTransportIDs(blobs));
    co_await std::move(entering);
    const auto limit = remote_->maxBlobBytes();
    for (auto& blob : blobs) {
        // A ciphertext of exactly the limit is accepted. A larger one becomes an issue instead of
        // an error, so the rest of the batch still goes through.
        if (limit && static_cast<std::int64_t>(blob.ciphertext.size()) > *limit) {
            MutexLock lock(mutex_);
            issues_.push_back(SyncItemIssue{blob.id, SyncItemIssue::Reason::rejectedByTransport(*limit)});
            continue;
        }
        remote_->put(std::move(blob));
    }
}

Task<std::vector<SyncBlob>> InMemorySyncTransport::pull() {
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::pull, {});
    co_await std::move(entering);
    co_return remote_->records();
}

Task<void> InMemorySyncTransport::deleteIDs(std::vector<std::string> ids) {
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::deleteIDs, ids);
    co_await std::move(entering);
    for (const auto& id : ids) {
        // Read before the put below replaces the record, since the tombstone takes over its
        // version: deleting a record at version 4 leaves a tombstone at 4, and an id the remote
        // does not know gets one at 0.
        auto existing = remote_->record(id);
        SyncBlob tombstone;
        tombstone.id = id;
        tombstone.version = existing ? existing->version : 0;
        tombstone.modifiedAt = now_();
        tombstone.deviceID = deviceID_;
        tombstone.isDeleted = true;
        // Minted after the version is set, because the witness covers the id together with that
        // version.
        if (witness_) tombstone.deletionWitness = witness_->mint(id, tombstone.version);
        remote_->put(std::move(tombstone));
    }
}

Task<SyncTransportHealth> InMemorySyncTransport::ping() {
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::ping, {});
    co_await std::move(entering);
    co_return SyncTransportHealth{true, 0.0, std::nullopt};
}

Task<std::vector<SyncItemIssue>> InMemorySyncTransport::itemIssues() {
    MutexLock lock(mutex_);
    co_return issues_;
}

Task<SyncPullPage> InMemorySyncTransport::pullPage() {
    {
        // A page begins a pass: the issues of the last one are dropped.
        MutexLock lock(mutex_);
        // Cleared before enter, so a page call that fails or hangs leaves no old issues behind.
        // The block ends the lock before the await, so the mutex is not held while the call is
        // suspended.
        issues_.clear();
    }
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::pullPage, {});
    co_await std::move(entering);
    SyncPullPage page;
    std::vector<SyncBlob> records = remote_->records();
    page.metadata.reserve(records.size());
    // Headers are taken before the payload loop moves the blobs away. Deleted records get a header
    // as well, but no payload.
    for (const auto& blob : records) page.metadata.push_back(blob.metadata());
    if (options_.inlinePayloads) {
        std::unordered_map<std::string, SyncBlob> payloads;
        for (auto& blob : records) {
            if (!blob.isDeleted) payloads.try_emplace(blob.id, std::move(blob));
        }
        page.payloads = std::move(payloads);
    }
    page.tombstoneHorizon = remote_->tombstoneHorizon();
    co_return page;
}

Task<std::vector<SyncBlob>> InMemorySyncTransport::hydrate(std::vector<std::string> ids) {
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::hydrate, ids);
    co_await std::move(entering);
    // Both settings are copied once before the loop, so a change made meanwhile does not affect
    // this answer.
    const auto withheld = remote_->withheldBodies();
    const auto withheldReason = remote_->withheldReason();
    std::vector<SyncBlob> bodies;
    bodies.reserve(ids.size());
    for (const auto& id : ids) {
        // Without a reason the body is simply missing from the answer; with one, an issue is
        // recorded too.
        if (withheld.contains(id)) {
            if (withheldReason) {
                MutexLock lock(mutex_);
                issues_.push_back(SyncItemIssue{id, *withheldReason});
            }
            continue;
        }
        auto blob = remote_->record(id);
        // Unknown ids and deleted records are left out without an issue, so the answer can be
        // shorter than the request and callers must match bodies by id, not by position.
        if (blob && !blob->isDeleted) bodies.push_back(std::move(*blob));
    }
    co_return bodies;
}

// Only the row ids reach the remote's log; its records stay as they are. A planned fault can still
// make the call throw or hang.
Task<void> InMemorySyncTransport::acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata> rows) {
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::acknowledge, memoryTransportRowIDs(rows));
    co_await std::move(entering);
}

// Like the acknowledgement, this is logged under its own operation and changes no record.
Task<void> InMemorySyncTransport::relayRemoteDeletions(std::vector<SyncBlobMetadata> rows) {
    auto entering = remote_->enter(deviceID_, MemoryTransportOperation::relay, memoryTransportRowIDs(rows));
    co_await std::move(entering);
}

Task<void> InMemorySyncTransport::noteLocalHoldings(std::function<std::vector<SyncBlobMetadata>()> held) {
    // The callback runs before the lock is taken, so it may call back into this object without
    // blocking on the mutex. An empty function counts as holding nothing.
    std::vector<SyncBlobMetadata> listed = held ? held() : std::vector<SyncBlobMetadata>{};
    // Sorted so that notedHoldings gives the same order whatever order the callback used.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    MutexLock guard(mutex_);
    // Replaces the previous list instead of adding to it. The remote is not entered, so this call
    // does not appear in its log.
    notedHoldings_ = std::move(listed);
    co_return;
}

std::vector<SyncBlobMetadata> InMemorySyncTransport::notedHoldings() const {
    MutexLock guard(mutex_);
    return notedHoldings_;
}

} // namespace velmora
