#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as the components that rewrite a loaded clip reach it, at the time of each call.
class ClipboardManager::ClipChangesHost final : public LoadedClipChanges {
public:
    explicit ClipChangesHost(ClipboardManager& manager) : manager_(manager) {}

    Task<ClipboardData> retrieveClipboardData(std::string id) override {
        return manager_.copyBack().retrieveClipboardData(std::move(id));
    }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void bumpSyncRevision(std::int64_t index) override { manager_.bumpSyncRevision(index); }
    void recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview) override {
        manager_.storeWriter_.recordHistoryStoreUpsert(item, bumpOverview, {});
    }
    void saveClipboardHistoryAsync() override { manager_.storeWriter_.saveClipboardHistoryAsync(); }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::ClipChangesHost> ClipboardManager::makeClipChangesHost(ClipboardManager& manager) {
    return std::make_shared<ClipChangesHost>(manager);
}

LoadedClipChanges& ClipboardManager::clipChanges(ClipChangesHost& host) { return host; }

} // namespace velmora
