/*
 * Previews, restores and permanently erases clips held in the Recently Deleted bin, where `bin_`
 * holds the rows and `copyBack_` reads the payloads. A restore reads the payloads, inserts the
 * clips into the history, saves them durably and only then has the bin forget them, so a failed
 * save leaves the rows in the bin. Delete-now, the age limit and the storage limit choose rows in
 * different ways but share one erase, eraseRecentlyDeletedRows; a total erasure goes straight to
 * the bin instead. The restore and the erasing coroutines that use members after a suspension hold
 * a weak copy of `lifetime_` and stop once it has expired.
 */
#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryInsertResult.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "app/history/StoredClipReads.hpp"
#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/SecretRedactor.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Counts a negative recorded size as 0, so that one odd row cannot lower an audited total: sizes
// 500 and -1 add up to 500, not 499.
std::int64_t sizeOf(const RecentlyDeletedRow& row) { return std::max<std::int64_t>(row.metadata.size, 0); }

} // namespace

// --- previews ------------------------------------------------------------------------------

Task<std::optional<HistoryRemoval::RecentlyDeletedPreview>> HistoryRemoval::recentlyDeletedPreview(std::string id) {
    const std::optional<RecentlyDeletedRow> found = bin_.row(id);
    if (!found) co_return std::nullopt;
    const auto& types = found->metadata.contentTypes;
    // A clip without text among its content types has no preview here, and its payload is not read
    // at all.
    if (std::find(types.begin(), types.end(), ClipboardContentType::text) == types.end()) co_return std::nullopt;
    auto read = readRecentlyDeletedPreview(std::move(id));
    co_return co_await std::move(read);
}

// Reads the full payload, derives the short preview from it and decides whether a masked form is
// needed too. A payload that cannot be read ends as no preview rather than as an exception for the
// caller.
Task<std::optional<HistoryRemoval::RecentlyDeletedPreview>>
HistoryRemoval::readRecentlyDeletedPreview(std::string id) {
    ClipboardData data;
    try {
        auto read = copyBack_.retrieveClipboardData(id);
        data = co_await std::move(read);
    } catch (...) {
        logger_.error("The payload of {} could not be read for its Recently Deleted preview ({}); none is shown",
                      {pub(id), pub(currentExceptionTypeName())});
        co_return std::nullopt;
    }
    const std::string full = data.text.value_or("");
    const std::string preview = owner_.previewOf(data).text;
    // One hit is enough: the flag stored with the clip, a content finding, a registry finding, or
    // a password shape, which counts only for text copied from a browser. Absent flags count as
    // false. The scans look at the full text and not at the preview, so a secret that lies outside
    // the preview still causes masking.
    const bool holdsSecret = data.hasSensitiveData.value_or(false) || SecretScanner::firstContentFinding(full) ||
                             SecretScanner::registryFinding(full) ||
                             (data.copiedFromBrowser.wrappedValue().value_or(false) &&
                              BrowserCopyHeuristic::isPasswordShaped(full));
    // Length in bytes, not characters, so a character stored in two bytes counts as 2. A clip
    // without text gives no value, while an empty text gives 0.
    const auto textBytes = data.text ? std::optional<std::int64_t>(static_cast<std::int64_t>(data.text->size()))
                                     : std::nullopt;
    // An empty second field is how a caller tells that no secret was found.
    if (!holdsSecret) co_return RecentlyDeletedPreview{preview, std::nullopt, textBytes};
    // The full text goes to the redactor only when the preview is its exact beginning. A preview
    // that differs from the text, for instance by changed whitespace, is redacted on its own.
    std::string masked = full.starts_with(preview) ? SecretRedactor::redactedPreview(preview, full)
                                                   : SecretRedactor::redactedPreview(preview);
    // The clip was flagged, yet redaction may find nothing to replace in the preview, as when only
    // the stored flag spoke. An unchanged "hello world" is then swapped for the fixed mask, so a
    // flagged clip does not return its plain preview as the masked one.
    if (masked == preview) masked = std::string(PreviewMask::text);
    co_return RecentlyDeletedPreview{preview, masked, textBytes};
}

// --- restore ------------------------------------------------------------------------------

Task<std::optional<VelmoraItem>> HistoryRemoval::readKeptClip(ClipboardHistoryMetadata row) {
    // A failed read leaves this coroutine as an exception; restoreFromRecentlyDeleted catches it
    // for each clip and counts the clip as unreadable.
    auto read = copyBack_.retrieveClipboardData(row.id);
    const ClipboardData data = co_await std::move(read);
    // The item starts from the bin's metadata row, and the fields that need the payload are then
    // filled in from the data just read.
    VelmoraItem item = HistoryRowItems::deferredItem(row);
    item.preview = owner_.previewOf(data);
    item.content = data.text.value_or("");
    item.title = data.title;
    item.linkTitle = data.linkTitle;
    item.note = data.note;
    item.contentRuleCategory = data.contentRuleCategory.label();
    if (item.metadata) {
        item.metadata->contentType = std::string(rawValue(data.primaryContentType()));
        item.metadata->hasSensitiveData = data.hasSensitiveData;
    }
    co_return item;
}

// Tells which of the clips to restore would fall beyond the item cap. The loaded and incoming
// clips are sorted together, the first `limit` non-durable ones are kept, and of the rest only
// incoming ones are returned. With a cap of 3 and the order A, X, B, C, Y, where X and Y are
// incoming, A, X and B fit, C and Y do not, and the result is Y alone.
std::set<std::string> HistoryRemoval::trimmedOnRestore(const std::vector<VelmoraItem>& items) const {
    const std::int64_t limit = owner_.maxHistoryItems();
    // A limit below 1 means there is no cap, so nothing is trimmed.
    if (limit < 1 || items.empty()) return {};
    std::vector<VelmoraItem> combined(history_.items().begin(), history_.items().end());
    combined.insert(combined.end(), items.begin(), items.end());
    owner_.historyPolicy().sortInPlace(combined);
    std::set<std::string> beyond;
    std::int64_t kept = 0;
    for (const VelmoraItem& item : combined) {
        // Durable clips use up no place under the cap and are never trimmed.
        if (ClipboardHistoryPolicy::isDurable(item)) continue;
        if (kept < limit) {
            ++kept;
            continue;
        }
        beyond.insert(item.id);
    }
    std::set<std::string> trimmed;
    for (const VelmoraItem& item : items) {
        if (beyond.contains(item.id)) trimmed.insert(item.id);
    }
    return trimmed;
}

Task<HistoryRemoval::RestoreOutcome> HistoryRemoval::restoreFromRecentlyDeleted(std::set<std::string> ids) {
    std::weak_ptr<bool> alive = lifetime_;
    const auto fileURL = recentlyDeletedFileURL();
    const auto storeURL = historyStoreURL();
    // Without a loaded history and a loaded bin there is nothing reliable to compare ids against,
    // and without both file locations the result could not be saved, so the outcome is empty.
    if (!isHistoryLoaded() || bin_.state() != RecentlyDeletedState::loaded || !fileURL || !storeURL) {
        co_return RestoreOutcome{};
    }
    {
        // History file writes that are already queued finish first; the continuation then returns
        // to `main_` before it reads the shared lists.
        auto drain = store_.afterQueuedHistoryFileWrites();
        co_await std::move(drain);
        co_await resumeOn(main_);
    }
    if (!alive.lock()) co_return RestoreOutcome{};

    std::unordered_set<std::string> loaded;
    for (const auto& item : history_.items()) loaded.insert(item.id);
    // The loop suspends at each payload read and the bin may change meanwhile, so it walks a copy
    // of the rows.
    const std::vector<RecentlyDeletedRow> snapshot = bin_.rows.get();
    std::vector<VelmoraItem> toInsert;
    std::vector<std::string> alreadyBack;
    std::int64_t unreadable = 0;
    for (const auto& row : snapshot) {
        if (!ids.contains(row.metadata.id)) continue;
        // This clip is in the history already. It needs no read and no insertion, only a save
        // before its bin row may go.
        if (loaded.contains(row.metadata.id)) {
            alreadyBack.push_back(row.metadata.id);
            continue;
        }
        std::optional<VelmoraItem> item;
        try {
            auto rehydrate = readKeptClip(row.metadata);
            item = co_await std::move(rehydrate);
        } catch (...) {
            // Counted as unreadable in the outcome; the row stays in the bin.
            if (alive.lock()) {
                logger_.error("A Recently Deleted clip could not be read to restore it ({})",
                              {pub(currentExceptionTypeName())});
            }
        }
        // Checked after a successful read and a failed one alike, because either may have
        // suspended.
        if (!alive.lock()) co_return RestoreOutcome{};
        if (item) {
            toInsert.push_back(std::move(*item));
        } else {
            ++unreadable;
        }
    }
    if (const auto& observer = services_.restoreReadObserver) {
        auto observe = observer();
        co_await std::move(observe);
        if (!alive.lock()) co_return RestoreOutcome{};
    }

    // Rows may have left the bin while the payloads were being read. Their ids are dropped here,
    // since inserting them would bring back a clip that was erased in the meantime. Nothing
    // suspends between this point and the durable save.
    const std::set<std::string> stillKept = bin_.rowIDs();
    std::erase_if(toInsert, [&stillKept](const VelmoraItem& item) { return !stillKept.contains(item.id); });
    std::erase_if(alreadyBack, [&stillKept](const std::string& id) { return !stillKept.contains(id); });

    // Worked out after the vanished rows are dropped, so that they take no place under the cap.
    // Trimmed clips are not inserted and do not enter `covered`, which leaves them in the bin.
    const std::set<std::string> trimmed = trimmedOnRestore(toInsert);
    std::erase_if(toInsert, [&trimmed](const VelmoraItem& item) { return trimmed.contains(item.id); });
    const auto trimmedCount = static_cast<std::int64_t>(trimmed.size());
    if (toInsert.empty() && alreadyBack.empty()) co_return RestoreOutcome{0, trimmedCount, unreadable, 0};

    // Gathers what every insertion pushes out of the history. The data of those clips is removed
    // only after the save has ended, whether it succeeded or not.
    HistoryInsertResult evicted;
    for (const VelmoraItem& item : toInsert) {
        HistoryInsertResult result = owner_.insertIntoHistory(item);
        evicted.evicted.insert(evicted.evicted.end(), result.evicted.begin(), result.evicted.end());
        evicted.keptInRecentlyDeleted.insert(result.keptInRecentlyDeleted.begin(), result.keptInRecentlyDeleted.end());
    }
    // Text past the secret scanner's bound is scanned in the background, as after the launch load.
    std::vector<std::string> insertedIDs;
    insertedIDs.reserve(toInsert.size());
    for (const auto& item : toInsert) insertedIDs.push_back(item.id);
    clipReads_.registerSecretsPastTheBound(insertedIDs);
    for (const auto& id : alreadyBack) {
        // Recorded again so that the save below writes this clip too before the bin forgets it.
        if (auto index = history_.indexOf(id)) store_.recordHistoryStoreUpsert(history_.at(static_cast<std::size_t>(*index)), true, {});
    }
    std::unordered_set<std::string> covered;
    for (const auto& item : toInsert) covered.insert(item.id);
    covered.insert(alreadyBack.begin(), alreadyBack.end());
    const auto coveredCount = static_cast<std::int64_t>(covered.size());

    auto save = store_.saveClipboardHistoryDurably(covered);
    const HistoryWriteOutcome outcome = co_await std::move(save);
    if (!alive.lock()) co_return RestoreOutcome{};
    // The bin is not told of the restore, so its rows stay, and the inserted clips stay in the
    // loaded history. A later restore that finds them still loaded takes the `alreadyBack` path.
    // The covered count goes into the last field instead of the first.
    if (outcome != HistoryWriteOutcome::written) {
        removeEvictedItemData(evicted);
        owner_.postChange(HistoryChangeReason::unstated);
        co_return RestoreOutcome{0, trimmedCount, unreadable, coveredCount};
    }
    // Must follow the confirmed write: a row forgotten earlier would leave the clip in neither
    // place if the save failed.
    bin_.forgetRestored(std::set<std::string>(covered.begin(), covered.end()), *storeURL);
    removeEvictedItemData(evicted);
    if (services_.operationAudit != nullptr) {
        services_.operationAudit->systemEvent("recently_deleted_restore", {{"itemCount", std::to_string(coveredCount)}});
    }
    owner_.postChange(HistoryChangeReason::unstated);
    co_return RestoreOutcome{coveredCount, trimmedCount, unreadable, 0};
}

// --- erasing ------------------------------------------------------------------------------

std::vector<RecentlyDeletedRow> HistoryRemoval::stillErasable(const std::vector<RecentlyDeletedRow>& rows) const {
    return bin_.stillErasable(rows);
}

// Passes on only the rows that were really erased, which is what the age and storage sweeps add up
// for the audit. The ids whose data was left behind are dropped here; eraseFromRecentlyDeleted
// reports those.
Task<std::vector<RecentlyDeletedRow>> HistoryRemoval::eraseRecentlyDeleted(std::vector<RecentlyDeletedRow> rows) {
    auto erase = eraseRecentlyDeletedRows(std::move(rows));
    RecentlyDeletedErasure result = co_await std::move(erase);
    co_return std::move(result.erased);
}

Task<HistoryRemoval::RecentlyDeletedErasure>
HistoryRemoval::eraseRecentlyDeletedRows(std::vector<RecentlyDeletedRow> rows) {
    std::weak_ptr<bool> alive = lifetime_;
    auto erase = bin_.erase(std::move(rows));
    RecentlyDeletedErasure result = co_await std::move(erase);
    // Only this step needs the object to be alive. The result lives in the coroutine's frame and
    // is returned either way.
    if (alive.lock() && !result.erased.empty()) owner_.refreshHistoryLimitNotice();
    co_return result;
}

std::vector<RecentlyDeletedRow>
HistoryRemoval::recentlyDeletedRowsToErase(const std::optional<std::set<std::string>>& ids) const {
    return bin_.rowsToErase(ids);
}

Task<HistoryErasureOutcome> HistoryRemoval::eraseFromRecentlyDeleted(std::optional<std::set<std::string>> ids) {
    std::weak_ptr<bool> alive = lifetime_;
    auto erase = eraseRecentlyDeletedRows(recentlyDeletedRowsToErase(ids));
    RecentlyDeletedErasure result = co_await std::move(erase);
    HistoryErasureOutcome outcome;
    // Handed over before the checks below, so the caller learns of leftover data even when nothing
    // was erased or no audit is set.
    outcome.dataLeftFor = std::move(result.dataLeftFor);
    if (!alive.lock() || result.erased.empty() || services_.operationAudit == nullptr) co_return outcome;
    // A given set of ids is audited as delete-now, and no set at all as emptying the bin.
    services_.operationAudit->systemEvent(ids ? "recently_deleted_delete_now" : "recently_deleted_empty",
                                   {{"itemCount", std::to_string(result.erased.size())}});
    co_return outcome;
}

void HistoryRemoval::removeRecentlyDeletedForTotalErasure() { bin_.removeForTotalErasure(); }

// --- expiry and the storage limit --------------------------------------------------------------

Task<void> HistoryRemoval::eraseExpiredRecentlyDeleted(Date now) {
    std::weak_ptr<bool> alive = lifetime_;
    std::vector<RecentlyDeletedRow> expired = bin_.expiredAt(now);
    if (expired.empty()) co_return;
    auto erase = eraseRecentlyDeleted(std::move(expired));
    const auto erased = co_await std::move(erase);
    if (!alive.lock() || erased.empty() || services_.operationAudit == nullptr) co_return;
    std::int64_t bytes = 0;
    // Adds up the rows that were erased, not those chosen, so the audited bytes match the audited
    // count.
    for (const auto& row : erased) bytes += sizeOf(row);
    services_.operationAudit->retentionSweep("recently_deleted_age", static_cast<std::int64_t>(erased.size()), bytes,
                                      "recentlyDeletedDays=30");
}

Task<void> HistoryRemoval::eraseRecentlyDeletedOverStorageLimit(std::int64_t maxBytes) {
    std::weak_ptr<bool> alive = lifetime_;
    // A limit of 0 or less means no storage limit.
    if (maxBytes <= 0 || bin_.state() != RecentlyDeletedState::loaded ||
        bin_.rows.get().empty()) {
        co_return;
    }
    // Sums what the history uses outside the bin: non-durable loaded clips, non-durable unloaded
    // rows and the store's size on disk. With 40, 25 and 5 MB the bin is told that 70 MB are in
    // use, and it chooses its rows from that figure and the limit.
    std::int64_t inUse = 0;
    for (const auto& item : history_.items()) {
        if (!ClipboardHistoryPolicy::isDurable(item)) inUse += item.size;
    }
    for (const auto& row : history_.unloadedRows()) {
        if (!ClipboardHistoryPolicy::isDurable(row)) inUse += row.size;
    }
    inUse += paging_.historyStoreDiskBytes();
    std::vector<RecentlyDeletedRow> chosen = bin_.overStorageLimit(inUse, maxBytes);
    if (chosen.empty()) co_return;
    auto erase = eraseRecentlyDeleted(std::move(chosen));
    const auto erased = co_await std::move(erase);
    if (!alive.lock() || services_.operationAudit == nullptr) co_return;
    std::int64_t bytes = 0;
    for (const auto& row : erased) bytes += sizeOf(row);
    services_.operationAudit->retentionSweep("recently_deleted_size", static_cast<std::int64_t>(erased.size()), bytes,
                                      "maxStorageBytes=" + std::to_string(maxBytes));
}
} // namespace velmora
