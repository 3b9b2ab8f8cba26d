/*
 * Turns inbound candidates into bodies for the store, taken from the payloads of the page or
 * fetched with a single hydrate call. A candidate whose body is found is applied, or dropped when
 * the local copy already matches; one without a body is listed as unhydrated and normally counted
 * as a failure in the retry ledger. The unreadable ids it returns also steer the outbound
 * selection of the pass.
 */
#include "core/sync/SyncEngine.hpp"

namespace velmora {

Task<SyncEngine::HydrateApplyResult> SyncEngine::hydrateApplyCandidates(
    const std::vector<SyncBlobMetadata>& candidates,
    const std::optional<std::unordered_map<std::string, SyncBlob>>& inlinePayloads, const RowsByID& localByID,
    Date now) {
    HydrateApplyResult result;
    std::unordered_map<std::string, SyncBlob> fetched;
    const std::unordered_map<std::string, SyncBlob>* bodies = &fetched;
    std::unordered_map<std::string, SyncItemIssue::Reason> reasons;

    if (inlinePayloads) {
        // Points into the caller's page instead of copying the bodies, so the page must outlive
        // this task; sync() keeps it in its own frame.
        bodies = &*inlinePayloads;
    } else if (!candidates.empty()) {
        std::vector<std::string> ids;
        ids.reserve(candidates.size());
        for (const auto& candidate : candidates) ids.push_back(candidate.id);
        // Counted before the ids are moved into the call, for the comparison with what arrived.
        const std::size_t requested = ids.size();
        auto hydrateCall = bounded(transport_->hydrate(std::move(ids)));
        std::vector<SyncBlob> returned = co_await std::move(hydrateCall);
        const std::size_t arrived = returned.size();
        fetched.reserve(arrived);
        for (auto& blob : returned) fetched.try_emplace(blob.id, std::move(blob));
        // The transport is asked for reasons only when bodies fell short, say 4 returned for 5
        // requested. If that question fails too, the list is empty and the default reason applies.
        if (arrived < requested) {
            auto issuesCall = boundedQuietly(transport_->itemIssues());
            const std::vector<SyncItemIssue> issues = co_await std::move(issuesCall);
            for (const auto& issue : issues) {
                reasons.try_emplace(issue.id, issue.reason);
                if (issue.reason.kind == SyncItemIssue::Reason::Kind::remoteUnreadable) {
                    result.remoteUnreadableIDs.insert(issue.id);
                }
            }
        }
    }

    const auto defaultReason = SyncItemIssue::Reason::remoteUnreadable(SyncItemIssue::unhydratedAfterMaxRetries);
    for (const auto& candidate : candidates) {
        if (auto body = bodies->find(candidate.id); body != bodies->end()) {
            auto local = localByID.find(body->second.id);
            if (local != localByID.end() && logicallyMatches(body->second, local->second)) {
                // Cleared here because recordPassRetryOutcomes sees only toApply, which this copy
                // does not enter.
                retryLedger_->clearInbound(candidate.id);
            } else {
                result.toApply.push_back(body->second);
            }
            continue;
        }
        result.unhydratedIDs.push_back(candidate.id);
        // No failure is counted for a record that is unreadable remotely but held here: sync()
        // makes the local copy a push candidate to replace it.
        if (result.remoteUnreadableIDs.contains(candidate.id) && localByID.contains(candidate.id)) continue;
        auto reason = reasons.find(candidate.id);
        const bool transportGaveReason = reason != reasons.end();
        // Without a reason from the transport the item stays silent while it
        // backs off and is reported once its attempts are used up.
        const bool exhausted = retryLedger_->recordInboundFailure(candidate.id, candidate.version,
                                                                  transportGaveReason ? reason->second : defaultReason,
                                                                  !transportGaveReason, now);
        if (!transportGaveReason && exhausted) {
            result.cappedUnhydratedIssues.push_back(SyncItemIssue{candidate.id, defaultReason});
        }
    }
    co_return result;
}

} // namespace velmora
