/*
 * Carries out the total erasure of the user's data and reports which steps left something behind.
 * performUserDataDeletion first collects ids and versions and records the deletions, then empties
 * the in-memory lists, and only then erases index, payloads, files and store one after another. A
 * failed step is added to the outcome and does not stop the next one. Success is mostly judged by
 * looking for what remains, not by the removal calls' own word. The order matters: once the lists
 * are empty, the collected snapshot is the only source of the ids that later steps need.
 */
#include "app/history/HistoryRemoval.hpp"

#include "app/history/ClipHistory.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ErasureInFlight.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

// Matches the two fixed names and set-aside copies such as "category-store.unreadable-1.json". A
// name like "category-store.json.bak" does not match and stays.
bool isCategoryFile(const std::string& name) {
    return name == "category-store.json" || name == "origin-device-names.json" ||
           (name.starts_with("category-store.unreadable-") && name.ends_with(".json"));
}

} // namespace

std::string_view HistoryRemoval::label(TotalErasureOrigin origin) {
    return origin == TotalErasureOrigin::gdprDelete ? "gdpr_delete" : "clear_all_stored_data";
}

// Maps each clip id to the highest version known for it. If memory holds a clip at revision 3 and
// the stored versions say 5, the result is 5; a clip without a revision counts as 1.
std::map<std::string, std::int64_t> HistoryRemoval::totalErasureItemVersions(const std::vector<VelmoraItem>& inMemory) {
    std::map<std::string, std::int64_t> versions;
    auto add = [&versions](const std::string& id, std::int64_t version) {
        auto [position, inserted] = versions.emplace(id, version);
        if (!inserted) position->second = std::max(position->second, version);
    };
    for (const auto& item : inMemory) add(item.id, item.syncRevision.value_or(1));
    // Before the history is loaded the lists in memory may lack stored clips, so the versions
    // known to the load state are added. Without them those clips would be erased with no deletion
    // recorded.
    if (!isHistoryLoaded() && loadState_ != nullptr) {
        for (const auto& [id, version] : loadState_->storedClipVersions()) add(id, version);
    }
    return versions;
}

Task<bool> HistoryRemoval::removeHistoryIndexForTotalErasure() {
    std::weak_ptr<bool> alive = lifetime_;
    if (!historyIndexURL_) co_return true;
    {
        // A write queued earlier could put the file back after its removal, so the queue is
        // drained first.
        auto flush = store_.afterQueuedHistoryFileWrites();
        co_await std::move(flush);
    }
    if (!alive.lock()) co_return false;
    const std::filesystem::path url = *historyIndexURL_;
    std::error_code error;
    if (std::filesystem::exists(url, error)) {
        std::filesystem::remove(url, error);
        if (error) logger_.error("Failed to remove history metadata file: {}", {priv(error.message())});
    }
    // The file is looked for again instead of relying on the removal's error code; one that never
    // existed counts as gone too. The record of an owed erasure is dropped only then, so it stays
    // while the file does.
    const bool gone = !Files::mayExist(url);
    if (gone) removeOwedHistoryErasureRecord();
    if (!isHistoryLoaded()) {
        if (history_.empty() && history_.unloadedRows().empty() && loadState_ != nullptr) {
            loadState_->clearDeferredHistoryWrite();
        }
        // With the unread index gone there is nothing left to load, so the pending erasure is
        // settled and the history may count as loaded.
        if (store_.historyIndexLeftUnread() && gone) {
            pendingHistoryErasure_.reset();
            // The load state (the launch load, unless another is given) owns the loaded flag.
            if (loadState_ != nullptr) loadState_->markHistoryLoaded();
        }
    }
    co_return gone;
}

bool HistoryRemoval::removeCategoryStoreForTotalErasure() {
    bool removedAll = runErasureHook(services_.removeCategoryData, "Category data not removed");
    // The hook stands to the left of && so that it runs even when the first one failed; the other
    // way round, a false removedAll would skip it.
    removedAll = runErasureHook(services_.clearOriginDeviceNames, "Origin-device names not cleared") && removedAll;
    if (!historyIndexURL_) return removedAll;
    std::error_code error;
    std::filesystem::directory_iterator entries(historyIndexURL_->parent_path(), error);
    if (error) {
        // Nothing can be said about files that cannot even be listed.
        logger_.error("Could not list the history folder to remove the category files: {}", {priv(error.message())});
        return false;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isCategoryFile(name)) continue;
        std::error_code removal;
        // The error-code form does not throw, so one stubborn file does not keep the loop from
        // trying the others. A file that has already vanished sets no error and counts as removed.
        std::filesystem::remove(entry.path(), removal);
        if (removal) removedAll = false;
    }
    return removedAll;
}

Task<HistoryErasureOutcome> HistoryRemoval::performUserDataDeletion(TotalErasureOrigin origin) {
    std::weak_ptr<bool> alive = lifetime_;
    const std::string originLabel(label(origin));
    logger_.info("Deleting all user data ({})", {pub(originLabel)});
    ++erasures_.generation;
    // The erasure is under way until this frame ends, however it ends.
    const ErasureInFlight inFlight(erasures_, lifetime_);
    const std::string userName = services_.userName ? services_.userName() : ProcessInfo::userName();

    // Noted before anything is removed, so the erasure stays on record as owed while the history
    // is not loaded. removeHistoryIndexForTotalErasure clears the record once the file is gone.
    if (!isHistoryLoaded()) {
        pendingHistoryErasure_ = PendingHistoryErasure{false, true};
        persistOwedErasureWhileIndexAwaitsKey();
    }
    // A copy, because the lists are emptied further down while the ids are still needed for the
    // metadata. Unloaded rows are turned into items so that both kinds go through the same steps.
    std::vector<VelmoraItem> erased(history_.items().begin(), history_.items().end());
    for (const auto& row : history_.unloadedRows()) erased.push_back(HistoryRowItems::deferredItem(row));
    const auto versions = totalErasureItemVersions(erased);
    recordUserDeletions(versions);
    // On record before the payload files and the store go: a payload file the erasure leaves
    // behind never comes back as a clip.
    std::unordered_set<std::string> erasedIDs = idsOf(versions);
    for (const auto& item : erased) erasedIDs.insert(item.id);
    store_.nameErasedClips(erasedIDs);

    if (const auto& cancel = services_.cancelAllRecognitions) cancel();
    if (services_.pasteStack != nullptr) services_.pasteStack->removeAll();

    history_.keepLoaded({});
    owner_.refreshSnippetCount();
    history_.setUnloadedRows({});
    store_.headerTable().clear();
    owner_.refreshSnippetCount();
    // Asked for after the lists and the header table have been emptied, so that the save finds
    // none of the erased clips.
    store_.saveClipboardHistoryAsync();

    // Every step runs whatever the one before it did; the steps that did not
    // finish their work are named in the outcome and in the audit entry
    // instead of a success.
    HistoryErasureOutcome outcome;
    try {
        auto clear = services_.clearSearchIndex();
        co_await std::move(clear);
    } catch (const std::exception& error) {
        if (alive.lock()) logger_.error("Search index not cleared: {}", {priv(error.what())});
        outcome.noteFailedStep("searchIndex");
    }
    // The owner may be gone after an await, and members must not be touched then. The outcome
    // returned here names only the steps that had failed so far.
    if (!alive.lock()) co_return outcome;
    {
        auto clear = payloadStore_.clearAllData();
        co_await std::move(clear);
    }
    if (!alive.lock()) co_return outcome;
    // The payload store logs its own failures; what is still listed (or a
    // folder that cannot be listed) is what the erasure left behind.
    if (auto left = payloadStore_.storedFileIdentifiersIfListed(); !left) {
        outcome.noteFailedStep("payloads");
    } else if (!left->empty()) {
        outcome.noteFailedStep("payloads");
        for (const auto& identifier : *left) {
            // "#thumb" is 6 characters long, so "a1#thumb" becomes "a1". If both the payload and
            // the thumbnail of a clip remain, the search below keeps its id from being listed
            // twice.
            const std::string id =
                identifier.ends_with("#thumb") ? identifier.substr(0, identifier.size() - 6) : identifier;
            if (std::find(outcome.dataLeftFor.begin(), outcome.dataLeftFor.end(), id) == outcome.dataLeftFor.end()) {
                outcome.dataLeftFor.push_back(id);
            }
        }
    }
    // versions also covers stored clips that were never loaded, so their metadata goes as well.
    for (const auto& [id, version] : versions) companions_.deleteClipboardMetadata(id);
    for (const auto& item : erased) {
        if (!versions.contains(item.id)) companions_.deleteClipboardMetadata(item.id);
    }

    {
        auto index = removeHistoryIndexForTotalErasure();
        const bool indexGone = co_await std::move(index);
        if (!alive.lock()) co_return outcome;
        if (!indexGone) outcome.noteFailedStep("historyIndex");
    }
    removeRecentlyDeletedForTotalErasure();
    {
        // The Recently Deleted file is checked only after the queued writes are done, since one
        // still waiting could change the answer. The frame then returns to the main executor
        // before it uses members again.
        auto drain = store_.afterQueuedHistoryFileWrites();
        co_await std::move(drain);
        co_await resumeOn(main_);
    }
    if (!alive.lock()) co_return outcome;
    if (auto url = recentlyDeletedFileURL(); url && Files::mayExist(*url)) outcome.noteFailedStep("recentlyDeleted");
    if (!removeCategoryStoreForTotalErasure()) outcome.noteFailedStep("categories");
    {
        auto store = store_.removeHistoryStoreForTotalErasure();
        co_await std::move(store);
    }
    if (!alive.lock()) co_return outcome;
    // The store's removal gives no result that is used here, so the step is judged by whether its
    // file may still exist.
    if (auto url = historyStoreURL(); url && Files::mayExist(*url)) outcome.noteFailedStep("historyStore");
    loadState_->removeQuarantinedHistoryIndexes();
    loadState_->unopenedRowsErased();

    owner_.postChange(HistoryChangeReason::userDelete);
    // Counts distinct ids, so a clip known both in memory and from the stored versions counts
    // once.
    const std::string count = std::to_string(versions.size());
    HistoryOperationAudit::Details details{{"action", originLabel},
                                           {"userId", userName},
                                           {"deletedItemCount", count},
                                           {"result", outcome.succeeded() ? "success" : "failure"}};
    // The audit entry gets this extra field only when a step failed, which lets a reader see what
    // remained and not just that the result was a failure.
    if (!outcome.failedSteps.empty()) {
        details["failedSteps"] = outcome.failedStepsText();
        logger_.error("Total erasure ({}) left data behind: {}", {pub(originLabel), pub(outcome.failedStepsText())});
    }
    if (services_.operationAudit != nullptr) services_.operationAudit->complianceEvent(userName, details);
    logger_.info("Total erasure completed ({}). Removed {} items", {pub(originLabel), pub(versions.size())});
    co_return outcome;
}
} // namespace velmora
