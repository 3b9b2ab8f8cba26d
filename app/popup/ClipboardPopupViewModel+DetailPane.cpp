#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

// Placeholder until the pane's presence rules land.
ClipboardPopupViewModel::DetailActionPresence ClipboardPopupViewModel::detailActionPresence(
    const std::function<std::optional<VelmoraItem>()>&, bool) {
    return {};
}

std::optional<std::string> ClipboardPopupViewModel::aiLabel(const VelmoraItem&) { return std::nullopt; }

} // namespace velmora
