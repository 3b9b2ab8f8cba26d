#include "app/history/ClipboardManager.hpp"

#include "app/history/CopyOutcomes.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/ClipDataRemoval.hpp"
#include "app/history/HistoryStoreWriter.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

ClipboardHistoryMetadata ClipboardManager::historyMetadata(const VelmoraItem& item) {
    return ClipboardHistoryMetadata::fromItem(item);
}

// The clip that makes room for `item` in place of the one the item cap would take: the
// oldest loaded clip of `givingWayFirst` that the cap counts, when the list is full.
std::optional<VelmoraItem> ClipboardManager::clipGivingWay(
    const VelmoraItem& item, const ClipboardHistoryPolicy& policy,
    const std::unordered_set<std::string>& givingWayFirst) const {
    const std::int64_t cap = policy.configuration.maxHistoryItems;
    if (givingWayFirst.empty() || cap <= 0 || ClipboardHistoryPolicy::isDurable(item)) return std::nullopt;
    std::int64_t counted = 0;
    const VelmoraItem* oldest = nullptr;
    for (const VelmoraItem& clip : history_.items()) {
        if (ClipboardHistoryPolicy::isDurable(clip)) continue;
        ++counted;
        if (clip.id == item.id || !givingWayFirst.contains(clip.id)) continue;
        if (oldest == nullptr || policy.precedes(*oldest, clip)) oldest = &clip;
    }
    if (oldest == nullptr || counted < cap) return std::nullopt;
    return *oldest;
}

bool ClipboardManager::capTakesAClipOutsideOf(const VelmoraItem& item, const ClipboardHistoryPolicy& policy,
                                              const std::unordered_set<std::string>& givingWayFirst) const {
    const std::int64_t cap = policy.configuration.maxHistoryItems;
    if (cap <= 0 || ClipboardHistoryPolicy::isDurable(item)) return false;
    if (clipGivingWay(item, policy, givingWayFirst)) return false;
    std::int64_t counted = 0;
    for (const VelmoraItem& clip : history_.items()) {
        if (!ClipboardHistoryPolicy::isDurable(clip) && clip.id != item.id) ++counted;
    }
    return counted >= cap;
}

bool ClipboardManager::listingPushesOutAClip(const VelmoraItem& item) const {
    return capTakesAClipOutsideOf(item, historyPolicy(), {});
}

ClipsPushedOut ClipboardManager::takeClipsPushedOutBy(const std::string& itemID) {
    auto found = pushedOutByCapture_.find(itemID);
    if (found == pushedOutByCapture_.end()) return {};
    ClipsPushedOut pushedOut = std::move(found->second);
    pushedOutByCapture_.erase(found);
    return pushedOut;
}

std::unordered_set<std::string> ClipboardManager::keepEvictedInRecentlyDeleted(
    const std::vector<ClipboardHistoryMetadata>& evicted) {
    if (removal_ != nullptr) return removal_->keepEvictedInRecentlyDeleted(evicted, now());
    if (!evicted.empty()) logger_.error("{} evicted clips were not kept in Recently Deleted: no removal", {pub(evicted.size())});
    return {};
}

void ClipboardManager::removeEvictedItemData(const InsertResult& inserted) {
    if (removal_ != nullptr) {
        removal_->removeEvictedItemData(inserted);
    } else if (!inserted.evicted.empty()) {
        logger_.error("The data of {} evicted clips was not removed: no removal", {pub(inserted.evicted.size())});
    }
}

Task<bool> ClipboardManager::removeItemData(std::string id, bool keptInRecentlyDeleted) {
    if (removal_ == nullptr) {
        logger_.error("The data of clip {} was not removed: no removal", {pub(id)});
        co_return false;
    }
    auto removing = removal_->removeItemData(std::move(id), keptInRecentlyDeleted);
    const bool removed = co_await std::move(removing);
    co_return removed;
}

ClipboardManager::InsertResult ClipboardManager::insertIntoHistory(const VelmoraItem& item) {
    return insertIntoHistory(item, std::nullopt);
}

ClipboardManager::InsertResult ClipboardManager::insertIntoHistory(const VelmoraItem& item,
                                                                   const HistoryRowWrite& landed) {
    return insertIntoHistory(item, std::optional<HistoryRowWrite>(landed));
}

ClipboardManager::InsertResult ClipboardManager::insertImportedIntoHistory(const VelmoraItem& item,
                                                                           const HistoryRowWrite& landed) {
    return insertIntoHistory(item, std::optional<HistoryRowWrite>(landed), {}, false);
}

ClipboardManager::InsertResult ClipboardManager::insertIntoHistory(
    const VelmoraItem& item, std::optional<HistoryRowWrite> landed,
    const std::unordered_set<std::string>& givingWayFirst, bool asCopy) {
    InsertResult result;
    const ClipboardHistoryPolicy policy = historyPolicy();
    std::optional<VelmoraItem> gaveWay = clipGivingWay(item, policy, givingWayFirst);
    if (gaveWay) history_.remove({gaveWay->id});
    result.evicted = history_.insert(item, policy);
    if (gaveWay) result.evicted.insert(result.evicted.begin(), std::move(*gaveWay));
    refreshSnippetCount();

    std::vector<ClipboardHistoryMetadata> evictedRows;
    evictedRows.reserve(result.evicted.size());
    for (const VelmoraItem& clip : result.evicted) evictedRows.push_back(historyMetadata(clip));
    result.keptInRecentlyDeleted = keepEvictedInRecentlyDeleted(evictedRows);

    if (landed) {
        std::unordered_set<std::string> evictedIDs;
        for (const VelmoraItem& clip : result.evicted) evictedIDs.insert(clip.id);
        storeWriter_.recordHistoryStoreDelete(evictedIDs, false);
        if (holdsCapturedItem(item.id)) storeWriter_.noteLandedRow(historyMetadata(item), *landed);
    } else {
        storeWriter_.recordHistoryStoreUpsert(item, true, result.evicted);
    }
    if (!result.evicted.empty()) {
        ClipboardHistoryPolicy::recordItemLimitReachedIfNeeded(maxHistoryItems(), !result.keptInRecentlyDeleted.empty(),
                                                               settings_);
    }
    refreshHistoryLimitNotice();

    std::weak_ptr<bool> alive = alive_;
    auto stillWanted = [this, alive, id = item.id] { return alive.lock() && holdsCapturedItem(id); };
    spawn(main_, searchIndex_.indexItem(item, stillWanted));
    if (asCopy) {
        main_.post([this, alive, item] {
            if (alive.lock()) companions_.itemCaptured(item);
        });
    }
    return result;
}

void ClipboardManager::keepAsStoredRows(
    const std::vector<std::pair<ClipboardHistoryMetadata, HistoryRowWrite>>& landedRows,
    const std::unordered_set<std::string>& unloadIDs) {
    if (landedRows.empty() && unloadIDs.empty()) return;
    std::vector<std::string> wanted(unloadIDs.begin(), unloadIDs.end());
    wanted.reserve(unloadIDs.size() + landedRows.size());
    for (const auto& [row, landed] : landedRows) {
        storeWriter_.noteLandedRow(row, landed);
        wanted.emplace_back(row.id.unpacked().view());
    }
    // Those already among the unloaded rows stay as they are.
    std::erase_if(wanted, [this](const std::string& id) { return history_.holdsUnloaded(id); });
    // The header table's own entries, in its order: the unloaded rows share them, as the
    // launch's do. Each is looked up by its id: an import's batches come while the table grows
    // to the whole history, and a walk over it at each batch made the import's cost grow with
    // the square of its size.
    HistoryRowList rows = history_.unloadedRows();
    const std::size_t before = rows.size();
    std::unordered_set<std::string> found;
    for (auto& entry : storeWriter_.headerTable().findInTableOrder(wanted)) {
        found.emplace(entry->row.id.unpacked().view());
        rows.push_back(HistoryRowList::SharedRow(std::move(entry)));
    }
    std::unordered_set<std::string> unloading;
    for (const std::string& id : unloadIDs) {
        if (found.contains(id)) unloading.insert(id);
    }
    if (!unloading.empty()) {
        history_.remove(unloading);
        for (const std::string& id : unloading) {
            companions_.removeHoverCaches(id);
            companions_.deleteClipboardMetadata(id);
            // The search index keeps the words of loaded clips only; the stored rows are searched in the store.
            spawn(main_, searchIndex_.removeFromIndex(id));
        }
    }
    if (rows.size() == before) return;
    // The unloaded rows stay in the policy's order: the new ones go after those before when they
    // are all older, and the list is put in order again otherwise.
    const ClipboardHistoryPolicy policy = historyPolicy();
    bool ordered = true;
    for (std::size_t i = before == 0 ? 1 : before; i < rows.size() && ordered; ++i) {
        ordered = !policy.precedes(rows[i], rows[i - 1]);
    }
    if (!ordered) {
        rows.sort([&policy](const ClipboardHistoryMetadata& a, const ClipboardHistoryMetadata& b) {
            return policy.precedes(a, b);
        });
    }
    history_.setUnloadedRows(std::move(rows));
}

void ClipboardManager::shareStoredRowsWithHeaderTable() {
    const std::size_t rows = history_.unloadedRows().size();
    if (rows == 0) return;
    const auto entries = storeWriter_.headerTable().sharedEntries();
    if (history_.shareUnloadedRowsWith(*entries)) {
        logger_.debug("The {} stored rows share the header table's chunks", {pub(rows)});
    } else {
        logger_.debug("The {} stored rows keep a list of their own: the header table holds them otherwise",
                      {pub(rows)});
    }
}

std::optional<std::string> ClipboardManager::duplicateItemID(const ClipboardData& data,
                                                             const std::optional<std::string>& contentHash) const {
    const std::string hash = contentHash ? *contentHash : ContentClassifier::calculateContentHash(data);
    // A clip whose payload file was found gone pastes nothing: the copy that brings its content
    // again is kept as a clip of its own, not told saved as a promotion of a row that stays empty.
    const auto withContent = [this](std::string id) -> std::optional<std::string> {
        if (!history_.lacksContent(id)) return id;
        logger_.info("A copy matches {}, whose content is no longer in the data folder: it is kept anew", {priv(id)});
        return std::nullopt;
    };
    std::optional<std::string> found;
    for (const VelmoraItem& item : history_.items()) {
        if (item.checksum == hash && (found = withContent(item.id))) break;
    }
    if (!found) {
        if (auto stored = storeWriter_.headerTable().duplicateItemID(hash)) found = withContent(std::move(*stored));
    }
    if (!found) {
        const PackedText packed(hash);
        for (const auto& row : history_.unloadedRows()) {
            if (row.checksum == packed && (found = withContent(row.id))) break;
        }
    }
    logger_.debug("DUPLICATE CHECK: isDuplicate={}", {pub(found.has_value())});
    return found;
}

std::optional<VelmoraItem> ClipboardManager::mostRecentCapture() const {
    const VelmoraItem* best = nullptr;
    for (const VelmoraItem& item : history_.items()) {
        if (item.isPinned) continue;
        if (best == nullptr || item.timestamp > best->timestamp) best = &item;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

bool ClipboardManager::shouldIgnoreClipboardData(const ClipboardData& data) {
    const ClipboardHistoryPolicy policy = historyPolicy();
    const auto newest = mostRecentCapture();
    if (!policy.shouldIgnore(data, newest, now())) return false;

    const auto& configuration = policy.configuration;
    const Date current = now();
    std::optional<CopySkipRule> rule;
    if (configuration.ignoreRapidChanges && newest &&
        configuration.rapidChangeThreshold > current.timeIntervalSince(newest->timestamp)) {
        logger_.error("Capture skipped: rapid change within {}s of the previous capture (ignoreRapidChanges is "
                      "enabled)",
                      {pub(configuration.rapidChangeThreshold)});
        rule = CopySkipRule::rapidCopy;
    } else if (data.text) {
        const auto count = static_cast<std::int64_t>(Text::characterCount(Text::trimmingSpacesAndNewlines(*data.text)));
        if (count < configuration.minTextLength) {
            logger_.error("Capture skipped: short content ({} < {} chars)",
                          {pub(count), pub(configuration.minTextLength)});
            rule = count > 0 ? CopySkipRule::shortSelection : CopySkipRule::whitespaceOnly;
        } else if (count == 0) {
            logger_.error("Capture skipped: whitespace-only content");
            rule = CopySkipRule::whitespaceOnly;
        }
    }
    if (!rule) return false;
    copyOutcomes_.recordCopyOutcome(CopyOutcome::skipped(*rule));
    return true;
}

Task<ClipboardManager::HistoryWriteOutcome> ClipboardManager::finalizeClipboardItemProcessing(
    VelmoraItem item, std::unordered_set<std::string> givingWayFirst, bool floodCopy) {
    const Signposts::ScopedInterval signpost(Signposts::capture(), "capture.finalize");
    if (floodCopy && capTakesAClipOutsideOf(item, historyPolicy(), givingWayFirst)) {
        // The history is full of clips kept before the flood: its copy is held back like the
        // copies the rate limit refuses, and what was written of it goes.
        logger_.notice("A flood's copy was held back: the history is full of clips kept before the flood");
        std::weak_ptr<bool> alive = alive_;
        Task<bool> removing = removeItemData(item.id, false);
        (void)co_await std::move(removing);
        if (alive.lock()) copyOutcomes_.recordCopyOutcome(CopyOutcome::failed(CopyFailure::rateLimited));
        co_return HistoryWriteOutcome::notWritten;
    }
    InsertResult inserted = insertIntoHistory(item, std::nullopt, givingWayFirst);
    if (!inserted.evicted.empty()) {
        ClipsPushedOut& pushedOut = pushedOutByCapture_[item.id];
        for (const VelmoraItem& clip : inserted.evicted) pushedOut.clipIDs.push_back(clip.id);
    }
    if (holdsCapturedItem(item.id)) lastCopiedItemID_ = item.id;
    logger_.debug("Added to history. Total items: {}", {pub(history_.size())});
    // The paste stack's recording takes the clip through the companions (insertIntoHistory).
    if (onRapidMultiCopyBurst_ && rapidMultiCopyTracker_.recordCapture(item.checksum, now())) {
        onRapidMultiCopyBurst_();
    }
    std::weak_ptr<bool> alive = alive_;
    std::unordered_set<std::string> covering;
    covering.insert(item.id);
    const HistoryWriteOutcome outcome = co_await storeWriter_.saveClipboardHistoryDurably(std::move(covering));
    if (!alive.lock()) co_return outcome;
    removeEvictedItemData(inserted);
    postChange(HistoryChangeReason::unstated);
    recordSaveOfCopy(item.id, outcome, false);
    co_return outcome;
}

Task<ClipboardManager::HistoryWriteOutcome> ClipboardManager::promoteRecopiedItem(std::string id) {
    promoteExistingItem(id);
    std::weak_ptr<bool> alive = alive_;
    Task<HistoryWriteOutcome> saving = storeWriter_.saveClipboardHistoryDurably(std::unordered_set<std::string>{id});
    const HistoryWriteOutcome outcome = co_await std::move(saving);
    if (alive.lock()) recordSaveOfCopy(id, outcome, true);
    co_return outcome;
}

void ClipboardManager::recordSaveOfCopy(const std::string& id, HistoryWriteOutcome outcome, bool promoted) {
    const bool saved = outcome == HistoryWriteOutcome::written || outcome == HistoryWriteOutcome::deferredUntilLoaded;
    if (saved) {
        countCopiesToldNotSavedThatLanded();
    } else if (outcome == HistoryWriteOutcome::notWritten) {
        // Its row waits among the store's pending writes, the clip held, for a later save.
        copiesToldNotSaved_.insert(id);
    }
    copyOutcomes_.recordCopyOutcome(saved ? CopyOutcome::saved(promoted)
                                          : CopyOutcome::failed(CopyFailure::historyWriteFailed));
}

void ClipboardManager::countCopiesToldNotSavedThatLanded() {
    for (auto told = copiesToldNotSaved_.begin(); told != copiesToldNotSaved_.end();) {
        if (storeWriter_.writes().isPending(*told)) {
            ++told;
            continue;
        }
        // Its row is no longer pending: written by the save just made, or gone with its clip.
        if (history_.holds(*told)) copyOutcomes_.recordCopyToldNotSavedLanded();
        told = copiesToldNotSaved_.erase(told);
    }
}

void ClipboardManager::sortClipboardItems() {
    const ClipboardHistoryPolicy policy = historyPolicy();
    history_.sort(policy);
    refreshSnippetCount();
}

void ClipboardManager::noteRestore(const VelmoraItem&) {
    if (promoteRestoredItemsSetting()) sortClipboardItems();
}

void ClipboardManager::applyPinState(std::int64_t index, bool isPinned, std::optional<Date> pinnedAt) {
    const auto position = static_cast<std::size_t>(index);
    // A pinned clip no longer counts against the storage limit, and back.
    history_.modify(position, [isPinned](VelmoraItem& item) { item.isPinned = isPinned; });
    refreshSnippetCount();
    history_.modify(position, [&pinnedAt](VelmoraItem& item) { item.pinnedAt = pinnedAt; });
    refreshSnippetCount();
    bumpSyncRevision(index);
    storeWriter_.recordHistoryStoreUpsert(history_.at(static_cast<std::size_t>(index)), false, {});
    storeWriter_.saveClipboardHistoryAsync();
    sortClipboardItems();
}

bool ClipboardManager::togglePin(const VelmoraItem& given) {
    const auto found = history_.indexOf(given.id);
    if (!found) return false;
    const bool pinned = !history_.at(static_cast<std::size_t>(*found)).isPinned;
    applyPinState(*found, pinned, pinned ? std::optional<Date>(now()) : std::nullopt);
    logger_.info("Item {} pinned: {}", {priv(given.id), pub(pinned)});
    if (pinned) companions_.pinCreated();
    postChange(HistoryChangeReason::pinToggle);
    return true;
}

void ClipboardManager::restorePin(const std::string& id, bool isPinned, std::optional<Date> pinnedAt) {
    const auto found = history_.indexOf(id);
    if (!found) return;
    const VelmoraItem& held = history_.at(static_cast<std::size_t>(*found));
    if (held.isPinned == isPinned && held.pinnedAt == pinnedAt) return;
    applyPinState(*found, isPinned, pinnedAt);
    postChange(HistoryChangeReason::pinToggle);
}

void ClipboardManager::promoteExistingItem(const std::string& id) {
    const Date current = now();
    if (const auto loaded = history_.indexOf(id)) {
        const auto index = *loaded;
        const auto position = static_cast<std::size_t>(index);
        history_.modify(position, [current](VelmoraItem& item) { item.lastAccessed = current; });
        refreshSnippetCount();
        history_.modify(position, [](VelmoraItem& item) { item.accessCount += 1; });
        refreshSnippetCount();
        bumpSyncRevision(index);
        logger_.info("Re-copy of an existing item: promoted {} instead of storing a duplicate", {priv(id)});
        storeWriter_.recordHistoryStoreUpsert(history_.at(static_cast<std::size_t>(index)), false, {});
        storeWriter_.saveClipboardHistoryAsync();
        sortClipboardItems();
    } else {
        if (const auto unloaded = history_.unloadedIndexOf(id)) {
            ClipboardHistoryMetadata promoted = history_.unloadedRows()[*unloaded].withPromotedAccess(current);
            history_.replaceUnloadedRow(*unloaded, promoted);
            logger_.info("Re-copy of an existing item: promoted {} instead of storing a duplicate", {priv(id)});
            storeWriter_.enqueueHistoryStoreUpsert(promoted, std::nullopt, {});
            storeWriter_.saveClipboardHistoryAsync();
        } else if (auto stored = storeWriter_.headerTable().row(id)) {
            ClipboardHistoryMetadata promoted = stored->withPromotedAccess(current);
            logger_.info("Re-copy of an existing item: promoted {} instead of storing a duplicate", {priv(id)});
            storeWriter_.enqueueHistoryStoreUpsert(promoted, std::nullopt, {});
            storeWriter_.saveClipboardHistoryAsync();
        } else {
            return;
        }
    }
    lastCopiedItemID_ = id;
    postChange(HistoryChangeReason::promote);
}

} // namespace velmora
