/*
 * Adapts the manager to the store interface that the overviews' backfill works against. Writes
 * still pending can be flushed and takesWrites asked before rows are changed, while the header
 * table is handed out by reference, so the backfill edits the manager's own table and not a copy.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager's history store as the overviews' backfill reads and asks it, at the time of each call.
class ClipboardManager::OverviewBackfillHost final : public HistoryOverviewBackfill::Store {
public:
    explicit OverviewBackfillHost(ClipboardManager& manager) : manager_(manager) {}

    Task<void> flushPendingHistoryStoreWrites() override { return manager_.flushPendingHistoryStoreWrites(); }
    // All four conditions must hold: the store is activated, the history is loaded, no erasure is
    // running and no cut-over task exists. One erasure in flight is enough to answer false.
    bool takesWrites() const override {
        return manager_.hasActivatedHistoryStore_ && manager_.isHistoryLoaded_ && manager_.erasuresInFlight_ == 0 &&
               !manager_.historyStoreCutOverTask_;
    }
    bool isHistoryLoaded() const override { return manager_.isHistoryLoaded_; }
    int erasuresInFlight() const override { return manager_.erasuresInFlight_; }
    std::shared_ptr<HistoryRowStore> openHistoryStoreIfNeeded() override {
        return manager_.openHistoryStoreIfNeeded(true);
    }
    // Returns the pointer as it stands, possibly null, and opens nothing, unlike
    // openHistoryStoreIfNeeded above.
    std::shared_ptr<HistoryRowStore> currentHistoryStore() const override { return manager_.historyStore_; }
    bool isHeaderTableLocked() const override { return manager_.isHeaderTableLocked_; }
    HistoryHeaderIndex& headerTable() override { return *manager_.historyHeaderTable_; }
    bool holdsHistoryRowInMemory(const std::string& id) const override { return manager_.holdsHistoryRowInMemory(id); }
    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::OverviewBackfillHost> ClipboardManager::makeOverviewBackfillHost(
    ClipboardManager& manager) {
    return std::make_shared<OverviewBackfillHost>(manager);
}

HistoryOverviewBackfill::Store& ClipboardManager::overviewBackfillStore(OverviewBackfillHost& host) { return host; }

} // namespace velmora
