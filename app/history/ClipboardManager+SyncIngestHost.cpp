#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as HistorySyncIngest sees it: each call reaches the manager's
// own state, collaborators and operations, read at the time of the call.
class ClipboardManager::SyncIngestHost final : public HistorySyncIngest::Host {
public:
    explicit SyncIngestHost(ClipboardManager& manager) : manager_(manager) {}

    Executor& mainExecutor() override { return manager_.main_; }
    std::weak_ptr<bool> lifetime() const override { return manager_.alive_; }
    Date now() const override { return manager_.now(); }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }

    EncryptionManager& encryptionManager() override { return manager_.encryptionManager_; }
    SecureStorageManager& payloadStore() override { return manager_.storageManager_; }
    ClipMetadataTable& clipMetadataTable() override { return manager_.clipMetadataTable(); }
    HistoryOperationAudit* operationAudit() override { return manager_.operations_.audit; }
    HistoryRemoval& removal() override { return manager_.removal_; }

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }
    void bumpSyncRevision(std::int64_t index) override { manager_.bumpSyncRevision(index); }
    HistoryInsertResult insertIntoHistory(const VelmoraItem& item) override { return manager_.insertIntoHistory(item); }
    void removeEvictedItemData(const HistoryInsertResult& result) override { manager_.removeEvictedItemData(result); }
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) override {
        return manager_.removeItemData(std::move(id), keptInRecentlyDeleted);
    }
    bool holdsHistoryRowInMemory(const std::string& id) const override { return manager_.holdsHistoryRowInMemory(id); }
    void recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview,
                                  const std::vector<VelmoraItem>& evicted) override {
        manager_.recordHistoryStoreUpsert(item, bumpOverview, evicted);
    }
    void recordHistoryStoreDelete(const std::unordered_set<std::string>& ids, bool clearAll) override {
        manager_.recordHistoryStoreDelete(ids, clearAll);
    }
    void saveClipboardHistory() override { manager_.saveClipboardHistory(); }
    void reindexItemForSearch(const VelmoraItem& item) override { manager_.reindexItemForSearch(item); }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    Task<ClipboardData> retrieveClipboardData(std::string id) override {
        return manager_.retrieveClipboardData(std::move(id));
    }
    bool holdsDetectedSecret(const VelmoraItem& item) const override {
        return ClipboardManager::detectedSecretReason(item).has_value();
    }
    Task<std::shared_ptr<void>> enterClipRewrite(std::string id) override {
        return manager_.enterClipRewrite(std::move(id));
    }
    Task<std::optional<std::string>> eraseRewrittenPayload(std::string id) override {
        return manager_.eraseRewrittenPayload(std::move(id));
    }

private:
    ClipboardManager& manager_;
};

std::unique_ptr<HistorySyncIngest::Host> ClipboardManager::makeSyncIngestHost(ClipboardManager& manager) {
    return std::make_unique<SyncIngestHost>(manager);
}

} // namespace velmora
