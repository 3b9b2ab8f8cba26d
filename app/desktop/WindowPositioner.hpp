#pragma once

#include <optional>
#include <vector>

namespace velmora {

// Chooses the screen a window is placed on.
struct WindowPositioner {
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    // A rectangle in global screen coordinates. Containment follows the usual
    // rule: the minimum edges are inside, the maximum edges outside.
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        double minX() const;
        double maxX() const;
        double minY() const;
        double maxY() const;
        bool contains(Point point) const;
        bool operator==(const Rect&) const = default;
    };

    // One screen: its whole area and the part left free by panels and docks.
    struct ScreenGeometry {
        Rect frame;
        Rect visibleFrame;
        bool operator==(const ScreenGeometry&) const = default;
    };

    // The first screen (in the given order) whose frame contains the point;
    // otherwise the screen whose frame is nearest to it (squared distance from
    // the point to the rectangle; the earlier screen wins a tie). Nothing only
    // for an empty list.
    static std::optional<ScreenGeometry> screen(Point containing, const std::vector<ScreenGeometry>& screens);
};

} // namespace velmora
