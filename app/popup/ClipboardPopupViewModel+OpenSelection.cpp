#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

std::optional<int> ClipboardPopupViewModel::openSelectionIndex(const std::vector<VelmoraItem>& items,
                                                               const std::optional<std::string>& lastCopiedItemID) {
    if (items.empty()) return std::nullopt;
    if (lastCopiedItemID) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].id == *lastCopiedItemID) return static_cast<int>(i);
        }
    }
    std::optional<std::size_t> newest;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].isAuthored()) continue;
        // Only a strictly later copy replaces the best so far: the higher row wins a tie.
        if (!newest || items[*newest].timestamp < items[i].timestamp) newest = i;
    }
    return newest ? static_cast<int>(*newest) : 0;
}

} // namespace velmora
