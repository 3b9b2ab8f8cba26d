/*
 * Makes previews and picks the metadata table, preferring a maker or table set on the manager over
 * ClipPreviewMaker and the shared keychain table.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/history/KeychainClipMetadataTable.hpp"
#include "app/model/preview/ClipPreviewMaker.hpp"

namespace velmora {

ClipboardPreview ClipboardManager::previewOf(const ClipboardData& data) const {
    if (makePreview_) return makePreview_(data);
    return ClipPreviewMaker::makePreview(data, nullptr);
}

ClipMetadataTable& ClipboardManager::clipMetadataTable() {
    return clipMetadata_ != nullptr ? *clipMetadata_ : KeychainClipMetadataTable::shared();
}

} // namespace velmora
