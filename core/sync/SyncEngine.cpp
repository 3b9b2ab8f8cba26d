/*
 * Runs a whole sync pass and seals the batch it pushes. It reads both sides, settles which
 * deletions count, and derives from them the id sets that the inbound and outbound selections
 * consult. Writes follow in a fixed order: remote deletions, arrivals, local deletions, then the
 * push. Issues are gathered only after that, and the pass clock is written near the end, so a step
 * that throws earlier leaves the pass unrecorded as completed.
 */
#include "core/sync/SyncEngine.hpp"

#include "core/sync/SyncConflictResolver.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_map>

namespace velmora {

namespace {

SyncEngine::RowsByID rowsByIDKeepingFirst(const std::vector<SyncBlobMetadata>& rows) {
    SyncEngine::RowsByID byID;
    byID.reserve(rows.size());
    // Where a listing repeats an id, its first row counts and later ones are ignored.
    for (const auto& row : rows) byID.try_emplace(row.id, row);
    return byID;
}

} // namespace

SyncEngine::SyncEngine(Executor& executor, std::shared_ptr<SyncTransport> transport,
                       std::shared_ptr<SyncBlobStore> store, SyncRemoteDeletionTrust deletionTrust,
                       std::shared_ptr<SyncPassClock> passClock, std::shared_ptr<SyncItemRetryLedger> retryLedger,
                       SyncEngineOptions options)
    : executor_(executor), transport_(std::move(transport)), store_(std::move(store)),
      deletionTrust_(std::move(deletionTrust)), passClock_(std::move(passClock)), retryLedger_(std::move(retryLedger)),
      options_(options) {}

Task<SyncOutcome> SyncEngine::sync() {
    co_await resumeOn(executor_);

    // Gathering.
    const Date now = retryLedger_->nowSource()();
    auto listingCall = store_->localListing();
    const SyncLocalListing listing = co_await std::move(listingCall);
    auto skippedCall = store_->unsyncableSkippedIDs();
    const std::vector<std::string> skippedList = co_await std::move(skippedCall);
    const IDSet skipped(skippedList.begin(), skippedList.end());
    auto pageCall = bounded(transport_->pullPage());
    const SyncPullPage page = co_await std::move(pageCall);

    // Not const: ids whose deletion turns out to be superseded are taken out of it below.
    Admission admission = admittedTombstones(page.metadata);

    std::vector<SyncBlobMetadata> liveRemote;
    liveRemote.reserve(page.metadata.size());
    // The resolver sees live rows only, so a deletion row never competes as a winner. A refused
    // deletion leaves its id looking absent from the remote, which makes a local copy a push
    // candidate.
    for (const auto& row : page.metadata) {
        if (!row.isDeleted) liveRemote.push_back(row);
    }
    const auto resolution = SyncConflictResolver::reconcile(listing.metadata, liveRemote);
    const RowsByID localByID = rowsByIDKeepingFirst(listing.metadata);
    const RowsByID remoteByID = rowsByIDKeepingFirst(liveRemote);

    // A deletion removes the version it names and older ones, never a local
    // copy of a newer version: an edit made after the deletion outlives it,
    // and a deletion replayed later cannot remove a copy made since. Such a
    // deletion is only acknowledged; the newer copy goes out as usual. A
    // deletion record without a version names none to compare, and removes
    // whatever is held (the account service lists deleted ids alone; its
    // transport gives each the version it last saw there, when it knows it).
    IDSet superseded;
    for (const auto& [id, version] : admission.versions) {
        if (version <= 0) continue;
        auto local = localByID.find(id);
        // The comparison is strict: a deletion of version 4 spares a local version 5, while a
        // deletion of version 5 removes it.
        if (local != localByID.end() && local->second.version > version) superseded.insert(id);
    }
    if (!superseded.empty()) {
        for (const auto& id : superseded) admission.versions.erase(id);
        syncLog_.notice("sync kept {} local item(s) newer than their remote deletion", {pub(superseded.size())});
    }
    // Copied before the superseded rows are erased, because those are acknowledged as well but
    // must not be relayed or recorded as honoured.
    const std::vector<SyncBlobMetadata> acknowledgedRows = admission.rows;
    std::erase_if(admission.rows, [&](const SyncBlobMetadata& row) { return superseded.contains(row.id); });
    IDSet admittedIDs;
    admittedIDs.reserve(admission.versions.size());
    // From here on this set stands for the deletions that take effect; the selections below skip
    // its ids in both directions.
    for (const auto& [id, version] : admission.versions) admittedIDs.insert(id);

    auto tombstonesCall = store_->tombstones();
    std::vector<std::string> localTombstones = co_await std::move(tombstonesCall);

    auto evictedCall = store_->locallyEvictedIDs();
    const std::vector<std::string> evictedList = co_await std::move(evictedCall);
    const IDSet evicted(evictedList.begin(), evictedList.end());
    auto reportCall = reportRemoteState(evicted, remoteByID, admittedIDs);
    co_await std::move(reportCall);

    auto userDeletedCall = store_->userDeletedVersions();
    const std::map<std::string, std::int64_t> userDeleted = co_await std::move(userDeletedCall);

    // The same rule seen from the computer that deleted: a remote copy of a
    // newer version than the one deleted here was changed after that deletion
    // (elsewhere, before the deletion reached it). It comes back here, and a
    // deletion of it still waiting to go out is dropped unsent.
    IDSet outlived;
    for (const auto& [id, version] : userDeleted) {
        auto remote = remoteByID.find(id);
        // Deleted here at version 4, a remote version 5 comes back, while a remote version 4 stays
        // deleted.
        if (remote != remoteByID.end() && remote->second.version > version) outlived.insert(id);
    }
    std::vector<std::string> outlivedTombstones;
    std::erase_if(localTombstones, [&](const std::string& id) {
        // The predicate also collects what it removes; erase_if calls it exactly once for each
        // element, so no id is lost or doubled. The tombstoned set is built afterwards and
        // therefore lacks these ids, which lets their remote copies in.
        if (!outlived.contains(id)) return false;
        outlivedTombstones.push_back(id);
        return true;
    });
    if (!outlived.empty()) {
        syncLog_.notice("sync takes back {} item(s) changed elsewhere after their deletion here",
                        {pub(outlived.size())});
    }
    const IDSet tombstoned(localTombstones.begin(), localTombstones.end());

    // Inbound.
    std::vector<SyncBlobMetadata> applyCandidates;
    for (const auto& winner : resolution.winners) {
        const std::string& id = winner.id;
        const bool deletedHere = userDeleted.contains(id) && !outlived.contains(id);
        // A user deletion blocks the remote copy even when its tombstone is no longer waiting, for
        // as long as the store still remembers the deleted version. Without that check, a copy
        // still listed by the remote would be applied again.
        if (tombstoned.contains(id) || skipped.contains(id) || evicted.contains(id) || deletedHere ||
            admittedIDs.contains(id)) {
            continue;
        }
        auto local = localByID.find(id);
        if (local != localByID.end() && logicallyMatches(winner, local->second)) continue;
        applyCandidates.push_back(winner);
    }
    auto declinedCall = droppingDeclinedUnopened(std::move(applyCandidates));
    applyCandidates = co_await std::move(declinedCall);
    // Withheld copies are taken out before the batch is cut, so they use up none of its places.
    const Filtered inbound = filterInboundCandidates(applyCandidates, now);
    // Bodies the remote keeps are fetched a batch at a time: the next pass lists
    // the rest again. Bodies handed over in the page are this pass's to apply.
    std::vector<SyncBlobMetadata> inboundBatch = inbound.admitted;
    std::size_t leftToPull = 0;
    // With the default bound of 5000, 5200 admitted candidates leave 200 in leftToPull and the
    // first 5000 in the batch. A bound of 0 means no limit.
    if (!page.payloads && options_.applyBatchCount > 0 && inboundBatch.size() > options_.applyBatchCount) {
        leftToPull = inboundBatch.size() - options_.applyBatchCount;
        inboundBatch.resize(options_.applyBatchCount);
    }
    auto hydrateCall = hydrateApplyCandidates(inboundBatch, page.payloads, localByID, now);
    const HydrateApplyResult hydration = co_await std::move(hydrateCall);
    const std::vector<SyncBlob>& toApply = hydration.toApply;
    logApplySet(toApply, localByID);

    // Outbound selection.
    std::vector<SyncBlobMetadata> pushCandidates;
    for (const auto& winner : resolution.winners) {
        if (admittedIDs.contains(winner.id)) continue;
        auto remote = remoteByID.find(winner.id);
        // A record the remote cannot give back in readable form is wanted even when its metadata
        // matches, so that the local copy can replace it.
        const bool wanted = hydration.remoteUnreadableIDs.contains(winner.id) || remote == remoteByID.end() ||
                            !logicallyMatches(winner, remote->second);
        if (!wanted) continue;
        auto local = localByID.find(winner.id);
        // The row pushed is the listed local one, not the winner; a winner without a local copy
        // has nothing to send.
        if (local != localByID.end()) pushCandidates.push_back(local->second);
    }

    Holds carried;
    bool failClosed = false;
    if (passClock_) {
        auto heldCall = passClock_->heldBackCopies();
        std::optional<Holds> held = co_await std::move(heldCall);
        // An empty answer means the held-back record could not be read, which is different from an
        // empty set of holds. It makes staleCopies judge regardless of the horizon, and keeps the
        // clock from being written at the end, so the unreadable record is not replaced by an
        // incomplete one.
        if (held) {
            carried = std::move(*held);
        } else {
            failClosed = true;
        }
    }
    IDSet remoteIDs;
    remoteIDs.reserve(remoteByID.size());
    for (const auto& [id, row] : remoteByID) remoteIDs.insert(id);
    auto staleCall = staleCopies(pushCandidates, remoteIDs, page.tombstoneHorizon, failClosed);
    const std::vector<std::string> staleIDs = co_await std::move(staleCall);
    const Holds passHolds = holds(pushCandidates, carried, IDSet(staleIDs.begin(), staleIDs.end()), remoteIDs, skipped);
    std::vector<std::string> heldIDs;
    std::vector<SyncBlobMetadata> pushable;
    pushable.reserve(pushCandidates.size());
    for (const auto& candidate : pushCandidates) {
        if (passHolds.contains(candidate.id)) {
            heldIDs.push_back(candidate.id);
        } else {
            pushable.push_back(candidate);
        }
    }
    // Held copies have already been set aside, so the ledger is asked only about copies that could
    // really go out.
    const Filtered outbound = filterOutboundCandidates(pushable, now);

    // Writes: deletions and apply.
    std::vector<std::string> appliedRemoteDeletionIDs;
    for (const auto& row : listing.metadata) {
        // Only ids listed here have something to remove, and one with a local deletion still
        // pending is left to that deletion.
        if (admittedIDs.contains(row.id) && !tombstoned.contains(row.id)) appliedRemoteDeletionIDs.push_back(row.id);
    }
    if (!appliedRemoteDeletionIDs.empty()) {
        auto deletionCall = store_->applyRemoteDeletions(appliedRemoteDeletionIDs);
        co_await std::move(deletionCall);
    }
    auto honouredCall = store_->honouredRemoteDeletionIDs();
    // Read before this pass records its own deletions. Afterwards the new ones would count as
    // honoured already and the filter below would relay none of them.
    const std::set<std::string> honoured = co_await std::move(honouredCall);
    std::vector<SyncBlobMetadata> relayRows;
    for (const auto& row : admission.rows) {
        // A deletion without a version is applied locally but neither relayed nor recorded as
        // honoured.
        if (row.version > 0 && !honoured.contains(row.id)) relayRows.push_back(row);
    }
    if (!relayRows.empty()) {
        auto relayCall = bounded(transport_->relayRemoteDeletions(std::move(relayRows)));
        co_await std::move(relayCall);
    }
    std::map<std::string, std::int64_t> honouredVersions;
    for (const auto& [id, version] : admission.versions) {
        if (version > 0) honouredVersions.emplace(id, version);
    }
    // Recorded only after the relay has returned: if the relay throws, these deletions stay
    // unrecorded, and a later pass that admits them again can still relay them.
    if (!honouredVersions.empty()) {
        auto recordCall = store_->recordHonouredRemoteDeletions(std::move(honouredVersions));
        co_await std::move(recordCall);
    }
    if (!acknowledgedRows.empty()) {
        // Covers the superseded rows too. A failure here is only logged and does not end the pass.
        auto acknowledgeCall = boundedQuietly(transport_->acknowledgeRemoteDeletions(acknowledgedRows));
        co_await std::move(acknowledgeCall);
    }
    if (!toApply.empty()) {
        auto applyCall = store_->apply(toApply);
        co_await std::move(applyCall);
    }
    // The store gives up these tombstones only after the apply call has returned, so an error
    // before this point leaves them for the next pass to judge again.
    if (!outlivedTombstones.empty()) {
        auto dropCall = store_->confirmTombstonesPropagated(std::move(outlivedTombstones));
        co_await std::move(dropCall);
    }
    // Each batch is confirmed as soon as its own delete succeeds. If the third of three fails, the
    // first two are not sent again and the third stays a tombstone.
    std::vector<std::vector<std::string>> deleteBatches = batches(localTombstones, transport_->maxDeleteBatchSize());
    for (auto& batch : deleteBatches) {
        auto deleteCall = bounded(transport_->deleteIDs(batch));
        co_await std::move(deleteCall);
        auto confirmCall = store_->confirmTombstonesPropagated(std::move(batch));
        co_await std::move(confirmCall);
    }

    // Push.
    auto repairCall = withRefusedCopyRepairs(outbound.admitted, toApply, localByID, passHolds);
    const RepairedOutbound repaired = co_await std::move(repairCall);
    // Asked after the repairs have been merged in, so that repaired copies pass the same check,
    // and before sealing, so that nothing the transport already holds is sealed.
    std::vector<SyncBlobMetadata> outboundNeeded = transport_->notYetHeld(repaired.outbound);
    auto sealCall = sealBatch(listing, std::move(outboundNeeded));
    SealedBatch sealedBatch = co_await std::move(sealCall);
    const std::vector<SyncBlob> pushed = std::move(sealedBatch.blobs);
    if (!pushed.empty()) {
        std::int64_t carried = 0;
        for (const auto& blob : pushed) carried += static_cast<std::int64_t>(blob.ciphertext.size());
        // The byte count lengthens the time limit. With the default options, 64 MiB at 64 KiB per
        // second adds 1024 seconds to the 120, giving 1144.
        auto pushCall = bounded(transport_->push(pushed), carried);
        // The pushed list keeps its copies even when some were too large; failedPushIDs later
        // takes out those the transport names.
        try {
            co_await std::move(pushCall);
        } catch (const SyncTransportError& error) {
            // Too large for the transport: the transport names the items in its
            // issues, and the rest of the pass goes on.
            if (error.errorCase() != SyncTransportError::Case::itemsTooLarge) throw;
        }
    }

    // Issues and bookkeeping.
    auto storeIssuesCall = store_->itemIssues();
    std::vector<SyncItemIssue> issues = co_await std::move(storeIssuesCall);
    // Filled from the store's issues alone, before the transport's are added: an id the store
    // reported keeps the store's account, while several transport issues for another id are all
    // kept.
    IDSet storeIssueIDs;
    for (const auto& issue : issues) storeIssueIDs.insert(issue.id);
    auto transportIssuesCall = boundedQuietly(transport_->itemIssues());
    const std::vector<SyncItemIssue> transportIssues = co_await std::move(transportIssuesCall);
    for (const auto& issue : transportIssues) {
        if (!storeIssueIDs.contains(issue.id)) issues.push_back(issue);
    }
    for (const auto& id : heldIDs)
        issues.push_back(SyncItemIssue{id, SyncItemIssue::Reason::heldBackAfterLongAbsence()});

    // Runs before the check for a systemic failure below, so that the failed attempts are in the
    // ledger even when the pass then throws. It needs the issues of both sides to tell success
    // from failure.
    recordPassRetryOutcomes(toApply, pushed, issues, inbound.withheldIssues, outbound.withheldIssues,
                            hydration.cappedUnhydratedIssues, now);
    auto purgeCall = purgeOversizedRemoteRecords(issues, skipped, remoteByID);
    std::vector<std::string> purged = co_await std::move(purgeCall);

    IDSet toApplyIDs;
    for (const auto& blob : toApply) toApplyIDs.insert(blob.id);
    IDSet failedApplyIDs;
    for (const auto& issue : issues) {
        if (issue.reason.kind == SyncItemIssue::Reason::Kind::inboundApplyFailed && toApplyIDs.contains(issue.id)) {
            failedApplyIDs.insert(issue.id);
        }
    }
    // Three failures out of three end the pass with an error; two out of three, or a single
    // arrival that fails, remain item issues. Deletions and pushes already made stay made, but the
    // pass is not recorded as completed.
    if (toApply.size() >= 2 && failedApplyIDs.size() == toApply.size()) {
        throw SyncTransportError::inboundApplySystemicFailure(static_cast<std::int64_t>(toApply.size()));
    }

    // What this computer holds now, for receivers that are told so: its live copies, the
    // remote deletions applied gone, the arrivals applied in. Listed only when asked for.
    auto heldNow = [&] {
        const IDSet deletedNow(appliedRemoteDeletionIDs.begin(), appliedRemoteDeletionIDs.end());
        std::unordered_map<std::string, SyncBlobMetadata> byID;
        byID.reserve(listing.metadata.size() + toApply.size());
        for (const auto& row : listing.metadata) {
            if (!row.isDeleted && !deletedNow.contains(row.id) && !tombstoned.contains(row.id))
                byID.try_emplace(row.id, row);
        }
        for (const auto& blob : toApply) {
            // An arrival replaces the listed row of its id, so the holdings show the version just
            // applied. One that failed leaves the older row in place.
            if (!blob.isDeleted && !failedApplyIDs.contains(blob.id)) byID.insert_or_assign(blob.id, blob.metadata());
        }
        std::vector<SyncBlobMetadata> held;
        held.reserve(byID.size());
        for (auto& [id, row] : byID) held.push_back(std::move(row));
        return held;
    };
    auto noteCall = boundedQuietly(transport_->noteLocalHoldings(heldNow));
    co_await std::move(noteCall);
    IDSet pushedIDs;
    for (const auto& blob : pushed) pushedIDs.insert(blob.id);
    IDSet failedPushIDs;
    for (const auto& issue : issues) {
        const auto kind = issue.reason.kind;
        // The list also holds issues of items withheld from this pass, so an issue counts against
        // the push only when its id was pushed.
        if ((kind == SyncItemIssue::Reason::Kind::rejectedByTransport ||
             kind == SyncItemIssue::Reason::Kind::pushFailed) &&
            pushedIDs.contains(issue.id)) {
            failedPushIDs.insert(issue.id);
        }
    }
    const IDSet remoteWon(resolution.remoteWonIDs.begin(), resolution.remoteWonIDs.end());

    SyncOutcome outcome;
    for (const auto& blob : toApply) {
        // Reported only when the remote's version won and the store really took it; failed and
        // refused copies are left out.
        if (remoteWon.contains(blob.id) && !failedApplyIDs.contains(blob.id) &&
            !repaired.refusedUpdateIDs.contains(blob.id)) {
            outcome.appliedFromRemoteIDs.push_back(blob.id);
        }
    }

    if (passClock_ && !failClosed) {
        // The holds are stored before the completion time. In the other order, a failure between
        // the two would move the reference time forward while losing the holds this pass found.
        auto holdsCall = passClock_->recordHeldBackCopies(passHolds);
        co_await std::move(holdsCall);
        // The time is the one read at the start of the pass. A copy made while the pass ran is
        // dated later, so staleCopies will not count it as older than this pass.
        auto completedCall = passClock_->recordCompletedPass(now);
        co_await std::move(completedCall);
    }

    // An id can be both refused and failed and must be subtracted once. With 10 to apply, 2 failed
    // and 3 refused of which 1 also failed, pulled is 10 - 2 - 2 = 6.
    std::size_t refusedNotFailed = 0;
    for (const auto& id : repaired.refusedUpdateIDs) {
        if (!failedApplyIDs.contains(id)) ++refusedNotFailed;
    }
    const auto pulled = static_cast<long long>(toApply.size()) - static_cast<long long>(failedApplyIDs.size()) -
                        static_cast<long long>(refusedNotFailed);
    outcome.pulled = static_cast<int>(std::max(pulled, 0LL));
    const auto pushedCount = static_cast<long long>(pushed.size()) - static_cast<long long>(failedPushIDs.size());
    outcome.pushed = static_cast<int>(std::max(pushedCount, 0LL));
    // Outlived tombstones were removed from this list earlier, so deletions dropped unsent are not
    // counted.
    outcome.deleted = static_cast<int>(localTombstones.size());
    outcome.conflicts = resolution.conflictCount;
    outcome.issues = std::move(issues);
    outcome.purgedFromRemoteIDs = std::move(purged);
    outcome.unhydratedIDs = hydration.unhydratedIDs;
    outcome.appliedRemoteDeletionIDs = std::move(appliedRemoteDeletionIDs);
    outcome.refusedRemoteDeletions = admission.refused;
    outcome.leftToPush = static_cast<int>(sealedBatch.left);
    outcome.leftToPull = static_cast<int>(leftToPull);
    co_return outcome;
}

// Sizes are known only after sealing, so each chunk is planned from the largest copy so far. With
// a bound of 100 bytes and copies of 30, it seals 1, then 70 / 30 = 2, then 1 more, and stops at
// 120: the last chunk may pass the bound.
Task<SyncEngine::SealedBatch> SyncEngine::sealBatch(const SyncLocalListing& listing,
                                                    std::vector<SyncBlobMetadata> rows) const {
    constexpr std::size_t largestChunk = 32;
    // An option of 0 or less lifts its bound: the count becomes the number of rows, the bytes the
    // largest integer.
    const std::size_t maxCount = options_.pushBatchCount > 0 ? options_.pushBatchCount : rows.size();
    const std::int64_t maxBytes =
        options_.pushBatchBytes > 0 ? options_.pushBatchBytes : std::numeric_limits<std::int64_t>::max();
    SealedBatch batch;
    std::int64_t bytes = 0;
    std::int64_t largest = 0;
    std::size_t next = 0;
    while (next < rows.size() && batch.blobs.size() < maxCount && bytes < maxBytes) {
        // As many rows as the bytes left hold at the size of the largest copy sealed so
        // far (one while none is known), so the batch ends close to its byte bound.
        std::size_t chunk = 1;
        if (largest > 0) chunk = static_cast<std::size_t>(std::max<std::int64_t>(1, (maxBytes - bytes) / largest));
        // The loop condition keeps both differences above zero, so they cannot wrap and a chunk
        // has at least one row.
        chunk = std::min({chunk, largestChunk, maxCount - batch.blobs.size(), rows.size() - next});
        const auto first = rows.begin() + static_cast<std::ptrdiff_t>(next);
        std::vector<SyncBlobMetadata> requested(first, first + static_cast<std::ptrdiff_t>(chunk));
        // Advances by the rows requested, not by the blobs returned. A row that yields no blob is
        // not asked for again in this pass and is not counted as left.
        next += chunk;
        auto sealing = listing.blobs(std::move(requested));
        std::vector<SyncBlob> sealed = co_await std::move(sealing);
        for (auto& blob : sealed) {
            const auto size = static_cast<std::int64_t>(blob.ciphertext.size());
            bytes += size;
            largest = std::max(largest, size);
            batch.blobs.push_back(std::move(blob));
        }
    }
    batch.left = rows.size() - next;
    co_return batch;
}

} // namespace velmora
