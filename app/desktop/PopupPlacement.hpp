#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <optional>
#include <vector>

namespace velmora {

// Where the popup goes on screen and which of its pixels count as its edge.
// Global coordinates with y growing upward (origin at the bottom-left corner
// of the primary screen).
struct PopupPlacement {
    using Point = WindowPositioner::Point;
    using Rect = WindowPositioner::Rect;
    using ScreenGeometry = WindowPositioner::ScreenGeometry;

    struct Size {
        double width = 0;
        double height = 0;
    };

    static constexpr double minimumWidth = 340;
    static constexpr double minimumHeight = 320;
    // The gap between the reference point and the popup's top edge.
    static constexpr double anchorGap = 4;
    static constexpr double pointerGap = 20;
    // Half the width of the band around the popup's border in which a press is
    // taken as a grab of the edge (a resize) rather than a click elsewhere.
    static constexpr double edgeBandHalfWidth = 6;

    // The frame for a popup of `panel` size shown under `reference` (the
    // status item's anchor when `anchored`, else the pointer): centred on the
    // point with its top the gap below it, on the screen that holds the point
    // (else the nearest), at least 340 × 320 and kept inside that screen's
    // visible frame, the left and bottom edges winning when it does not fit.
    // With no screens the size is kept and nothing is clamped.
    static Rect frame(Size panel, Point reference, bool anchored, const std::vector<ScreenGeometry>& screens);

    // Whether `pointer` lies within 6 points of the frame's border, inside or
    // outside. A frame 12 points wide or high or less has no band.
    static bool isInEdgeBand(const Rect& frame, std::optional<Point> pointer);

    // Containment with all four edges counted as inside.
    static bool containsIncludingEdges(const Rect& rect, Point point);
};

} // namespace velmora
