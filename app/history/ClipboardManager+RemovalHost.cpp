#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as HistoryRemoval sees it, through each of its ports: each call
// reaches the manager's own state, collaborators and operations, read at the
// time of the call.
class ClipboardManager::RemovalHost final : public HistoryRemoval::State,
                                            public HistoryRemoval::StoredFiles,
                                            public HistoryRemoval::Services,
                                            public HistoryRemoval::ClipChanges {
public:
    explicit RemovalHost(ClipboardManager& manager) : manager_(manager) {}

    std::weak_ptr<bool> lifetime() const override { return manager_.alive_; }
    Date now() const override { return manager_.now(); }
    std::int64_t maxHistoryItems() const override { return manager_.maxHistoryItems(); }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }

    bool isHistoryLoaded() const override { return manager_.launchLoad_.isHistoryLoaded(); }
    bool historyIndexLeftUnread() const override { return manager_.storeWriter_.historyIndexLeftUnread(); }
    bool historyIndexAwaitsKey() const override { return manager_.launchLoad_.historyIndexAwaitsKey(); }
    bool isHistoryStoreCutOver() const override { return manager_.isHistoryStoreCutOver_; }
    std::shared_ptr<HistoryWriteLink> historyStoreCutOverTask() const override {
        return manager_.storeWriter_.cutOverTask();
    }

    std::optional<std::filesystem::path> historyIndexURL() const override { return manager_.historyIndexURL_; }
    std::optional<std::filesystem::path> historyStoreURL() const override { return manager_.getHistoryStoreURL(); }
    RecentlyDeletedBin::Opener indexOpener() const override { return manager_.indexOpener(); }
    std::int64_t historyStoreDiskBytes() const override { return manager_.storePaging_.historyStoreDiskBytes(); }
    std::map<std::string, std::int64_t> storedClipVersions() const override {
        return manager_.storedRows_.storedClipVersions();
    }
    HistoryHeaderIndex& headerTable() override { return manager_.storeWriter_.headerTable(); }

    HistoryLoadState* loadState() override { return manager_.operations_.loadState; }
    HistoryOperationAudit* operationAudit() override { return manager_.operations_.audit; }
    SecurityAuditLogger* auditLogger() override { return manager_.loading_.auditLogger; }
    PasteStackSource* pasteStack() override { return manager_.operations_.pasteStack; }
    const HistoryRowItems::StoredMetadata& storedMetadata() const override { return manager_.loading_.storedMetadata; }
    const std::function<void(const std::vector<std::string>&)>& recordEvictions() const override {
        return manager_.loading_.recordEvictions;
    }
    const std::function<void()>& cancelAllRecognitions() const override {
        return manager_.operations_.cancelAllRecognitions;
    }
    const std::function<std::string()>& userName() const override { return manager_.operations_.userName; }
    const std::function<Task<void>()>& restoreReadObserver() const override {
        return manager_.operations_.restoreReadObserver;
    }
    Task<void> clearSearchIndex() override { return manager_.operations_.clearSearchIndex(); }
    bool clearOriginDeviceNames() override {
        return manager_.runErasureHook(manager_.operations_.clearOriginDeviceNames, "Origin-device names not cleared");
    }
    bool removeCategoryData() override {
        return manager_.runErasureHook(manager_.operations_.removeCategoryData, "Category data not removed");
    }

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void refreshHistoryLimitNotice() override { manager_.refreshHistoryLimitNotice(); }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }
    void replaceClipboardItems(std::vector<VelmoraItem> items) override {
        manager_.replaceClipboardItems(std::move(items));
    }
    void setUnloadedHistoryRows(HistoryRowList rows) override { manager_.setUnloadedHistoryRows(std::move(rows)); }
    HistoryInsertResult insertIntoHistory(const VelmoraItem& item) override { return manager_.insertIntoHistory(item); }
    void registerSecretsPastTheBound(const std::vector<VelmoraItem>& items) override {
        manager_.clipReads_.registerSecretsPastTheBound(items);
    }
    Task<ClipboardData> retrieveClipboardData(std::string id) override {
        return manager_.copyBack().retrieveClipboardData(std::move(id));
    }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) override {
        return manager_.removeItemData(std::move(id), keptInRecentlyDeleted);
    }
    void removeEvictedItemData(const HistoryInsertResult& result) override { manager_.removeEvictedItemData(result); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::RemovalHost> ClipboardManager::makeRemovalHost(ClipboardManager& manager) {
    return std::make_shared<RemovalHost>(manager);
}

HistoryRemoval::Ports ClipboardManager::removalPorts(RemovalHost& host, HistoryStoreWriter& writer) {
    return {host, host, host, host, writer};
}

} // namespace velmora
