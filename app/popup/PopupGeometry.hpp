#pragma once

#include <optional>

namespace velmora {

// Points, sizes and rectangles of the popup's menus, in one coordinate space
// whose origin is at the top left (y grows downwards).
struct PopupPoint {
    double x = 0;
    double y = 0;

    // Whether `other` lies at least `distance` away (compared squared).
    bool isAtLeast(double distance, const PopupPoint& other) const {
        const double dx = other.x - x;
        const double dy = other.y - y;
        return dx * dx + dy * dy >= distance * distance;
    }

    bool operator==(const PopupPoint&) const = default;
};

struct PopupSize {
    double width = 0;
    double height = 0;
    bool operator==(const PopupSize&) const = default;
};

struct PopupRect {
    PopupPoint origin;
    PopupSize size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    // Half-open on the far edges, as a hit test wants.
    bool contains(const PopupPoint& point) const {
        return size.width > 0 && size.height > 0 && point.x >= minX() && point.x < maxX() && point.y >= minY() &&
               point.y < maxY();
    }

    bool operator==(const PopupRect&) const = default;
};

// Where the pointer was first seen over a menu or the action panel, and
// whether it has since moved far enough (3 points) to take the highlight. A
// keyboard step resets it, so the pointer must move again after every step.
struct PopupActionHoverPolicy {
    static constexpr double movementThreshold = 3;

    std::optional<PopupPoint> anchor;
    bool hasMoved = false;

    // Whether a pointer report at `point` may take the highlight: the first
    // report only records the anchor; later ones pass once the pointer is 3
    // points or more from it, and every one after that.
    bool admits(const PopupPoint& point) {
        if (hasMoved) return true;
        if (!anchor) {
            anchor = point;
            return false;
        }
        if (!anchor->isAtLeast(movementThreshold, point)) return false;
        hasMoved = true;
        return true;
    }

    bool operator==(const PopupActionHoverPolicy&) const = default;
};

} // namespace velmora
