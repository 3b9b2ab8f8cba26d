/*
 * Settles what the deletion rows of a pulled page may do, tells the store what the remote holds
 * for ids it has evicted, and slices id lists into delete batches. The pass calls the admission
 * before the report, because the deletion ids reported are derived from it.
 */
#include "core/sync/SyncEngine.hpp"

#include <algorithm>

namespace velmora {

SyncEngine::Admission SyncEngine::admittedTombstones(const std::vector<SyncBlobMetadata>& page) const {
    // Taken once before the loop, so the whole page is judged by the same trust value.
    const SyncRemoteDeletionTrust trust = deletionTrust_.memoizedForOnePass();
    Admission admission;
    for (const auto& row : page) {
        if (!row.isDeleted) continue;
        if (!trust.admits(row)) {
            ++admission.refused;
            continue;
        }
        admission.rows.push_back(row);
        // Repeated ids stay in rows but share one version: admitted rows at versions 3 and 5 leave
        // 5 here, whatever their order.
        auto [held, inserted] = admission.versions.try_emplace(row.id, row.version);
        if (!inserted) held->second = std::max(held->second, row.version);
    }
    if (admission.refused > 0) {
        securityLog_.error("refused {} remote deletion(s): no valid deletion witness", {pub(admission.refused)});
    }
    return admission;
}

Task<void> SyncEngine::reportRemoteState(const IDSet& evicted, const RowsByID& remoteByID,
                                         const IDSet& admittedDeletionIDs) {
    std::map<std::string, std::int64_t> versions;
    std::set<std::string> tombstoned;
    for (const auto& id : evicted) {
        if (auto remote = remoteByID.find(id); remote != remoteByID.end()) versions.emplace(id, remote->second.version);
        if (admittedDeletionIDs.contains(id)) tombstoned.insert(id);
    }
    if (versions.empty() && tombstoned.empty()) co_return;
    auto observeCall = store_->observeRemoteStateOfLocallyEvicted(std::move(versions), std::move(tombstoned));
    co_await std::move(observeCall);
}

std::vector<std::vector<std::string>> SyncEngine::batches(const std::vector<std::string>& ids,
                                                          std::optional<int> size) {
    std::vector<std::vector<std::string>> result;
    if (ids.empty()) return result;
    // The cast comes after the check for 0 or less, so a negative size cannot wrap into a huge
    // count.
    if (!size || *size <= 0 || static_cast<std::size_t>(*size) >= ids.size()) {
        result.push_back(ids);
        return result;
    }
    const auto step = static_cast<std::size_t>(*size);
    // Seven ids with size 3 give the slices 0 to 3, 3 to 6 and 6 to 7.
    for (std::size_t start = 0; start < ids.size(); start += step) {
        const auto end = std::min(start + step, ids.size());
        result.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start),
                            ids.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return result;
}

} // namespace velmora
