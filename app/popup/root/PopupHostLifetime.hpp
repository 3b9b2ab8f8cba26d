#pragma once

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

#include <memory>
#include <optional>

namespace velmora {

class PopupContextMenuPanelController;
class PopupHoverSidePanelController;

// Shared by the shell and the popup's root: whether the shell still uses this
// root, the panels beside the popup (held weakly, the shell owns them) and
// the payload last routed to the hover card.
struct PopupHostLifetime {
    bool isActive = true;
    std::weak_ptr<PopupHoverSidePanelController> hoverSidePanelController;
    std::weak_ptr<PopupContextMenuPanelController> popupContextMenuPanelController;
    std::optional<PopupHoverPreviewPayload> hoveredRowPayload;
};

} // namespace velmora
