#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryStoreWriter.hpp"

#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/model/classification/ContentClassifier.hpp"

#include <unordered_set>
#include <utility>

namespace velmora {

namespace {

bool foldedCategoryIsBlank(const VelmoraItem& clip) {
    return !clip.metadata || !clip.metadata->category || clip.metadata->category->empty();
}

std::optional<std::string> foldedArrivalCategory(const std::optional<SyncItemMutableState>& mutableState) {
    if (!mutableState || !mutableState->category) return std::nullopt;
    return CategoryDiscoveryEngine::validatedSyncedCategory(*mutableState->category);
}

} // namespace

// The same text copied on two computers arrives on each under the other's id.
// Every computer keeps the clip of the two with the smaller id, so that all of
// them end with the same one, and no deletion goes out: the other computers fold
// the same pair the same way when it reaches them. The clip that gives way is
// remembered, so that sync does not bring it in again.
bool HistorySyncIngest::foldIntoHeldCopy(NewArrival& arrival) {
    if (arrival.contentHash.empty()) arrival.contentHash = ContentClassifier::calculateContentHash(arrival.opened.data);
    arrival.supersedes.reset();
    if (arrival.mutableState && arrival.mutableState->kind == ClipboardItemKind::authored) return false;
    const std::optional<std::int64_t> held = heldCopyOf(arrival);
    if (!held) return false;
    const auto position = static_cast<std::size_t>(*held);
    const std::string heldID = history_.at(position).id;
    if (arrival.id < heldID) {
        // The arrival stays; the held clip gives way once the arrival is listed.
        arrival.supersedes = heldID;
        return false;
    }

    // The held clip stays and takes what was set on the other computer. State
    // that was not opened bound to its id changes no loaded clip.
    const std::optional<SyncItemMutableState>& state = arrival.mutableState;
    const bool trusted = state && state->openedBoundToItsID;
    bool changed = false;
    if (trusted) {
        const bool pinned = state->isPinned || state->isFavorite;
        const std::optional<Date> pinnedAt = state->effectivePinnedAt(reads_.now(), std::nullopt);
        const Date used = state->capturedAt.value_or(arrival.modifiedAt);
        history_.modify(position, [&](VelmoraItem& clip) { changed = takeFoldedState(clip, pinned, pinnedAt, used); });
        clips_.refreshSnippetCount();
        const std::optional<std::string> category = foldedArrivalCategory(state);
        if (category && foldedCategoryIsBlank(history_.at(position))) {
            writeArrivedCategory(*category, heldID);
            changed = true;
        }
    }
    // What changed goes back to the other computers under the kept clip's id.
    if (changed) {
        if (const auto at = history_.indexOf(heldID)) clips_.bumpSyncRevision(*at);
    }
    if (const auto at = history_.indexOf(heldID)) {
        const VelmoraItem kept = history_.at(static_cast<std::size_t>(*at));
        storeWriter_.recordHistoryStoreUpsert(kept, false, {});
    }
    clips_.sortClipboardItems();
    clips_.saveClipboardHistory();
    passChangedHistory = passChangedHistory || changed;
    rememberFolded(arrival.id, arrival.modifiedAt, arrival.revision);
    logger_.info("Folded synced item {} into {}: the same content is held", {pub(arrival.id), pub(heldID)});
    return true;
}

std::optional<std::int64_t> HistorySyncIngest::heldCopyOf(const NewArrival& arrival) const {
    const auto& items = history_.items();
    for (std::size_t position = 0; position < items.size(); ++position) {
        const VelmoraItem& clip = items[position];
        if (clip.id == arrival.id || clip.isAuthored() || clip.checksum != arrival.contentHash) continue;
        return static_cast<std::int64_t>(position);
    }
    return std::nullopt;
}

bool HistorySyncIngest::takeFoldedState(VelmoraItem& into, bool fromPinned, std::optional<Date> fromPinnedAt,
                                        Date fromUsed) {
    bool changed = false;
    if (fromPinned) {
        if (!into.isPinned) {
            into.isPinned = true;
            into.pinnedAt = fromPinnedAt;
            changed = true;
        } else if (fromPinnedAt && (!into.pinnedAt || *fromPinnedAt < *into.pinnedAt)) {
            into.pinnedAt = fromPinnedAt;
        }
    }
    // A copy on the other computer counts as a use, as a copy here does.
    if (fromUsed > into.lastAccessed.value_or(into.timestamp)) into.lastAccessed = fromUsed;
    return changed;
}

bool HistorySyncIngest::takeSupersededState(NewArrival& arrival, VelmoraItem& item) const {
    if (!arrival.supersedes) return false;
    const auto at = history_.indexOf(*arrival.supersedes);
    if (!at) return false;
    const VelmoraItem& held = history_.at(static_cast<std::size_t>(*at));
    bool changed = takeFoldedState(item, held.isPinned, held.pinnedAt, held.lastAccessed.value_or(held.timestamp));
    if (!foldedCategoryIsBlank(held) && !foldedArrivalCategory(arrival.mutableState)) {
        if (!arrival.mutableState) arrival.mutableState = SyncItemMutableState{};
        arrival.mutableState->category = held.metadata->category;
        if (item.metadata) item.metadata->category = held.metadata->category;
        changed = true;
    }
    return changed;
}

Task<void> HistorySyncIngest::finishSupersedingArrival(std::string survivorID, std::string heldID, bool carriedOver) {
    if (carriedOver) {
        if (const auto at = history_.indexOf(survivorID)) {
            clips_.bumpSyncRevision(*at);
            const VelmoraItem survivor = history_.at(static_cast<std::size_t>(*at));
            storeWriter_.recordHistoryStoreUpsert(survivor, false, {});
        }
    }
    auto retiring = retireSupersededCopy(std::move(heldID), std::move(survivorID));
    co_await std::move(retiring);
}

Task<void> HistorySyncIngest::retireSupersededCopy(std::string heldID, std::string survivorID) {
    const auto found = history_.indexOf(heldID);
    if (!found) co_return;
    const VelmoraItem held = history_.at(static_cast<std::size_t>(*found));
    const std::unordered_set<std::string> ids{heldID};
    history_.remove(ids);
    clips_.refreshSnippetCount();
    storeWriter_.recordHistoryStoreDelete(ids, false);
    clips_.saveClipboardHistory();
    rememberFolded(heldID, held.contentModifiedAt.value_or(held.timestamp), held.syncRevision.value_or(1));
    passChangedHistory = true;
    logger_.info("Folded held item {} into synced item {}: the same content arrived", {pub(heldID), pub(survivorID)});
    // Its content lives on in the survivor: nothing goes to Recently Deleted.
    auto removal = removal_.removeItemData(heldID, false);
    (void)co_await std::move(removal);
}

void HistorySyncIngest::rememberFolded(const std::string& id, Date modifiedAt, std::int64_t revision) {
    foldedThisLaunch_[id] = SyncEvictedCaptureTimes::Entry{modifiedAt, clampedSyncRevision(revision), std::nullopt};
    if (services_.recordFolded) services_.recordFolded({id});
}

} // namespace velmora
