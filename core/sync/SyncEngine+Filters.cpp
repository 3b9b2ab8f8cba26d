/*
 * Puts the retry ledger in charge of which copies move. Before the transfers, the two filters
 * split candidates into admitted ones and withheld issues; after them, the outcome of each applied
 * or pushed copy is written back to the ledger. The purge then removes oversized records from the
 * remote, working from the same issue list, which recordPassRetryOutcomes has by then extended
 * with the withheld items.
 */
#include "core/sync/SyncEngine.hpp"

namespace velmora {

// The ledger can withhold an inbound copy without giving a reason. Such a copy is neither admitted
// nor reported in this pass, whereas a withheld outbound copy always carries its reason.
SyncEngine::Filtered SyncEngine::filterInboundCandidates(const std::vector<SyncBlobMetadata>& candidates, Date now) {
    Filtered result;
    for (const auto& candidate : candidates) {
        auto withheld = retryLedger_->inboundWithheldOutcome(candidate.id, candidate.version, now);
        if (!withheld) {
            result.admitted.push_back(candidate);
        } else if (withheld->reason) {
            result.withheldIssues.push_back(SyncItemIssue{candidate.id, *withheld->reason});
        }
    }
    return result;
}

SyncEngine::Filtered SyncEngine::filterOutboundCandidates(const std::vector<SyncBlobMetadata>& candidates, Date now) {
    Filtered result;
    for (const auto& candidate : candidates) {
        auto reason = retryLedger_->outboundWithheldReason(candidate.id, candidate.version, now);
        if (!reason) {
            result.admitted.push_back(candidate);
        } else {
            result.withheldIssues.push_back(SyncItemIssue{candidate.id, *reason});
        }
    }
    return result;
}

// Returns the ids the remote was made to delete. An id qualifies only when it is reported
// oversized, is among the items skipped locally and is live on the remote.
Task<std::vector<std::string>> SyncEngine::purgeOversizedRemoteRecords(const std::vector<SyncItemIssue>& issues,
                                                                       const IDSet& skippedPending,
                                                                       const RowsByID& remoteByID) {
    std::vector<std::string> purge;
    IDSet taken;
    for (const auto& issue : issues) {
        if (issue.reason.kind != SyncItemIssue::Reason::Kind::oversized) continue;
        if (!skippedPending.contains(issue.id) || !remoteByID.contains(issue.id)) continue;
        // An id may have several issues; the set lets it into the request once, in issue order.
        if (taken.insert(issue.id).second) purge.push_back(issue.id);
    }
    if (purge.empty()) co_return purge;
    auto deleteCall = bounded(transport_->deleteIDs(purge));
    bool deleted = true;
    try {
        co_await std::move(deleteCall);
    } catch (const std::exception&) {
        // The records stay; a later pass in which they are still oversized
        // tries again.
        deleted = false;
    }
    // One call covers the whole list, so a failure reports none of it as purged.
    if (!deleted) purge.clear();
    co_return purge;
}

void SyncEngine::recordPassRetryOutcomes(const std::vector<SyncBlob>& toApply, const std::vector<SyncBlob>& toPush,
                                         std::vector<SyncItemIssue>& issues,
                                         const std::vector<SyncItemIssue>& withheldInbound,
                                         const std::vector<SyncItemIssue>& withheldOutbound,
                                         const std::vector<SyncItemIssue>& cappedUnhydrated, Date now) {
    using Kind = SyncItemIssue::Reason::Kind;
    std::unordered_map<std::string, SyncItemIssue::Reason> reasons;
    // The first issue of an id decides its outcome. The caller lists the store's issues ahead of
    // the transport's.
    for (const auto& issue : issues) reasons.try_emplace(issue.id, issue.reason);

    // Only copies handed over in this pass change the ledger here; a withheld one keeps the state
    // that withheld it. An issue of another kind than inboundApplyFailed still clears the inbound
    // entry.
    for (const auto& blob : toApply) {
        auto reason = reasons.find(blob.id);
        if (reason != reasons.end() && reason->second.kind == Kind::inboundApplyFailed) {
            retryLedger_->recordInboundFailure(blob.id, blob.version, reason->second, false, now);
        } else {
            retryLedger_->clearInbound(blob.id);
        }
    }
    for (const auto& blob : toPush) {
        auto reason = reasons.find(blob.id);
        if (reason != reasons.end() && reason->second.kind == Kind::pushFailed) {
            retryLedger_->recordOutboundFailure(blob.id, blob.version, reason->second, now);
        } else if (reason != reasons.end() && reason->second.kind == Kind::rejectedByTransport) {
            // A rejection is recorded without a time, unlike the failure above, because it is
            // noted as permanent for this version.
            retryLedger_->recordPermanentOutboundSkip(blob.id, blob.version, reason->second);
        } else {
            retryLedger_->clearOutbound(blob.id);
        }
    }

    IDSet listed;
    for (const auto& issue : issues) listed.insert(issue.id);
    for (const auto* group : {&withheldInbound, &withheldOutbound, &cappedUnhydrated}) {
        for (const auto& issue : *group) {
            // An id is appended only when nothing is listed for it yet. One withheld in both
            // directions therefore appears once, with its inbound reason, since that group comes
            // first.
            if (listed.insert(issue.id).second) issues.push_back(issue);
        }
    }
}

} // namespace velmora
