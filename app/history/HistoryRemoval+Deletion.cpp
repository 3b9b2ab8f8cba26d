/*
 * Removes clips one at a time, together with what is held about them: list entry, store row, sync
 * records, search words, payload files and metadata. deleteItem changes the lists and asks for the
 * save first and awaits removeItemData last, so a clip leaves the history before its files are
 * erased. Deletion, eviction and rows without a clip share removeItemData, whose flag decides
 * whether the payload files are erased or left to Recently Deleted. The removal coroutines hold a
 * weak reference to lifetime_ and test it after an await, because the owner may be gone by then.
 */
#include "app/history/HistoryRemoval.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "app/history/HistoryCollaborators.hpp"
#include "app/history/HistoryInsertResult.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

// A task that fails as `fail` does; the function lives in the task's frame.
Task<void> failingHook(std::function<void()> fail) {
    fail();
    // Not reached when fail throws, but its presence makes this a coroutine, so the exception is
    // raised inside the task's body and not in a plain call.
    co_return;
}

} // namespace

HistoryRemoval::Services HistoryRemoval::completed(Services services) {
    // Each stand-in says once, per history, that the hook was never given.
    auto unavailable = [](std::string what) {
        // The flag sits behind a shared pointer because copying a std::function copies its
        // captures; with a plain bool each copy would log once for itself. The throw happens on
        // every call, so a missing hook counts as a failed step and not as work done.
        return [what = std::move(what), told = std::make_shared<bool>(false)] {
            if (!*told) {
                *told = true;
                Logger("ClipboardManager").error("{} is not available: nothing was removed", {pub(what)});
            }
            throw std::runtime_error(what + " is not available");
        };
    };
    if (!services.clearSearchIndex) {
        services.clearSearchIndex = [fail = unavailable("Clearing the search index")] { return failingHook(fail); };
    }
    if (!services.removeCategoryData) services.removeCategoryData = unavailable("Removing the category data");
    if (!services.clearOriginDeviceNames) {
        services.clearOriginDeviceNames = unavailable("Clearing the names of other computers");
    }
    return services;
}

// Turns an exception into a logged false, so that the caller can carry on with its remaining steps
// and still report the failure.
bool HistoryRemoval::runErasureHook(const std::function<void()>& hook, const char* failure) {
    try {
        hook();
        return true;
    } catch (const std::exception& error) {
        logger_.error("{}: {}", {pub(std::string(failure)), priv(error.what())});
        return false;
    }
}

Published<std::vector<RecentlyDeletedRow>>& HistoryRemoval::recentlyDeletedRows() { return bin_.rows; }

// Asked once for a whole batch. A caller that has its yes then uses deleteAdmittedClip for the
// clips, which skips this question; deleteClip asks for its single clip.
bool HistoryRemoval::admitDeletionBatch() {
    const RateLimitResult answer = copyOutcomes_.rateLimiter().allow(ClipboardOperation::delete_);
    if (answer.allowed) return true;
    logger_.error("Delete operation blocked: {}, retry after {}s",
                  {pub(RateLimitResult::description(answer.reason)), pub(answer.retryAfter)});
    // The clips stay; say so rather than leave the user guessing.
    notificationCenter_.post(CopyOutcomes::clipboardOperationRefused,
                             {{"operation", "delete"}, {"retryAfter", answer.retryAfter}});
    return false;
}

Task<HistoryClipDeletion::Result> HistoryRemoval::deleteClip(VelmoraItem item) {
    return deleteItem(std::move(item), false);
}

Task<HistoryClipDeletion::Result> HistoryRemoval::deleteAdmittedClip(VelmoraItem item) {
    return deleteItem(std::move(item), true);
}

Task<HistoryClipDeletion::Result> HistoryRemoval::deleteItem(VelmoraItem item, bool admitted) {
    std::weak_ptr<bool> alive = lifetime_;
    // One clip on its own is a batch of one.
    if (!admitted && !admitDeletionBatch()) co_return Result::refusedByRateLimit;
    const std::string id = item.id;
    auto unloaded = std::find_if(history_.unloadedRows().begin(), history_.unloadedRows().end(),
                                 [&id](const ClipboardHistoryMetadata& row) { return row.id == id; });
    // Copied before the removals below, which would leave the iterator dangling. A stored row is
    // preferred to one rebuilt from the item.
    const ClipboardHistoryMetadata kept =
        unloaded != history_.unloadedRows().end() ? *unloaded : ClipboardHistoryMetadata::fromItem(item);

    history_.remove({id});
    owner_.refreshSnippetCount();
    history_.removeUnloaded({id});

    // Must come before removeItemData: the ids returned here are the clips whose payload the bin
    // has taken over, and only for those are the files spared.
    const auto keptIDs = keepInRecentlyDeleted({kept}, RecentlyDeletedRow::Reason::deleted, now());
    store_.recordHistoryStoreDelete({id}, false);
    store_.saveClipboardHistoryAsync();
    // A clip without a sync revision counts as version 1. The tombstone is written only when
    // deletions propagate, but the user's deletion is recorded in both cases.
    const std::int64_t version = item.syncRevision.value_or(1);
    if (syncLedgers_.deletionPropagates()) syncLedgers_.recordTombstone(id);
    syncLedgers_.recordUserDeletion(id, version);
    syncLedgers_.removeSyncIssue(id);
    owner_.postChange(HistoryChangeReason::userDelete);

    Task<bool> removing = removeItemData(id, keptIDs.contains(id));
    (void)co_await std::move(removing);
    if (!alive.lock()) co_return Result::deleted;
    owner_.refreshHistoryLimitNotice();
    logger_.info("Deleted clipboard item: {}", {priv(id)});
    co_return Result::deleted;
}

void HistoryRemoval::removeEvictedItemData(const HistoryInsertResult& result) {
    for (const VelmoraItem& clip : result.evicted) {
        // A clip kept in Recently Deleted hands its payload over to the bin: it
        // must not be erased here, whoever inserted (capture, snippet, restore).
        spawn(main_, removeItemData(clip.id, result.keptInRecentlyDeleted.contains(clip.id)));
    }
}

// Returns true only when the search index gave up the clip and, unless the bin keeps it, both
// files were erased. False can also mean that the owner went away midway.
Task<bool> HistoryRemoval::removeItemData(std::string id, bool keptInRecentlyDeleted) {
    std::weak_ptr<bool> alive = lifetime_;
    if (!alive.lock()) co_return false;
    companions_.cancelRecognitions(id);
    companions_.removeFromPasteStack(id);
    companions_.removeHoverCaches(id);
    // The search index keeps words of the clip: a failure there is reported
    // like a file that stays, and the files are still erased.
    bool indexForgotten = true;
    try {
        Task<void> removing = searchIndex_.removeFromIndex(id);
        co_await std::move(removing);
        if (!alive.lock()) co_return false;
        Task<void> invalidating = searchIndex_.invalidateCachedResults(id);
        co_await std::move(invalidating);
    } catch (const std::exception& error) {
        indexForgotten = false;
        if (alive.lock()) logger_.error("Failed to remove item from the search index: {}", {priv(error.what())});
    }
    if (!alive.lock()) co_return false;
    // For a kept clip the files now belong to the bin, so only the metadata goes and the erasing
    // loop is never reached.
    if (keptInRecentlyDeleted) {
        companions_.deleteClipboardMetadata(id);
        logger_.debug("Removed data for item: {}", {priv(id)});
        co_return indexForgotten;
    }
    // A clip can have two stored files: id "a1" gives "a1" for the payload and "a1#thumb" for the
    // thumbnail. Each is dropped from the caches before its file is erased.
    const std::vector<std::string> identifiers = {id, id + "#thumb"};
    for (const std::string& identifier : identifiers) {
        payloadStore_.evictFromCaches(identifier);
        std::optional<std::string> failure;
        try {
            Task<void> erasing = payloadStore_.eraseStoredFile(identifier);
            co_await std::move(erasing);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!alive.lock()) co_return false;
        // The first file that fails ends the removal, with the metadata left in place and false
        // returned.
        if (failure) {
            logger_.error("Failed to remove item data: {}", {priv(*failure)});
            co_return false;
        }
    }
    companions_.deleteClipboardMetadata(id);
    logger_.debug("Removed data for item: {}", {priv(id)});
    co_return indexForgotten;
}

// Clears a row that no loaded clip stands for. A loaded clip gives false and is left alone; an id
// with no row in memory gives true, as there is nothing to remove.
Task<bool> HistoryRemoval::removeRowsHeldWithoutClip(std::string id) {
    if (history_.holdsLoaded(id)) co_return false;
    if (!store_.holdsHistoryRowInMemory(id)) co_return true;
    std::weak_ptr<bool> alive = lifetime_;
    history_.removeUnloaded({id});
    store_.recordHistoryStoreDelete({id}, false);
    Task<HistoryWriteOutcome> saving = store_.saveClipboardHistoryViaStoreDurably(std::unordered_set<std::string>{id});
    const HistoryWriteOutcome saved = co_await std::move(saving);
    if (!alive.lock()) co_return false;
    Task<bool> removing = removeItemData(id, false);
    const bool dataGone = co_await std::move(removing);
    if (!alive.lock()) co_return false;
    // All three must hold: the deletion reached the store, the data is gone, and no row for the id
    // turned up again in memory during the awaits.
    co_return saved == HistoryWriteOutcome::written && dataGone && !store_.holdsHistoryRowInMemory(id);
}

} // namespace velmora
