#include "app/history/ClipboardManager.hpp"

namespace velmora {

bool ClipboardManager::setLoadedItemMetadata(const std::string& id, const ClipboardMetadata& metadata) {
    const auto index = indexOfItem(id);
    if (!index) return false;
    history_.modify(static_cast<std::size_t>(*index), [&metadata](VelmoraItem& item) { item.metadata = metadata; });
    return true;
}

bool ClipboardManager::setLoadedItemContentRuleCategory(const std::string& id, std::optional<std::string> label) {
    const auto index = indexOfItem(id);
    if (!index) return false;
    history_.modify(static_cast<std::size_t>(*index),
                    [&label](VelmoraItem& item) { item.contentRuleCategory = std::move(label); });
    return true;
}

bool ClipboardManager::bumpSyncRevisionOf(const std::string& id) {
    const auto index = indexOfItem(id);
    if (!index) return false;
    bumpSyncRevision(*index);
    return true;
}

} // namespace velmora
