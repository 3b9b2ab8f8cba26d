/*
 * Lets the snippets file a new clip into the manager's history and have it sorted again through a
 * small adapter, and settles which preview maker and metadata table the manager uses. Both choices
 * prefer what operations_ supplies and otherwise fall back to the app's own.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/history/KeychainClipMetadataTable.hpp"
#include "app/model/preview/ClipPreviewMaker.hpp"

namespace velmora {

// The manager as the snippets reach it, at the time of each call.
class ClipboardManager::SnippetsHost final : public HistorySnippets::Listing {
public:
    explicit SnippetsHost(ClipboardManager& manager) : manager_(manager) {}

    void fileNewClip(const VelmoraItem& item) override {
        // The insert comes first: its result is what the last step goes by to remove the data of
        // items the new clip pushed out.
        const InsertResult inserted = manager_.insertIntoHistory(item);
        manager_.storeWriter_.saveClipboardHistoryAsync();
        manager_.removal_.removeEvictedItemData(inserted);
    }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::SnippetsHost> ClipboardManager::makeSnippetsHost(ClipboardManager& manager) {
    return std::make_shared<SnippetsHost>(manager);
}

HistorySnippets::Listing& ClipboardManager::snippetsListing(SnippetsHost& host) { return host; }

ClipboardPreview ClipboardManager::previewOf(const ClipboardData& data) const {
    if (operations_.makePreview) return operations_.makePreview(data);
    return ClipPreviewMaker::makePreview(data, nullptr);
}

ClipMetadataTable& ClipboardManager::clipMetadataTable() {
    return operations_.clipMetadata != nullptr ? *operations_.clipMetadata : KeychainClipMetadataTable::shared();
}

} // namespace velmora
