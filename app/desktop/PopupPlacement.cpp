#include "app/desktop/PopupPlacement.hpp"

#include <algorithm>

namespace velmora {

PopupPlacement::Rect PopupPlacement::frame(Size panel, Point reference, bool anchored,
                                           const std::vector<ScreenGeometry>& screens) {
    const double gap = anchored ? anchorGap : pointerGap;
    const auto screen = WindowPositioner::screen(reference, screens);
    if (!screen) {
        return Rect{reference.x - panel.width / 2, reference.y - panel.height - gap, panel.width, panel.height};
    }
    const Rect& visible = screen->visibleFrame;
    const double width = std::max(std::min(panel.width, visible.width), minimumWidth);
    const double height = std::max(std::min(panel.height, visible.height), minimumHeight);
    // max after min: a popup larger than the visible frame keeps its left and bottom edges on it.
    const double x = std::max(visible.minX(), std::min(visible.maxX() - width, reference.x - width / 2));
    const double y = std::max(visible.minY(), std::min(visible.maxY() - height, reference.y - height - gap));
    return Rect{x, y, width, height};
}

bool PopupPlacement::isInEdgeBand(const Rect& frame, std::optional<Point> pointer) {
    if (!pointer) return false;
    const double band = edgeBandHalfWidth;
    if (frame.width <= 2 * band || frame.height <= 2 * band) return false;
    const Rect grown{frame.minX() - band, frame.minY() - band, frame.width + 2 * band, frame.height + 2 * band};
    const Rect shrunk{frame.minX() + band, frame.minY() + band, frame.width - 2 * band, frame.height - 2 * band};
    return grown.contains(*pointer) && !shrunk.contains(*pointer);
}

bool PopupPlacement::containsIncludingEdges(const Rect& rect, Point point) {
    return point.x >= rect.minX() && point.x <= rect.maxX() && point.y >= rect.minY() && point.y <= rect.maxY();
}

} // namespace velmora
