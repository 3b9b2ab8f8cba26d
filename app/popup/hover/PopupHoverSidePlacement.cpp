/*
 * Computes the card's screen frame from the popup, the row, the measured card size and the usable
 * screen area. The side is chosen first, since the room there limits the width, and a card on the
 * left needs its width to find x. Height and the row's middle then give y, and the arrow is
 * measured from the clamped y so that it follows the row when the card was pushed up or down.
 */
#include "app/popup/hover/PopupHoverSidePlacement.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

bool PopupHoverSidePlacement::intersects(const PopupRect& a, const PopupRect& b) {
    if (a.size.width <= 0 || a.size.height <= 0 || b.size.width <= 0 || b.size.height <= 0) return false;
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

PopupHoverSidePlacement PopupHoverSidePlacement::compute(const PopupRect& popupFrame, const PopupRect& rowFrameInPopup,
                                                         const PopupSize& calloutSize, const PopupRect& visibleFrame) {
    const double desired = std::max(minimumCardWidth, calloutSize.width);
    const double leftRoom = popupFrame.minX() - visibleFrame.minX() - popupGap - screenMargin;
    const double rightRoom = visibleFrame.maxX() - popupFrame.maxX() - popupGap - screenMargin;

    const bool fitsRight = desired <= rightRoom;
    const bool fitsLeft = desired <= leftRoom;
    Side side = Side::trailing;
    if (fitsRight && !fitsLeft) {
        side = Side::trailing;
    } else if (fitsLeft && !fitsRight) {
        side = Side::leading;
    } else {
        // Fitting on both sides or on neither, the card takes the roomier side; equal room goes to
        // the right.
        side = leftRoom > rightRoom ? Side::leading : Side::trailing;
    }
    const double room = side == Side::trailing ? rightRoom : leftRoom;

    double width = desired;
    // A card wanting 340 with 300 of room shrinks to 300. With 150, below the minimum of 220, it
    // ignores the room, is limited by the screen's width instead and may cover the popup.
    if (room < desired) {
        width = room >= minimumCardWidth
                    ? room
                    : std::min(desired, std::max(minimumCardWidth, visibleFrame.size.width - 2 * screenMargin));
    }

    double x = 0;
    if (side == Side::trailing) {
        x = rightRoom >= minimumCardWidth
                ? popupFrame.maxX() + popupGap
                : std::max(visibleFrame.minX() + screenMargin, visibleFrame.maxX() - screenMargin - width);
    } else {
        x = leftRoom >= minimumCardWidth
                ? popupFrame.minX() - popupGap - width
                : std::min(visibleFrame.minX() + screenMargin, visibleFrame.maxX() - screenMargin - width);
    }
    x = std::round(x);

    const double height = std::min(std::max(minimumCardHeight, visibleFrame.size.height - 2 * screenMargin),
                                   std::max(calloutSize.height, minimumCardHeight));
    // The row's middle on the screen; y grows downwards from the popup's top.
    const double anchor = popupFrame.minY() + rowFrameInPopup.origin.y + rowFrameInPopup.size.height / 2;

    double y = std::round(anchor - height / 2);
    y = std::max(y, visibleFrame.minY() + screenMargin);
    // Kept off the screen's bottom edge; when the card cannot fit, the bottom margin wins.
    y = std::min(y, visibleFrame.maxY() - screenMargin - height);

    PopupHoverSidePlacement placement;
    placement.side = side;
    placement.frame = PopupRect{{x, y}, {width, height}};
    // The tip stays 26 from either end: on a card 200 high, a row middle 10 below its top gives 26
    // and one 190 below gives 174.
    placement.arrowTipOffsetFromTop =
        std::min(std::max(arrowTipClearance, height - arrowTipClearance), std::max(anchor - y, arrowTipClearance));
    placement.overlapsPopup = intersects(placement.frame, popupFrame);
    return placement;
}

} // namespace velmora
