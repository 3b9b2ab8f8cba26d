/*
 * Chains asynchronous writes through links and keeps two separate records of what is outstanding.
 * The unsaved and undeleted id sets belong to the main executor and take no lock, while every
 * access to the sync snapshot here holds its mutex. Starting a write touches neither record, so
 * callers mark rows pending and landed themselves.
 */
#include "app/history/HistoryStoreWrites.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {

void HistoryStoreWrites::start(Body body) {
    // The tail is swapped before the spawn, so a second start waits on this link even if this
    // write has not begun.
    auto previous = tail_;
    auto link = std::make_shared<HistoryWriteLink>();
    tail_ = link;
    // Everything is passed as a parameter because the coroutine's frame keeps its parameters alive
    // across suspensions; `body` and its captures thus last until the write ends.
    auto run = [](Body body, std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryWriteLink> link,
                  std::shared_ptr<std::uint64_t> ended, Logger logger) -> Task<void> {
        // Each write records its own failures; one that still escapes is
        // logged here, and the chain goes on to the next write.
        try {
            Task<void> writing = body(std::move(previous));
            co_await std::move(writing);
        } catch (...) {
            logger.error("A write to history.sqlite ended with an error ({})", {pub(currentExceptionTypeName())});
        }
        // Counted before the link finishes, so whoever resumes on the link already sees this write
        // in the count.
        ++*ended;
        link->finish();
    };
    spawn(main_, run(std::move(body), std::move(previous), link, writesEnded_, logger_));
}

Task<void> HistoryStoreWrites::flush() {
    while (auto tail = tail_) {
        const std::weak_ptr<HistoryWriteLink> awaited = tail;
        co_await HistoryWriteLink::after(std::move(tail));
        // If write B starts while A is awaited, the tail is now B and the loop waits again. The
        // null check covers a chain detached or flushed meanwhile.
        if (tail_ && tail_ == awaited.lock()) {
            tail_.reset();
            co_return;
        }
    }
}

std::shared_ptr<HistoryWriteLink> HistoryStoreWrites::detachChain() {
    auto tail = std::move(tail_);
    tail_.reset();
    return tail;
}

void HistoryStoreWrites::markDeleted(const std::unordered_set<std::string>& ids) {
    for (const auto& id : ids) undeleted_.erase(id);
}

void HistoryStoreWrites::forgetUndeletedIf(const std::function<bool(const std::string&)>& isLive) {
    std::erase_if(undeleted_, isLive);
}

void HistoryStoreWrites::forgetPendingRows() {
    unsaved_.clear();
    undeleted_.clear();
}

SyncHistoryStoreSnapshot HistoryStoreWrites::syncSnapshot() const {
    MutexLock lock(syncMutex_);
    return sync_;
}

void HistoryStoreWrites::storeOpened(std::shared_ptr<HistoryRowStore> store) {
    MutexLock lock(syncMutex_);
    sync_.store = std::move(store);
    sync_.pendingClearAll = false;
}

void HistoryStoreWrites::storeDetached() {
    MutexLock lock(syncMutex_);
    sync_.store.reset();
}

void HistoryStoreWrites::cutOver() {
    MutexLock lock(syncMutex_);
    sync_.isCutOver = true;
}

void HistoryStoreWrites::notePendingUpsert(const ClipboardHistoryMetadata& row,
                                           const std::unordered_set<std::string>& evictedIDs) {
    MutexLock lock(syncMutex_);
    // Evictions go first: a row whose own id is among them ends as an upsert, and no id stays in
    // both collections.
    for (const auto& id : evictedIDs) {
        sync_.pendingUpserts.erase(id);
        sync_.pendingDeletes.insert(id);
    }
    sync_.pendingDeletes.erase(row.id);
    sync_.pendingUpserts.insert_or_assign(row.id, row);
}

void HistoryStoreWrites::notePendingDeletes(const std::unordered_set<std::string>& ids, bool clearAll) {
    MutexLock lock(syncMutex_);
    if (clearAll) {
        sync_.pendingClearAll = true;
        sync_.pendingUpserts.clear();
        sync_.pendingDeletes.clear();
        return;
    }
    for (const auto& id : ids) {
        sync_.pendingUpserts.erase(id);
        sync_.pendingDeletes.insert(id);
    }
}

void HistoryStoreWrites::upsertLanded(const ClipboardHistoryMetadata& row) {
    MutexLock lock(syncMutex_);
    auto pending = sync_.pendingUpserts.find(row.id);
    // Compares the whole row: if a second version was queued while the first was being written,
    // the first one landing leaves the second pending.
    if (pending != sync_.pendingUpserts.end() && pending->second == row) sync_.pendingUpserts.erase(pending);
}

void HistoryStoreWrites::deletesLanded(const std::unordered_set<std::string>& ids) {
    MutexLock lock(syncMutex_);
    for (const auto& id : ids) sync_.pendingDeletes.erase(id);
}

} // namespace velmora
