#pragma once

#include "app/popup/hover/LinkHoverCardActions.hpp"
#include "app/popup/hover/PopupHoverPreviewPayload.hpp"
#include "app/popup/hover/PopupHoverSidePlacement.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// One drawing of the hover card: what it shows and how it is framed.
struct PopupHoverCardRequest {
    PopupHoverPreviewPayload::Content content{};
    PopupHoverSidePlacement::ArrowEdge arrowEdge = PopupHoverSidePlacement::ArrowEdge::leading;
    double arrowTipOffsetFromTop = 48;
    bool overlapsPopup = false;
    // The bubble's width without the arrow's strip.
    double availableCardWidth = 328;
    std::optional<HoverCardMetadata> metadata{};
    std::string itemID{};
};

// The card's window beside the popup and what the controller needs to know
// of the popup's window. Screen rectangles in desktop coordinates, y downwards.
class PopupHoverSidePanelHost {
public:
    virtual ~PopupHoverSidePanelHost() = default;

    // The popup window's frame; none when it is gone or hidden.
    virtual std::optional<PopupRect> parentFrame() const = 0;
    // The usable area of the popup's screen (or the primary screen's; a
    // 1440 × 900 area at the origin when there is no screen at all).
    virtual PopupRect visibleFrame() const = 0;

    // The outer size of the card drawn for `request`, arrow strip included.
    virtual PopupSize measure(const PopupHoverCardRequest& request) = 0;
    virtual void install(const PopupHoverCardRequest& request) = 0;
    virtual void setFrame(const PopupRect& frame) = 0;
    virtual bool isVisible() const = 0;
    virtual bool isAttachedToParent() const = 0;
    // Shows the card above the popup without taking focus.
    virtual void attachAndShow() = 0;
    virtual void detachAndHide() = 0;
    virtual void close() = 0;

    // Set by the controller: the pointer entered (true) or left the card.
    std::function<void(bool inside)> onPointerHoverChanged;
    LinkHoverCardActions cardActions;
};

} // namespace velmora
