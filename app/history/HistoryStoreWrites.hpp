#pragma once

#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace velmora {

class Executor;

// What sync reads of the store: the store, whether the history moved into
// it, and the changes queued for it that have not landed yet.
struct SyncHistoryStoreSnapshot {
    std::shared_ptr<HistoryRowStore> store;
    bool isCutOver = false;
    std::map<std::string, ClipboardHistoryMetadata> pendingUpserts;
    std::unordered_set<std::string> pendingDeletes;
    bool pendingClearAll = false;
};

// The history database's one write chain and the record of what has not
// landed in it yet. Lives on the main executor; only the sync snapshot is
// read from other threads, behind its own lock.
//
// Writes run one after another in the order they were started: each one first
// waits for the link of the one before it, and finishes its own link even when
// it failed. Rows whose write could not run or failed stay in the unsaved and
// undeleted sets until a later write of them lands; the clipboard manager
// decides when to write and retries from these sets.
class HistoryStoreWrites {
public:
    using Body = std::function<Task<void>(std::shared_ptr<HistoryWriteLink> previous)>;

    explicit HistoryStoreWrites(Executor& main) : main_(main) {}
    HistoryStoreWrites(const HistoryStoreWrites&) = delete;
    HistoryStoreWrites& operator=(const HistoryStoreWrites&) = delete;

    // --- the chain -------------------------------------------------------------------
    // Makes a new link the chain's tail and runs `body` on main with the link
    // before it. An error escaping the body is logged; the chain goes on.
    void start(Body body);
    // Waits until every write started so far (and any started while waiting) has run.
    Task<void> flush();
    // Takes the chain's tail: later writes no longer wait for the writes before.
    std::shared_ptr<HistoryWriteLink> detachChain();
    // How many writes have ended so far (each link of the chain, and each step an import's
    // batch takes outside it): a wait on the writes tells a slow write from a stuck one by it.
    std::uint64_t writesEnded() const { return *writesEnded_; }
    void noteWriteEnded() { ++*writesEnded_; }

    // --- rows that have not landed ----------------------------------------------------
    const std::unordered_set<std::string>& unsavedRowIDs() const { return unsaved_; }
    const std::unordered_set<std::string>& undeletedRowIDs() const { return undeleted_; }
    void markUnsaved(const std::string& id) { unsaved_.insert(id); }
    void markSaved(const std::string& id) { unsaved_.erase(id); }
    void markUndeleted(const std::unordered_set<std::string>& ids) { undeleted_.insert(ids.begin(), ids.end()); }
    void markDeleted(const std::string& id) { undeleted_.erase(id); }
    void markDeleted(const std::unordered_set<std::string>& ids);
    // Drops the undeleted ids that `isLive` says are live again (their clip came back).
    void forgetUndeletedIf(const std::function<bool(const std::string&)>& isLive);
    bool isPending(const std::string& id) const { return unsaved_.contains(id) || undeleted_.contains(id); }
    bool nothingPending() const { return unsaved_.empty() && undeleted_.empty(); }
    // Forgets every row that has not landed (the store is being removed or replaced).
    void forgetPendingRows();

    // --- the sync snapshot ------------------------------------------------------------
    SyncHistoryStoreSnapshot syncSnapshot() const;
    // The store was opened: sync reads from it and no clear of it is pending.
    void storeOpened(std::shared_ptr<HistoryRowStore> store);
    void storeDetached();
    void cutOver();
    // Queues a row for sync (and the evicted ids as deletes).
    void notePendingUpsert(const ClipboardHistoryMetadata& row, const std::unordered_set<std::string>& evictedIDs);
    void notePendingDeletes(const std::unordered_set<std::string>& ids, bool clearAll);
    // The row landed: drops its queued upsert unless a newer one replaced it.
    void upsertLanded(const ClipboardHistoryMetadata& row);
    void deletesLanded(const std::unordered_set<std::string>& ids);

private:
    Executor& main_;
    const Logger logger_{"HistoryStoreWrites"};
    std::shared_ptr<HistoryWriteLink> tail_;
    // Shared with the writes under way, which may end after the chain.
    std::shared_ptr<std::uint64_t> writesEnded_ = std::make_shared<std::uint64_t>(0);
    std::unordered_set<std::string> unsaved_;
    std::unordered_set<std::string> undeleted_;
    mutable Mutex syncMutex_;
    SyncHistoryStoreSnapshot sync_ GUARDED_BY(syncMutex_);
};

} // namespace velmora
