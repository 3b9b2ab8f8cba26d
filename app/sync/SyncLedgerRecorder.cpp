/*
 * Passes what the history deletes or evicts on to three ledgers, which are held by reference and
 * have to outlive this object. The setting that decides how far deletions reach is read again at
 * each question, so a change counts from the next deletion.
 */
#include "app/sync/SyncLedgerRecorder.hpp"

#include "app/sync/AccountSyncSetting.hpp"
#include "app/sync/SyncEvictionLedger.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "app/sync/SyncUserDeletionLedger.hpp"

namespace velmora {

SyncLedgerRecorder::SyncLedgerRecorder(UserDefaults& defaults, SyncTombstoneLedger& tombstones,
                                       SyncUserDeletionLedger& userDeletions, SyncEvictionLedger& evictions)
    : defaults_(defaults), tombstones_(tombstones), userDeletions_(userDeletions), evictions_(evictions) {}

bool SyncLedgerRecorder::deletionPropagates() {
    return AccountSyncSetting::deletionReach(defaults_) == SyncDeletionReach::propagates;
}

// Writes without asking deletionPropagates, so that check is the caller's.
void SyncLedgerRecorder::recordTombstone(const std::string& id) { tombstones_.record(id); }

void SyncLedgerRecorder::recordUserDeletion(const std::string& id, std::int64_t version) {
    userDeletions_.record(id, version);
}

void SyncLedgerRecorder::forgetUserDeletion(const std::string& id) {
    if (!deletionPropagates()) userDeletions_.forget(id);
}

void SyncLedgerRecorder::removeSyncIssue(const std::string& id) {
    if (removeIssue_) removeIssue_(id);
}

void SyncLedgerRecorder::recordEvictions(const std::vector<std::string>& ids) {
    // An empty list is dropped here, so an eviction run without results does not reach the ledger.
    if (!ids.empty()) evictions_.record(ids);
}

void SyncLedgerRecorder::setIssueRemover(std::function<void(const std::string&)> remover) {
    removeIssue_ = std::move(remover);
}

} // namespace velmora
