#pragma once

#include "app/history/HistoryCollaborators.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class SyncEvictionLedger;
class SyncTombstoneLedger;
class SyncUserDeletionLedger;
class UserDefaults;

// The history's hand into the sync ledgers: what the user deletes here, and what
// retention drops, is written down for the next sync pass. Tombstones are kept
// only while deletions travel to the other computers (account sync switched on,
// or paired computers chosen); every user deletion is remembered either way.
class SyncLedgerRecorder final : public SyncDeletionRecorder {
public:
    SyncLedgerRecorder(UserDefaults& defaults, SyncTombstoneLedger& tombstones, SyncUserDeletionLedger& userDeletions,
                       SyncEvictionLedger& evictions);

    bool deletionPropagates() override;
    void recordTombstone(const std::string& id) override;
    void recordUserDeletion(const std::string& id, std::int64_t version) override;
    // The self test's own clip, removed again: its deletion is forgotten unless deletions reach
    // other computers (its copy may have gone there).
    void forgetUserDeletion(const std::string& id);
    // The deleted clip's sync issue goes from the sync status, once one is attached.
    void removeSyncIssue(const std::string& id) override;

    // Ids retention evicted, oldest first.
    void recordEvictions(const std::vector<std::string>& ids);

    void setIssueRemover(std::function<void(const std::string&)> remover);

private:
    UserDefaults& defaults_;
    SyncTombstoneLedger& tombstones_;
    SyncUserDeletionLedger& userDeletions_;
    SyncEvictionLedger& evictions_;
    std::function<void(const std::string&)> removeIssue_;
};

} // namespace velmora
