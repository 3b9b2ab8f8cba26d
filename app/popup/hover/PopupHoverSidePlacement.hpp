#pragma once

#include "app/popup/PopupGeometry.hpp"

namespace velmora {

// Where the hover card goes beside the popup: which side, its frame on the
// screen, where its arrow points and whether it has to cover the popup.
// Screen rectangles are in desktop coordinates with y growing downwards; the
// row frame is in the popup's content coordinates (origin at its top-left).
struct PopupHoverSidePlacement {
    // Left and right on the screen, whatever the writing direction.
    enum class Side { leading, trailing };
    enum class ArrowEdge { leading, trailing };

    static constexpr double minimumCardWidth = 220;
    static constexpr double popupGap = 6;
    static constexpr double screenMargin = 8;
    static constexpr double minimumCardHeight = 52;
    static constexpr double arrowTipClearance = 26;

    Side side = Side::trailing;
    PopupRect frame{};
    // From the card's top edge down to the arrow's tip.
    double arrowTipOffsetFromTop = 0;
    bool overlapsPopup = false;

    bool operator==(const PopupHoverSidePlacement&) const = default;

    static PopupHoverSidePlacement compute(const PopupRect& popupFrame, const PopupRect& rowFrameInPopup,
                                           const PopupSize& calloutSize, const PopupRect& visibleFrame);
    // Whether two rectangles share any area.
    static bool intersects(const PopupRect& a, const PopupRect& b);
};

} // namespace velmora
