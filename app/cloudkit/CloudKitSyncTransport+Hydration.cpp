/*
 * Fetches whole records and turns them into blobs with their ciphertext. hydrate reads chosen ids
 * one record at a time and sorts each into hydrated, unreadable or absent, so one bad record does
 * not stop the others; it then adds the bytes to running totals that show whether payloads keep
 * being fetched. pull instead queries every record of the type, page by page, and does not use the
 * change feed. Both build their blobs through the same conversion, which returns nothing for a
 * record it cannot read.
 */
#include "app/cloudkit/CloudKitSyncTransport.hpp"

#include "app/sync/SyncCacheStatus.hpp"
#include "platform/foundation/Files.hpp"

namespace velmora {

namespace {

// What one requested id came to.
struct HydrateOutcome {
    enum class Kind { hydrated, unreadable, absent };
    Kind kind{Kind::absent};
    SyncBlob blob{};
    std::string detail{};
};

constexpr const char* unreadableCiphertextDetail = "the record's ciphertext could not be read";

} // namespace

std::optional<SyncBlob> CloudKitSyncTransport::blob(const CKRecord& record) {
    const Date* modified = record.valueAs<Date>("mod");
    const std::string* device = record.valueAs<std::string>("dev");
    // Both fields are required; a missing "ver" only leaves the version at 0.
    if (!modified || !device) return std::nullopt;
    std::int64_t version = 0;
    if (const auto* integer = record.valueAs<std::int64_t>("ver")) {
        version = *integer;
    } else if (const auto* number = record.valueAs<double>("ver")) {
        version = static_cast<std::int64_t>(*number);
    }
    SyncBlob out;
    // Inline bytes win over the asset, even when they are empty. The asset's file is opened only
    // if "ct" holds no bytes value.
    if (const Bytes* inlined = record.valueAs<Bytes>("ct")) {
        out.ciphertext = *inlined;
    } else {
        const CKAsset* asset = record.valueAs<CKAsset>("cta");
        if (!asset || !asset->fileURL) return std::nullopt;
        try {
            // The asset's file is read whole, up to the largest body a record may carry.
            out.ciphertext = Files::readFile(*asset->fileURL, static_cast<std::uint64_t>(assetLimitBytes));
        } catch (const std::exception&) {
            // A file that cannot be read makes this one record unreadable instead of ending the
            // caller's whole fetch.
            return std::nullopt;
        }
    }
    out.id = record.recordID().recordName;
    out.modifiedAt = *modified;
    out.version = version;
    out.deviceID = *device;
    return out;
}

// Blobs come back in the order of the ids, but absent and unreadable ones are left out, so match
// them by id and not by position. An id given twice is fetched and returned twice. Errors of
// single records are caught; a failure of ensureZone is thrown.
Task<std::vector<SyncBlob>> CloudKitSyncTransport::hydrate(std::vector<std::string> ids) {
    std::vector<SyncBlob> answer;
    if (ids.empty()) co_return answer;
    auto ensure = ensureZone();
    co_await std::move(ensure);
    // Batches of 8, one after another; the fetches of a batch are issued one by
    // one (the in-memory database answers at once), so no more than 8 of one
    // call are ever outstanding.
    for (const auto& batch : chunked(ids, hydrationBatchSize)) {
        std::vector<HydrateOutcome> outcomes;
        for (const auto& id : batch) {
            HydrateOutcome outcome;
            std::exception_ptr failure;
            try {
                auto fetch = database_->record(recordID(id));
                CKRecord record = co_await std::move(fetch);
                if (auto read = blob(record)) {
                    outcome.kind = HydrateOutcome::Kind::hydrated;
                    outcome.blob = std::move(*read);
                } else {
                    outcome.kind = HydrateOutcome::Kind::unreadable;
                    outcome.detail = unreadableCiphertextDetail;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // A record deleted since its id was listed is expected, so it is dropped without
                // an issue.
                if (isNotFound(failure)) {
                    outcome.kind = HydrateOutcome::Kind::absent;
                } else {
                    outcome.kind = HydrateOutcome::Kind::unreadable;
                    outcome.detail = CKErrors::localizedDescription(failure);
                }
            }
            outcomes.push_back(std::move(outcome));
        }
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            switch (outcomes[i].kind) {
            case HydrateOutcome::Kind::hydrated:
                answer.push_back(std::move(outcomes[i].blob));
                break;
            case HydrateOutcome::Kind::unreadable:
                // outcomes has one entry for each id of the batch, in the same order, so index i
                // names the right record.
                recordUnreadableRemote(batch[i], outcomes[i].detail);
                break;
            case HydrateOutcome::Kind::absent:
                break;
            }
        }
    }
    recordHydrationCost(answer, ids.size());
    co_return answer;
}

void CloudKitSyncTransport::recordHydrationCost(const std::vector<SyncBlob>& fetched, std::size_t requested) {
    if (fetched.empty()) return;
    std::int64_t bytes = 0;
    for (const auto& blob : fetched) bytes += static_cast<std::int64_t>(blob.ciphertext.size());
    std::int64_t totalAssets = 0;
    std::int64_t totalBytes = 0;
    {
        // Adds and copies under one lock, so the logged pair belongs together, and logging happens
        // after release. Example: totals of 5 assets and 100 bytes, then 3 blobs of 10 bytes, give
        // 8 and 130.
        MutexLock lock(costLock_);
        cumulativeBytesHydrated_ += bytes;
        cumulativeAssetsFetched_ += static_cast<std::int64_t>(fetched.size());
        totalAssets = cumulativeAssetsFetched_;
        totalBytes = cumulativeBytesHydrated_;
    }
    // The totals are not lowered here, so once the limit is reached each later pass that fetched
    // something is logged as an error.
    if (totalBytes < nonConvergenceBytes) {
        logger_.notice(
            "sync hydrated {} of {} requested asset(s), {} bytes this pass; {} assets / {} bytes since launch",
            {pub(fetched.size()), pub(requested), pub(bytes), pub(totalAssets), pub(totalBytes)});
    } else {
        logger_.error(
            "sync hydration is not converging: {} assets / {} bytes since launch (this pass {} of {} requested, "
            "{} bytes). A healthy steady state hydrates nothing; repeated payload fetches that apply no "
            "changes is CLIP-489.",
            {pub(totalAssets), pub(totalBytes), pub(fetched.size()), pub(requested), pub(bytes)});
    }
}

Task<std::vector<SyncBlob>> CloudKitSyncTransport::pull() {
    auto ensure = ensureZone();
    co_await std::move(ensure);
    std::vector<SyncBlob> blobs;
    CKQueryPage page;
    std::exception_ptr failure;
    try {
        auto query = database_->queryRecords(CKQuery{recordType_, {}}, zone_.zoneID, std::nullopt,
                                             CKQueryOperationMaximumResults);
        page = co_await std::move(query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Accepted on the first page only: a schema that is not ready means there are no records
        // yet, and the answer is empty.
        if (isSchemaNotReady(failure)) co_return blobs;
        throw mapError(failure);
    }
    for (;;) {
        auto decoded = decode(page.matchResults);
        blobs.insert(blobs.end(), decoded.begin(), decoded.end());
        // The last page is the one without a cursor. Its records were added above, before this
        // test.
        if (!page.cursor) break;
        try {
            auto next = database_->queryRecords(*page.cursor, std::nullopt, CKQueryOperationMaximumResults);
            page = co_await std::move(next);
        } catch (...) {
            failure = std::current_exception();
        }
        // A later page that fails discards the pages already read, so a partial list is not
        // returned as if it were whole.
        if (failure) throw mapError(failure);
    }
    co_return blobs;
}

std::vector<SyncBlob> CloudKitSyncTransport::decode(const CKRecordResults& matchResults) const {
    std::vector<SyncBlob> blobs;
    for (const auto& [id, result] : matchResults) {
        // Failed or unreadable matches are skipped without an issue, so this list can be shorter
        // than the query's result.
        if (!result.succeeded() || !result.record) continue;
        if (auto read = blob(*result.record)) blobs.push_back(std::move(*read));
    }
    return blobs;
}

} // namespace velmora
