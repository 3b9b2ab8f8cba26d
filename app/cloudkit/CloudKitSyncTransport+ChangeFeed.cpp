/*
 * Keeps a replica of the zone's record metadata in step with the cloud's change feed and answers a
 * pull from it. A pass reads the feed page by page, retries ids queued earlier, and saves token,
 * index and queue together at the end, so a pass that throws before then leaves the stored replica
 * as it was. An expired token or a lost zone discards the replica and allows one more pass from an
 * empty one. Records that cannot be read go to an issue list shared with hydration and guarded by
 * its own lock.
 */
#include "app/cloudkit/CloudKitSyncTransport.hpp"

#include "app/sync/SyncCacheStatus.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

namespace velmora {

namespace {

// "ver" as an integer, else the integer value of a number, else 0.
std::int64_t feedVersionOf(const CKRecord& record) {
    if (const auto* integer = record.valueAs<std::int64_t>("ver")) return *integer;
    // The cast drops the fraction, so 3.7 gives 3. A missing or non-numeric "ver" gives 0 and does
    // not make the record unreadable, unlike "mod" and "dev".
    if (const auto* number = record.valueAs<double>("ver")) return static_cast<std::int64_t>(*number);
    return 0;
}

} // namespace

Task<SyncPullPage> CloudKitSyncTransport::pullPage() {
    {
        // Emptied before the fetch, which may already add issues of its own. The block releases
        // the lock before the first await, so it is not held while the coroutine is suspended.
        MutexLock lock(issuesLock_);
        hydrateIssues_.clear();
    }
    auto ensure = ensureZone();
    co_await std::move(ensure);
    auto fetch = fetchChangesWithReplicaRecovery();
    std::vector<SyncBlobMetadata> metadata = co_await std::move(fetch);
    SyncPullPage page;
    page.metadata = std::move(metadata);
    co_return page;
}

Task<std::vector<SyncBlobMetadata>> CloudKitSyncTransport::fetchChangesWithReplicaRecovery() {
    const std::string zoneName = zone_.zoneID.zoneName;
    const CloudKitZoneReplica replica = replicaStore_->replica(zoneName);
    std::exception_ptr failure;
    try {
        auto fetch = executeFetchChanges(replica);
        std::vector<SyncBlobMetadata> answer = co_await std::move(fetch);
        co_return answer;
    } catch (...) {
        // Kept for after the handler, because C++ allows no co_await inside a catch block and the
        // recovery has to await.
        failure = std::current_exception();
    }
    bool rebuild = false;
    if (isChangeTokenExpired(failure)) {
        logger_.error(
            "CloudKit change token expired for zone {}; discarding the replica and re-fetching a full baseline",
            {pub(zoneName)});
        replicaStore_->discardReplica(zoneName);
        rebuild = true;
    } else if (isZoneNotFound(failure)) {
        logger_.error("CloudKit zone {} not found during change fetch; recreating the zone, discarding the replica and "
                      "re-fetching a full baseline",
                      {pub(zoneName)});
        {
            MutexLock lock(zoneLock_);
            // Cleared before ensureZone is called, so that the zone is no longer counted as
            // present.
            zoneEnsured_ = false;
        }
        replicaStore_->discardReplica(zoneName);
        auto ensure = ensureZone();
        co_await std::move(ensure);
        rebuild = true;
    } else if (isSchemaNotReady(failure)) {
        // With no schema to read from, the pull answers from the index it already had and leaves
        // the replica unsaved.
        co_return sortedByID(replica.index);
    }
    if (!rebuild) throw mapError(failure);
    std::exception_ptr second;
    try {
        // The only retry. Whatever it throws is mapped and passed on, so a feed that keeps failing
        // cannot loop here.
        auto baseline = executeFetchChanges(CloudKitZoneReplica::empty());
        std::vector<SyncBlobMetadata> answer = co_await std::move(baseline);
        co_return answer;
    } catch (...) {
        second = std::current_exception();
    }
    throw mapError(second);
}

Task<std::vector<SyncBlobMetadata>> CloudKitSyncTransport::executeFetchChanges(CloudKitZoneReplica replica) {
    const Date started = now_();
    // A pass is a full one when none was ever recorded, when the clock now stands before the last
    // one, or when both the interval and the pass count are reached. Long idle time alone is not
    // enough: past the interval but one pass short, the pass still reads only the changes.
    const bool reconciliation = !replica.lastReconciledAt || started < *replica.lastReconciledAt ||
                                (started.timeIntervalSince(*replica.lastReconciledAt) >= reconciliationInterval &&
                                 replica.passesSinceReconcile >= reconciliationPassCount);
    std::optional<CKServerChangeToken> token;
    std::map<std::string, SyncBlobMetadata> index;
    std::set<std::string> pending;
    // A full pass starts with no token, an empty index and an empty queue, so entries the cloud no
    // longer lists drop out by not being added again.
    if (!reconciliation) {
        token = replica.token;
        index = replica.index;
        pending = replica.pendingRefetch;
    }
    for (;;) {
        auto fetch = database_->fetchRecordZoneChanges(zone_.zoneID, token, metadataFieldKeys(), std::nullopt);
        CKZoneChangesPage page = co_await std::move(fetch);
        for (const auto& [id, result] : page.modificationResultsByID) {
            absorbFeedResult(id.recordName, result, index, pending, true);
        }
        // Applied after the page's changes, so an id in both lists ends up removed. It leaves the
        // queue too, or the drain would ask for a deleted record.
        for (const auto& id : page.deletions) {
            index.erase(id.recordName);
            pending.erase(id.recordName);
        }
        token = page.changeToken;
        if (!page.moreComing) break;
    }
    // Runs before the drift count, so a record recovered here is not counted as a phantom.
    auto drain = drainPendingRefetch(pending, index);
    co_await std::move(drain);
    if (reconciliation) reportDrift(replica, index);

    CloudKitZoneReplica next;
    next.token = token;
    next.index = index;
    next.pendingRefetch = pending;
    if (reconciliation) {
        next.lastReconciledAt = now_();
        next.passesSinceReconcile = 0;
    } else {
        next.lastReconciledAt = replica.lastReconciledAt;
        next.passesSinceReconcile = replica.passesSinceReconcile + 1;
    }
    // The token has moved past records that could not be read, so the queue must be stored with
    // it; the next changes-only pass retries them from there.
    replicaStore_->save(next, zone_.zoneID.zoneName);
    co_return sortedByID(index);
}

// Sorts one result into the index, the retry queue or the issue list. The feed passes true for
// queueRetryable; the drain passes false, since its ids are already in the queue and simply stay
// there.
void CloudKitSyncTransport::absorbFeedResult(const std::string& name, const CKRecordResult& result,
                                             std::map<std::string, SyncBlobMetadata>& index,
                                             std::set<std::string>& pending, bool queueRetryable) {
    FeedDecodeOutcome outcome = decodeMetadata(result);
    switch (outcome.kind) {
    case FeedDecodeOutcome::Kind::decoded:
        index[outcome.metadata.id] = outcome.metadata;
        pending.erase(name);
        break;
    case FeedDecodeOutcome::Kind::permanent:
        pending.erase(name);
        if (outcome.report) recordUnreadableRemote(name, *outcome.report);
        break;
    case FeedDecodeOutcome::Kind::retryable:
        if (queueRetryable) admitRetryable(name, pending);
        break;
    }
}

void CloudKitSyncTransport::admitRetryable(const std::string& name, std::set<std::string>& pending) {
    if (pending.contains(name)) return;
    // Same as size >= pendingCap: the id that fills the last place is admitted, the next one
    // refused. An id already queued returned above and is not reported even when the queue is
    // full.
    if (pending.size() > pendingCap - 1) {
        logger_.error("pendingRefetch is at its cap; refusing another id");
        recordUnreadableRemote(name, "retry queue full");
        return;
    }
    pending.insert(name);
}

// Decides whether reading the record again could help. Unknown item (11) is final and raises no
// issue, as the record is gone; three other codes and a missing "mod" or "dev" are final and
// reported; other errors, including those that are not cloud errors, are retryable.
CloudKitSyncTransport::FeedDecodeOutcome CloudKitSyncTransport::decodeMetadata(const CKRecordResult& result) {
    FeedDecodeOutcome outcome;
    if (!result.succeeded()) {
        auto code = CKErrors::code(result.error);
        if (code && *code == 11) {
            outcome.kind = FeedDecodeOutcome::Kind::permanent;
        } else if (code && (*code == 12 || *code == 16 || *code == 25)) {
            outcome.kind = FeedDecodeOutcome::Kind::permanent;
            outcome.report = CKErrors::localizedDescription(result.error);
        } else {
            outcome.kind = FeedDecodeOutcome::Kind::retryable;
        }
        return outcome;
    }
    const CKRecord& record = *result.record;
    const Date* modified = record.valueAs<Date>("mod");
    const std::string* device = record.valueAs<std::string>("dev");
    if (!modified || !device) {
        outcome.kind = FeedDecodeOutcome::Kind::permanent;
        outcome.report = "missing required metadata field";
        return outcome;
    }
    outcome.kind = FeedDecodeOutcome::Kind::decoded;
    outcome.metadata.id = record.recordID().recordName;
    outcome.metadata.modifiedAt = *modified;
    outcome.metadata.version = feedVersionOf(record);
    outcome.metadata.deviceID = *device;
    return outcome;
}

Task<void> CloudKitSyncTransport::drainPendingRefetch(std::set<std::string>& pending,
                                                      std::map<std::string, SyncBlobMetadata>& index) {
    if (pending.empty()) co_return;
    // Iterates over a copy, because absorbing a result erases ids from the queue.
    const std::vector<std::string> sorted(pending.begin(), pending.end()); // a std::set is ascending
    for (const auto& batch : chunked(sorted, batchSize)) {
        std::vector<CKRecordID> ids;
        ids.reserve(batch.size());
        for (const auto& name : batch) ids.push_back(recordID(name));
        CKRecordResults results;
        std::optional<std::string> failed;
        try {
            auto fetch = database_->fetchRecords(std::move(ids), metadataFieldKeys());
            results = co_await std::move(fetch);
        } catch (...) {
            failed = currentExceptionTypeName();
        }
        // A failed batch ends the drain without an exception. Ids settled by earlier batches stay
        // settled, and the pass goes on to save what it has.
        if (failed) {
            logger_.notice("pendingRefetch drain failed ({}); ids stay queued for the next pass", {pub(*failed)});
            co_return;
        }
        for (const auto& [id, result] : results) {
            // A record that still does not read stays queued as it is.
            absorbFeedResult(id.recordName, result, index, pending, false);
        }
    }
}

void CloudKitSyncTransport::reportDrift(const CloudKitZoneReplica& previous,
                                        const std::map<std::string, SyncBlobMetadata>& rebuilt) {
    // With neither token nor index there is nothing to compare; a first baseline would otherwise
    // count every record as missing.
    if (!previous.token && previous.index.empty()) return;
    CloudKitReplicaDrift drift;
    // Example: the old index holds a and b, the rebuilt one a with a higher version and c. Then a
    // is stale, c missing and b phantom, one of each.
    for (const auto& [id, meta] : rebuilt) {
        auto before = previous.index.find(id);
        if (before == previous.index.end()) {
            ++drift.missing;
        } else if (before->second.modifiedAt != meta.modifiedAt || before->second.version != meta.version ||
                   before->second.deviceID != meta.deviceID) {
            ++drift.stale;
        }
    }
    for (const auto& [id, meta] : previous.index) {
        if (!rebuilt.contains(id)) ++drift.phantom;
    }
    if (drift.missing > 0 || drift.phantom > 0 || drift.stale > 0) {
        logger_.error("replica drift repaired: {} missing, {} phantom, {} stale",
                      {pub(drift.missing), pub(drift.phantom), pub(drift.stale)});
    } else {
        logger_.info("replica reconciliation found no drift");
    }
    // Called after a comparison without drift as well, with all counts at zero.
    if (onReplicaDrift_) onReplicaDrift_(drift);
}

void CloudKitSyncTransport::recordUnreadableRemote(const std::string& id, const std::string& detail) {
    logger_.notice("hydrate skipped {}: {}", {pub(id), pub(detail)});
    MutexLock lock(issuesLock_);
    hydrateIssues_.push_back(SyncItemIssue{id, SyncItemIssue::Reason::remoteUnreadable(detail)});
}

} // namespace velmora
