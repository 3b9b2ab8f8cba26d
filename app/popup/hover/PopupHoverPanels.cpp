/*
 * Fallback card panel that draws nothing: each update answers a given callback with no identity,
 * and the first one carrying a payload also logs a notice.
 */
#include "app/popup/hover/PopupHoverPanels.hpp"

#include "platform/foundation/Logger.hpp"

namespace velmora {

void UnavailablePopupHoverSidePanel::update(const std::optional<PopupHoverPreviewPayload>& payload, bool,
                                            IdentityChange onActiveIdentityChange) {
    if (payload && !refusalLogged_) {
        refusalLogged_ = true;
        Logger("PopupHoverCards").notice("Hover cards are not available; no card is shown");
    }
    if (onActiveIdentityChange) onActiveIdentityChange(std::nullopt);
}

} // namespace velmora
