/*
 * Connects the launch load to the manager by standing behind six of its ports with one object.
 * Questions about settings, keys, executors and stored rows are answered from the manager's
 * present state, while results of the load are handed to the part that owns them: the store
 * writer, store recovery, clip reads, copy outcomes or search. The host keeps no state of its own,
 * so anything it reported before a suspension may be out of date afterwards.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as HistoryLaunchLoad sees it, through each of its ports: each
// call reaches the manager's own state, collaborators and operations, read at
// the time of the call.
class ClipboardManager::LaunchLoadHost final : public HistoryLaunchLoad::Runtime,
                                               public HistoryLaunchLoad::Reading,
                                               public HistoryLaunchLoad::LoadMarks,
                                               public HistoryLaunchLoad::Store,
                                               public HistoryLaunchLoad::StoreCare,
                                               public HistoryLaunchLoad::ClipChanges {
public:
    explicit LaunchLoadHost(ClipboardManager& manager) : manager_(manager) {}

    // A weak view of the manager's life marker. A caller can test it after a suspension, before
    // calling the host again, because the host's own reference cannot tell whether the manager
    // still exists.
    std::weak_ptr<bool> lifetime() const override { return manager_.alive_; }
    Date now() const override { return manager_.now(); }
    bool promoteRestoredItemsSetting() const override { return manager_.promoteRestoredItemsSetting(); }
    std::int64_t captureBudget() const override { return ClipboardHistoryPolicy::captureBudget(manager_.maxHistoryItems()); }

    bool keyAvailable() const override { return manager_.keyAvailable(); }
    bool testingMode() const override { return manager_.loading_.testingMode; }
    // Both executors are passed on as raw pointers and may be null, so a caller needs a fallback
    // before posting work to them.
    Executor* background() const override { return manager_.loading_.background; }
    Executor* concurrent() const override { return manager_.loading_.concurrent; }
    const HistoryRowItems::StoredMetadata& storedMetadata() const override { return manager_.loading_.storedMetadata; }
    // Returns the function itself, not its result. It may be empty, and calling an empty
    // std::function throws, so it has to be tested first.
    const std::function<std::map<std::string, std::int64_t>()>& deletedVersions() const override {
        return manager_.loading_.deletedVersions;
    }
    HistoryIndexCodec::Opener indexOpener() const override { return manager_.indexOpener(); }
    HistoryStoreEnvelope::OpenFunction envelopeOpener() const override { return manager_.envelopeOpener(); }
    VelmoraItem rehydrateHistoryRow(const ClipboardHistoryMetadata& row) const override {
        return manager_.clipReads_.rehydrateHistoryRow(row);
    }
    void auditIndexDisposition(const std::string& disposition,
                               const std::optional<std::string>& destinationName) override {
        manager_.audit(disposition, destinationName);
    }

    // The sweep is spawned on the main executor, so this returns without waiting for it to finish.
    void historyBecameLoaded() override { spawn(manager_.main_, manager_.importFiling_.sweepInterruptedImport()); }
    void setHistoryIndexLeftUnread() override { manager_.storeWriter_.setHistoryIndexLeftUnread(); }
    bool takeCopyConfirmedBeforeHistoryLoaded() override {
        return manager_.copyOutcomes_.takeCopyConfirmedBeforeHistoryLoaded();
    }
    void recordCopyOutcome(const CopyOutcome& outcome) override { manager_.copyOutcomes_.recordCopyOutcome(outcome); }
    bool unloadedRowsAreLaunchRows() const override { return manager_.unloadedRowsAreLaunchRows_; }
    // One-way from here: the host can raise this mark but offers no way to lower it.
    void setUnloadedRowsAreLaunchRows() override { manager_.unloadedRowsAreLaunchRows_ = true; }

    std::optional<std::filesystem::path> historyIndexURL() const override { return manager_.historyIndexURL_; }
    std::exception_ptr lastHistoryStoreOpenFailure() const override {
        return manager_.storeRecovery_.lastHistoryStoreOpenFailure();
    }
    Task<bool> handleUnreadableHistoryStore(const std::exception_ptr& failure) override {
        return manager_.storeRecovery_.handleUnreadableHistoryStore(failure);
    }
    bool raiseDamagedStoreSetAside(const std::vector<ClipboardHistoryMetadata>& restored) override {
        return manager_.storeRecovery_.raiseDamagedStoreSetAside(restored);
    }
    bool showsHistoryStoreUnavailable() const override {
        return manager_.storeRecovery_.showsHistoryStoreUnavailable();
    }
    void clearHistoryStoreAttention() override { manager_.storeRecovery_.clearHistoryStoreAttention(); }
    void raiseClipsThatDoNotOpen(std::int64_t count) override { manager_.storeRecovery_.raiseClipsThatDoNotOpen(count); }

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }
    void replaceClipboardItems(std::vector<VelmoraItem> items) override {
        // Goes through the manager rather than the history list itself, so the snippet count is
        // refreshed along with the swap.
        manager_.replaceClipboardItems(std::move(items));
    }
    void setUnloadedHistoryRows(HistoryRowList rows) override { manager_.setUnloadedHistoryRows(std::move(rows)); }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }
    void registerSecretsPastTheBound(const std::vector<VelmoraItem>& items) override {
        manager_.clipReads_.registerSecretsPastTheBound(items);
    }
    void indexLoadedItemsForSearch(const std::vector<VelmoraItem>& items) override {
        manager_.clipReads_.indexLoadedItemsForSearch(items);
    }
    std::vector<ClipboardHistoryMetadata> loadedHistoryMetadata() const override {
        return manager_.clipReads_.loadedHistoryMetadata();
    }
    std::map<std::string, std::int64_t> storedClipVersions() const override {
        return manager_.storedRows_.storedClipVersions();
    }
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) override {
        return manager_.removeItemData(std::move(id), keptInRecentlyDeleted);
    }
    // Hands back the manager's task unstarted or running as the task type has it; the count
    // arrives only when the caller awaits it.
    Task<std::int64_t> backfillMissingOverviews() override {
        return manager_.overviewBackfill_.backfillMissingOverviews(nullptr);
    }
    void prewarmStoreKeywordIndexInBackground() override {
        manager_.storeSearch_.prewarmStoreKeywordIndexInBackground();
    }
    void scheduleHistoryStoreIntegrityCheck() override { manager_.storeRecovery_.scheduleHistoryStoreIntegrityCheck(); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::LaunchLoadHost> ClipboardManager::makeLaunchLoadHost(ClipboardManager& manager) {
    return std::make_shared<LaunchLoadHost>(manager);
}

HistoryLaunchLoad::Ports ClipboardManager::launchLoadPorts(LaunchLoadHost& host, HistoryStoreWriter& writer) {
    // The braces fill the ports in order: the same host serves the first six, each through a
    // different base, and the writer is the seventh. Adding or moving a port means changing this
    // list too.
    return {host, host, host, host, host, host, writer};
}

} // namespace velmora
