#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager's own follow-up of a change of the clip list, as the launch load, the
// older clips' load and the components that rewrite a loaded clip reach it: the snippet
// count, the change notice, the policy's order, the sync revision, the list preview,
// and the removal of what a clip keeps outside the list.
class ClipboardManager::ClipListHost final : public HistoryLaunchLoad::Listing,
                                             public HistoryOlderClips::History,
                                             public LoadedClipChanges {
public:
    explicit ClipListHost(ClipboardManager& manager) : manager_(manager) {}

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }
    void postChange() override { manager_.postChange(std::nullopt); }
    void replaceClipboardItems(std::vector<VelmoraItem> items) override {
        manager_.replaceClipboardItems(std::move(items));
    }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) override {
        return manager_.removeItemData(std::move(id), keptInRecentlyDeleted);
    }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    void bumpSyncRevision(std::int64_t index) override { manager_.bumpSyncRevision(index); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::ClipListHost> ClipboardManager::makeClipListHost(ClipboardManager& manager) {
    return std::make_shared<ClipListHost>(manager);
}

HistoryLaunchLoad::Listing& ClipboardManager::launchLoadListing(ClipListHost& host) { return host; }

HistoryOlderClips::History& ClipboardManager::olderClipsHistory(ClipListHost& host) { return host; }

LoadedClipChanges& ClipboardManager::clipChanges(ClipListHost& host) { return host; }

} // namespace velmora
