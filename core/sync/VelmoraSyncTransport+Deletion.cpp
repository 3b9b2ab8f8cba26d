/*
 * Sends deletions to the account server, probes its health, and reads the deletion-related parts
 * of its replies. deleteIDs and ping make their own requests through send, while
 * reportPendingDeletion and parsedHorizon are steps that the pull code runs on replies it has
 * received.
 */
#include "core/sync/VelmoraSyncTransport.hpp"

#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

#include <exception>

namespace velmora {

Task<void> VelmoraSyncTransport::deleteIDs(std::vector<std::string> ids) {
    if (ids.empty()) co_return;

    std::optional<SyncDeletionWitness> witness;
    if (deps_.witnessProvider) {
        // The local copy keeps the callable, and whatever it captured, alive until the awaited
        // task has finished. The witness is asked for once and serves all batches.
        const WitnessProvider provider = deps_.witnessProvider;
        auto ask = provider();
        witness = co_await std::move(ask);
    }

    for (auto& batch : chunk(ids, deleteBatchSize)) {
        DeleteRequest request;
        if (witness) {
            // The request names no version, so each id carries the id-only witness.
            std::map<std::string, Bytes> witnesses;
            for (const auto& id : batch) {
                // An id repeated within a batch is minted once.
                if (!witnesses.contains(id)) witnesses.emplace(id, witness->mintIDOnly(id));
            }
            request.witnesses = std::move(witnesses);
        }
        // The ids are moved out only now, because the witness loop above reads them.
        request.ids = std::move(batch);
        std::string body = encode(request);
        auto call = send(deletePath, "POST", std::move(body), {200, 202, 204});
        // Batches go one after another. If one throws, the earlier ones have already been sent and
        // the later ones are not.
        co_await std::move(call);
    }
}

Task<SyncTransportHealth> VelmoraSyncTransport::ping() {
    // A monotonic clock, so that a change of the system time can't distort the latency.
    const auto started = monotonicNow();
    std::string failure;
    try {
        auto call = send(healthPath, "GET", std::nullopt, {200});
        co_await std::move(call);
        const std::chrono::duration<double> latency = monotonicNow() - started;
        co_return SyncTransportHealth{true, latency.count(), std::nullopt};
    } catch (const std::exception& error) {
        failure = plainDescription(error);
    } catch (...) {
        failure = "unknown error (" + currentExceptionTypeName() + ")";
    }
    // A failed probe is a result and not an exception: both handlers end up here with the reason
    // as the detail.
    co_return SyncTransportHealth{false, std::nullopt, failure};
}

Task<void> VelmoraSyncTransport::reportPendingDeletion(HTTPResponse response) {
    if (!deps_.onPendingDeletion) co_return;
    const auto observation =
        PendingDeletionObservation::parseHeader(response.header(PendingDeletionObservation::headerName));
    // Copied for the same reason as the witness provider: the handler has to outlive the task it
    // returns.
    const PendingDeletionHandler handler = deps_.onPendingDeletion;
    auto call = handler(observation);
    co_await std::move(call);
}

std::optional<Date> VelmoraSyncTransport::parseTombstoneHorizon(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Every "." followed by digits goes: the fraction of a second is not read.
    std::string whole;
    whole.reserve(text->size());
    for (std::size_t index = 0; index < text->size(); ++index) {
        const char c = (*text)[index];
        if (c == '.' && index + 1 < text->size() && (*text)[index + 1] >= '0' && (*text)[index + 1] <= '9') {
            // The index stops on the last digit and the outer loop steps past it, so
            // "10:20:30.456Z" becomes "10:20:30Z". A dot with no digit after it is kept.
            ++index;
            while (index + 1 < text->size() && (*text)[index + 1] >= '0' && (*text)[index + 1] <= '9') ++index;
            continue;
        }
        whole += c;
    }
    return Date::parseISO8601(whole);
}

std::optional<Date> VelmoraSyncTransport::parsedHorizon(const PullResponse& response) const {
    const auto horizon = parseTombstoneHorizon(response.tombstoneHorizon);
    // A missing horizon passes silently; one that is present but can't be parsed is logged. The
    // caller gets an empty value in both cases.
    if (response.tombstoneHorizon && !horizon) {
        logger_.error("pull: unreadable tombstoneHorizon — the stale-device guard is off for this pass");
    }
    return horizon;
}

} // namespace velmora
