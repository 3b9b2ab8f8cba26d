#pragma once

#include "core/sync/SyncBlobStore.hpp"
#include "core/sync/SyncCallTimeout.hpp"
#include "core/sync/SyncItemRetryLedger.hpp"
#include "core/sync/SyncPassClock.hpp"
#include "core/sync/SyncRemoteDeletionTrust.hpp"
#include "core/sync/SyncRunning.hpp"
#include "core/sync/SyncTransport.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

struct SyncEngineOptions {
    // Every transport call is bounded by this time on the engine's executor: a
    // transport that never answers fails the pass as unreachable (a call that
    // cannot fail is taken as having nothing to say).
    std::chrono::nanoseconds transportTimeout{std::chrono::seconds(120)};
    // A push is given longer in proportion to the bytes it carries, at this
    // slowest rate: a large clip's upload on a slow link is not cut short and
    // started again on every pass.
    std::int64_t slowestPushBytesPerSecond = 64 * 1024;
    // A pass seals and pushes at most this many local copies, and seals no further
    // copy once those it sealed hold this many bytes (a single larger copy still
    // goes, alone): memory and the size of one push stay bounded however long the
    // backlog. What it leaves is counted in the outcome (leftToPush) and goes with
    // the following passes, which the coordinator runs at once. Every pass lists
    // the remote again, so the bounds are wide enough for a whole ordinary history
    // to go in one; a transport whose pushes must stay small is given tighter ones.
    std::size_t pushBatchCount = 5000;
    std::int64_t pushBatchBytes = std::int64_t{256} * 1024 * 1024;
    // A pass hydrates and applies at most this many remote copies whose bodies the
    // remote keeps (fetched by hydrate, listed again by the next pass); the rest are
    // counted in leftToPull. Bodies handed over whole in the page are all applied:
    // the page is their only delivery.
    std::size_t applyBatchCount = 5000;
};

// One sync pass between this computer's history (the store) and a remote
// (the transport): list, pull, admit witnessed remote deletions, reconcile by
// id, hydrate and apply what the remote has newer, send local deletions, hold
// back copies that may have been deleted during a long absence, repair copies
// the store refused, seal and push what this computer has newer, and report
// the per-item issues. An actor: sync() runs on the executor it is given.
// It keeps nothing between passes; what a pass leaves lives in the store, the
// transport, the retry ledger and the pass clock, and is not rolled back when
// a later step fails.
class SyncEngine final : public SyncRunning {
public:
    using IDSet = std::unordered_set<std::string>;
    using RowsByID = std::unordered_map<std::string, SyncBlobMetadata>;
    using Holds = SyncPassClock::Holds;

    // The admitted deletion rows in page order, the highest admitted version of
    // each id, and the number of deletion rows refused.
    struct Admission {
        std::vector<SyncBlobMetadata> rows{};
        std::map<std::string, std::int64_t> versions{};
        int refused{};
    };

    struct RepairedOutbound {
        std::vector<SyncBlobMetadata> outbound{};
        IDSet refusedUpdateIDs{};
    };

    // `passClock` may be null (a backend that keeps none); the others may not.
    SyncEngine(Executor& executor, std::shared_ptr<SyncTransport> transport, std::shared_ptr<SyncBlobStore> store,
               SyncRemoteDeletionTrust deletionTrust, std::shared_ptr<SyncPassClock> passClock,
               std::shared_ptr<SyncItemRetryLedger> retryLedger, SyncEngineOptions options = {});

    // Runs one complete pass. Throws the failing step's error (as a rule a
    // SyncTransportError); single items never end a pass.
    Task<SyncOutcome> sync() override;

    // Deletion rows of the page admitted under the deletion trust; logs once to
    // "SyncSecurity" when any was refused.
    Admission admittedTombstones(const std::vector<SyncBlobMetadata>& page) const;

    // The id itself when it has 1 to 64 characters, all ASCII letters, digits,
    // "-", "_" or "."; otherwise "<unloggable id>".
    static std::string loggableID(std::string_view id);
    // Consecutive slices of `size` ids; one batch of all when size is absent,
    // 0 or less, or not smaller than the count; none for no ids.
    static std::vector<std::vector<std::string>> batches(const std::vector<std::string>& ids, std::optional<int> size);
    static std::vector<std::string> applySetLines(const std::vector<SyncBlob>& toApply, const RowsByID& localByID);
    static std::string repairLine(std::string_view id, std::int64_t refusedVersion, std::int64_t sentVersion);
    // Carried holds that stay, new holds for stale ids, and carried holds of
    // skipped items still absent remotely.
    static Holds holds(const std::vector<SyncBlobMetadata>& candidates, const Holds& carried, const IDSet& newlyHeld,
                       const IDSet& remoteIDs, const IDSet& skippedPending);

private:
    struct HydrateApplyResult {
        std::vector<SyncBlob> toApply{};
        std::vector<std::string> unhydratedIDs{};
        IDSet remoteUnreadableIDs{};
        std::vector<SyncItemIssue> cappedUnhydratedIssues{};
    };
    struct Filtered {
        std::vector<SyncBlobMetadata> admitted{};
        std::vector<SyncItemIssue> withheldIssues{};
    };

    // `carriedBytes` lengthens the bound by the time they take at the slowest rate.
    template <typename T>
    Task<T> bounded(Task<T> call, std::int64_t carriedBytes = 0);
    // For transport calls that cannot fail: a time-out or a stray error is
    // taken as the empty answer.
    template <typename T>
    Task<T> boundedQuietly(Task<T> call);

    struct SealedBatch {
        std::vector<SyncBlob> blobs{};
        // Requested rows that were not sealed for want of room in the batch.
        std::size_t left{};
    };
    // Seals the rows in order, a few at a time, until the batch is full by count or bytes.
    Task<SealedBatch> sealBatch(const SyncLocalListing& listing, std::vector<SyncBlobMetadata> rows) const;

    Task<void> reportRemoteState(const IDSet& evicted, const RowsByID& remoteByID, const IDSet& admittedDeletionIDs);
    Task<std::vector<SyncBlobMetadata>> droppingDeclinedUnopened(std::vector<SyncBlobMetadata> candidates);
    void logApplySet(const std::vector<SyncBlob>& toApply, const RowsByID& localByID) const;
    Task<RepairedOutbound> withRefusedCopyRepairs(std::vector<SyncBlobMetadata> outbound,
                                                  const std::vector<SyncBlob>& toApply, const RowsByID& localByID,
                                                  const Holds& holds);
    Task<std::vector<std::string>> staleCopies(const std::vector<SyncBlobMetadata>& candidates, const IDSet& remoteIDs,
                                               std::optional<Date> horizon, bool failClosed);
    Task<HydrateApplyResult> hydrateApplyCandidates(
        const std::vector<SyncBlobMetadata>& candidates,
        const std::optional<std::unordered_map<std::string, SyncBlob>>& inlinePayloads, const RowsByID& localByID,
        Date now);
    Filtered filterInboundCandidates(const std::vector<SyncBlobMetadata>& candidates, Date now);
    Filtered filterOutboundCandidates(const std::vector<SyncBlobMetadata>& candidates, Date now);
    Task<std::vector<std::string>> purgeOversizedRemoteRecords(const std::vector<SyncItemIssue>& issues,
                                                               const IDSet& skippedPending, const RowsByID& remoteByID);
    void recordPassRetryOutcomes(const std::vector<SyncBlob>& toApply, const std::vector<SyncBlob>& toPush,
                                 std::vector<SyncItemIssue>& issues, const std::vector<SyncItemIssue>& withheldInbound,
                                 const std::vector<SyncItemIssue>& withheldOutbound,
                                 const std::vector<SyncItemIssue>& cappedUnhydrated, Date now);

    Executor& executor_;
    std::shared_ptr<SyncTransport> transport_;
    std::shared_ptr<SyncBlobStore> store_;
    SyncRemoteDeletionTrust deletionTrust_;
    std::shared_ptr<SyncPassClock> passClock_;
    std::shared_ptr<SyncItemRetryLedger> retryLedger_;
    SyncEngineOptions options_;
    Logger syncLog_{"Sync"};
    Logger securityLog_{"SyncSecurity"};
};

template <typename T>
Task<T> SyncEngine::bounded(Task<T> call, std::int64_t carriedBytes) {
    auto timeout = options_.transportTimeout;
    if (carriedBytes > 0 && options_.slowestPushBytesPerSecond > 0) {
        timeout += std::chrono::seconds(carriedBytes / options_.slowestPushBytesPerSecond);
    }
    auto timed = withTimeout<T>(executor_, timeout, std::move(call), transport_, [] {
        return std::make_exception_ptr(SyncTransportError::unreachable("no answer in time"));
    });
    if constexpr (std::is_void_v<T>) {
        co_await std::move(timed);
    } else {
        co_return co_await std::move(timed);
    }
}

template <typename T>
Task<T> SyncEngine::boundedQuietly(Task<T> call) {
    auto timed = bounded<T>(std::move(call));
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(timed);
        } catch (const std::exception&) {
            // The text may carry what a server said; only the fact is logged.
            syncLog_.error("sync transport gave no usable answer to a call that cannot fail");
        }
    } else {
        std::optional<T> answer;
        try {
            answer = co_await std::move(timed);
        } catch (const std::exception&) {
            // The text may carry what a server said; only the fact is logged.
            syncLog_.error("sync transport gave no usable answer to a call that cannot fail");
        }
        co_return answer ? std::move(*answer) : T{};
    }
}

} // namespace velmora
