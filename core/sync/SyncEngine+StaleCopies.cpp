/*
 * Finds local copies that are missing from the remote and may have been deleted elsewhere during a
 * long absence, and keeps them marked from pass to pass. The ids staleCopies returns go into
 * holds, whose result decides what sync() leaves unpushed and what the pass clock stores.
 */
#include "core/sync/SyncEngine.hpp"

namespace velmora {

Task<std::vector<std::string>> SyncEngine::staleCopies(const std::vector<SyncBlobMetadata>& candidates,
                                                       const IDSet& remoteIDs, std::optional<Date> horizon,
                                                       bool failClosed) {
    std::vector<std::string> stale;
    if (!passClock_) co_return stale;
    auto lastCall = passClock_->lastCompletedPassAt();
    const std::optional<Date> last = co_await std::move(lastCall);
    if (!last) co_return stale;
    // Judged only when this computer was away longer than the remote keeps
    // deletion records, or when the held-back record cannot be read.
    const bool judged = failClosed || (horizon && *last < *horizon);
    if (!judged) co_return stale;
    for (const auto& candidate : candidates) {
        // With the last pass on Monday and a horizon of Wednesday, a copy modified on Sunday is
        // stale and one modified on Thursday is not.
        if (!remoteIDs.contains(candidate.id) && candidate.modifiedAt <= *last) stale.push_back(candidate.id);
    }
    co_return stale;
}

SyncEngine::Holds SyncEngine::holds(const std::vector<SyncBlobMetadata>& candidates, const Holds& carried,
                                    const IDSet& newlyHeld, const IDSet& remoteIDs, const IDSet& skippedPending) {
    Holds result;
    for (const auto& candidate : candidates) {
        if (auto hold = carried.find(candidate.id); hold != carried.end()) {
            // A carried hold ends once the id appears on the remote or the copy is modified after
            // the hold's date. Until then it keeps its original date.
            if (!remoteIDs.contains(candidate.id) && candidate.modifiedAt <= hold->second) {
                result.insert_or_assign(candidate.id, hold->second);
                continue;
            }
        }
        if (newlyHeld.contains(candidate.id)) result.insert_or_assign(candidate.id, candidate.modifiedAt);
    }
    for (const auto& [id, date] : carried) {
        if (skippedPending.contains(id) && !remoteIDs.contains(id)) result.insert_or_assign(id, date);
    }
    return result;
}

} // namespace velmora
