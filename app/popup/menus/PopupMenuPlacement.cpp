#include "app/popup/menus/PopupMenuPlacement.hpp"

#include <algorithm>

namespace velmora {

PopupSize PopupMenuPlacementLayout::sizeThatFits(std::optional<double> proposedWidth,
                                                 std::optional<double> proposedHeight) {
    return {proposedWidth.value_or(unspecifiedLength), proposedHeight.value_or(unspecifiedLength)};
}

PopupRect PopupMenuPlacementLayout::place(const PopupRect& bounds) const {
    const double boundsWidth = bounds.size.width;
    const double boundsHeight = bounds.size.height;
    double w = std::max(0.0, std::min(std::max(menuSize.width, 0.0), boundsWidth - 2 * margin));
    double h = std::max(0.0, std::min(std::max(menuSize.height, 0.0), boundsHeight - 2 * margin));
    const double ax = anchor.x;
    const double ay = anchor.y;

    const double right = boundsWidth - margin;
    double x = ax;
    if (ax + w <= right) {
        x = ax;
    } else if (ax - w >= margin) {
        x = ax - w;
    } else if (right - ax >= ax - margin) {
        x = ax;
    } else {
        x = ax - w;
    }
    x = std::min(std::max(x, margin), std::max(margin, right - w));

    const double bottom = boundsHeight - margin;
    double y = ay;
    if (ay + h <= bottom) {
        y = ay;
    } else if (ay - h >= margin) {
        y = ay - h;
    } else if (bottom - ay >= ay - margin) {
        h = std::max(0.0, bottom - ay);
        y = ay;
    } else {
        h = std::max(0.0, ay - margin);
        y = ay - h;
    }
    y = std::min(std::max(y, margin), std::max(margin, bottom - h));
    return {{bounds.minX() + x, bounds.minY() + y}, {w, h}};
}

namespace PopupContextMenuPanelPlacement {

RootFrame root(const PopupRect& visibleFrame, PopupPoint anchor, PopupSize natural) {
    const double left = margin;
    const double right = std::max(left, visibleFrame.size.width - margin);
    const double top = margin;
    const double bottom = std::max(top, visibleFrame.size.height - margin);
    const double w = std::min(std::max(natural.width, 0.0), right - left);
    double h = std::max(natural.height, 0.0);
    const double ax = std::clamp(anchor.x - visibleFrame.minX(), left, right);
    const double ay = std::clamp(anchor.y - visibleFrame.minY(), top, bottom);

    RootFrame placed;
    double x0 = left;
    if (ax + w <= right) {
        x0 = ax;
        placed.opensRight = true;
    } else if (ax - w >= left) {
        x0 = ax - w;
        placed.opensRight = false;
    } else if (right - ax >= ax - left) {
        x0 = right - w;
        placed.opensRight = true;
    } else {
        x0 = left;
        placed.opensRight = false;
    }

    double y0 = ay;
    if (ay + h <= bottom) {
        y0 = ay;
    } else if (ay - h >= top) {
        y0 = ay - h;
    } else if (bottom - ay >= ay - top) {
        y0 = ay;
        h = bottom - ay;
    } else {
        y0 = top;
        h = ay - top;
    }
    placed.frame = {{visibleFrame.minX() + x0, visibleFrame.minY() + y0}, {w, h}};
    return placed;
}

PopupRect submenu(const PopupRect& visibleFrame, const RootFrame& root, double width, double wantedHeight,
                  double rowOffset) {
    const double left = visibleFrame.minX() + margin;
    const double right = std::max(left, visibleFrame.maxX() - margin);
    const double subW = std::min(right - left, std::max(width, 0.0));
    const PopupRect& rf = root.frame;
    const double rightCandidate = rf.maxX() + submenuGap;
    const double leftCandidate = rf.minX() - submenuGap - subW;
    const double roomRight = right - rf.maxX();
    const double roomLeft = rf.minX() - left;

    double x = left;
    if (root.opensRight) {
        if (rightCandidate + subW <= right) {
            x = rightCandidate;
        } else if (leftCandidate >= left) {
            x = leftCandidate;
        } else if (roomRight >= roomLeft) {
            x = right - subW;
        }
    } else {
        if (leftCandidate >= left) {
            x = leftCandidate;
        } else if (rightCandidate + subW <= right) {
            x = rightCandidate;
        } else if (roomRight > roomLeft) {
            x = right - subW;
        }
    }

    const double top = visibleFrame.minY() + margin;
    const double bottom = std::max(top, visibleFrame.maxY() - margin);
    const double subH = std::min(bottom - top, std::max(wantedHeight, 0.0));
    double y = rf.minY() + rowOffset - submenuLift;
    y = std::min(std::max(y, top), std::max(top, bottom - subH));
    return {{x, y}, {subW, subH}};
}

} // namespace PopupContextMenuPanelPlacement

} // namespace velmora
