#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as the copy-backs reach it, at the time of each call.
class ClipboardManager::CopyBackHost final : public ClipboardCopyBack::History {
public:
    explicit CopyBackHost(ClipboardManager& manager) : manager_(manager) {}

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void recordHistoryStoreUpsert(const VelmoraItem& item) override {
        manager_.storeWriter_.recordHistoryStoreUpsert(item, false, {});
    }
    void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row) override {
        manager_.storeWriter_.enqueueHistoryStoreUpsert(row, std::nullopt, {});
    }
    std::optional<ClipboardHistoryMetadata> storedRow(const std::string& id) const override {
        return manager_.storeWriter_.headerTable().row(id);
    }
    bool promoteRestoredItems() const override { return manager_.promoteRestoredItemsSetting(); }
    void noteRestore(const VelmoraItem& item) override { manager_.noteRestore(item); }
    Task<void> saveDurably() override {
        auto save = manager_.storeWriter_.saveClipboardHistoryDurably(std::nullopt);
        co_await std::move(save);
    }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }
    void recordLastCopiedItem(const std::string& id) override { manager_.recordLastCopiedItem(id); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::CopyBackHost> ClipboardManager::makeCopyBackHost(ClipboardManager& manager) {
    return std::make_shared<CopyBackHost>(manager);
}

ClipboardCopyBack::History& ClipboardManager::copyBackHistory(CopyBackHost& host) { return host; }

} // namespace velmora
