#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "core/sync/SyncBlob.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

std::int64_t arrivalWholeSecond(Date date) {
    return static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970()));
}

// The listed item is the one remembered: same revision, same whole second.
bool arrivalIsUnchanged(const SyncEvictedCaptureTimes::Entry& entry, const SyncBlobMetadata& item) {
    return entry.version == HistorySyncIngest::clampedSyncRevision(item.version) &&
           arrivalWholeSecond(entry.capturedAt) == arrivalWholeSecond(item.modifiedAt);
}

} // namespace

const VelmoraItem* HistorySyncIngest::syncArrivalFloor(const ClipboardHistoryPolicy& policy) const {
    const std::int64_t limit = policy.configuration.maxHistoryItems;
    if (limit < 1) return nullptr;
    // The policy's order among unpinned clips: later date first, then id. Only
    // the clip at the limit is wanted, so nothing is copied or fully sorted.
    std::vector<std::pair<Date, const VelmoraItem*>> candidates;
    candidates.reserve(history_.size());
    for (const VelmoraItem& clip : history_.items()) {
        if (!ClipboardHistoryPolicy::isDurable(clip)) candidates.emplace_back(policy.effectiveDate(clip), &clip);
    }
    if (static_cast<std::int64_t>(candidates.size()) < limit) return nullptr;
    const auto floor = candidates.begin() + (limit - 1);
    std::nth_element(candidates.begin(), floor, candidates.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second->id < b.second->id;
    });
    return floor->second;
}

bool HistorySyncIngest::declinesOnArrival(const std::string& id, const EncryptedData& encrypted, Date modifiedAt,
                                         std::int64_t version, const std::optional<SyncItemMutableState>& mutableState,
                                         const std::vector<ClipboardHistoryMetadata>& displacedUnloadedRows) {
    // An arrival taking the place of a held row, and pinned, favourite or
    // authored clips, are always taken in.
    if (!displacedUnloadedRows.empty()) return false;
    if (mutableState &&
        (mutableState->isPinned || mutableState->isFavorite || mutableState->kind == ClipboardItemKind::authored)) {
        return false;
    }
    const Date arrivalDate = mutableState && mutableState->capturedAt ? *mutableState->capturedAt : modifiedAt;
    const ClipboardHistoryPolicy policy = reads_.historyPolicy();
    const VelmoraItem* floor = syncArrivalFloor(policy);
    if (floor == nullptr || !policy.arrivalIsTrimmed(id, arrivalDate, *floor)) return false;

    OpenedSyncedPayload opened;
    try {
        opened = openSyncedPayload(encrypted);
    } catch (...) {
        // Not declined: the ingest meets the same failure and reports it.
        logger_.debug("Synced item {} did not open to weigh it against Maximum items ({})",
                      {pub(id), pub(currentExceptionTypeName())});
        return false;
    }
    if (opened.data.hasSensitiveData == true && opened.data.text && !opened.data.text->empty()) {
        HeuristicSecretRegistry::shared().registerText(*opened.data.text);
    }
    declinedOnArrivalThisLaunch_[id] = SyncEvictedCaptureTimes::Entry{modifiedAt, version, arrivalDate};
    logger_.debug("Declined synced item {}: older than every clip kept at Maximum items", {pub(id)});
    return true;
}

std::set<std::string> HistorySyncIngest::declinedArrivals(const std::vector<SyncBlobMetadata>& among) const {
    std::set<std::string> declined;
    if (among.empty()) return declined;
    // Refused as unverified: left unopened while unchanged, whatever the history holds.
    for (const SyncBlobMetadata& item : among) {
        const auto refused = refusedUnverifiedThisLaunch_.find(item.id);
        if (refused != refusedUnverifiedThisLaunch_.end() && arrivalIsUnchanged(refused->second, item)) {
            declined.insert(item.id);
        }
    }
    // Folded into a held clip of the same content: left unopened while unchanged.
    for (const SyncBlobMetadata& item : among) {
        const auto folded = foldedThisLaunch_.find(item.id);
        if (folded != foldedThisLaunch_.end() && arrivalIsUnchanged(folded->second, item)) declined.insert(item.id);
    }
    if (declinedOnArrivalThisLaunch_.empty()) return declined;
    const ClipboardHistoryPolicy policy = reads_.historyPolicy();
    const VelmoraItem* floorClip = syncArrivalFloor(policy);
    if (floorClip == nullptr) return declined;
    const std::optional<VelmoraItem> floor = *floorClip;
    // Declined as too old: left unopened while unchanged, not held again and still past the floor.
    for (const SyncBlobMetadata& item : among) {
        const auto entry = declinedOnArrivalThisLaunch_.find(item.id);
        if (entry == declinedOnArrivalThisLaunch_.end() || !arrivalIsUnchanged(entry->second, item)) continue;
        if (history_.holdsLoaded(item.id) || history_.holdsUnloaded(item.id)) continue;
        const Date arrivalDate = entry->second.originalCapturedAt.value_or(entry->second.capturedAt);
        if (policy.arrivalIsTrimmed(item.id, arrivalDate, floor)) declined.insert(item.id);
    }
    return declined;
}

} // namespace velmora
