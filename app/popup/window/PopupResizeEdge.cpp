/*
 * Maps a pointer position to a resize edge, then turns the pointer's total movement into a new
 * frame. Both steps are pure functions, so the caller keeps the edge and the start frame for the
 * whole drag.
 */
#include "app/popup/window/PopupResizeEdge.hpp"

#include <algorithm>

namespace velmora::PopupResizeGeometry {

std::optional<PopupResizeEdge> edgeAt(Point point, double width, double height) {
    // The right and bottom limits are exclusive: in a 360 wide window x 359 counts and 360 does
    // not.
    if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) return std::nullopt;
    const double left = point.x;
    const double right = width - point.x;
    const double top = point.y;
    const double bottom = height - point.y;
    // Corners come first because their squares overlap the bands. In a window narrower than 28 the
    // left and right squares overlap too, and the left one wins.
    if (left < cornerSize && top < cornerSize) return PopupResizeEdge::topLeft;
    if (right < cornerSize && top < cornerSize) return PopupResizeEdge::topRight;
    if (left < cornerSize && bottom < cornerSize) return PopupResizeEdge::bottomLeft;
    if (right < cornerSize && bottom < cornerSize) return PopupResizeEdge::bottomRight;
    if (left < edgeBand) return PopupResizeEdge::left;
    if (right < edgeBand) return PopupResizeEdge::right;
    if (top < edgeBand) return PopupResizeEdge::top;
    if (bottom < edgeBand) return PopupResizeEdge::bottom;
    return std::nullopt;
}

namespace {

// std::clamp is undefined when the minimum exceeds the maximum; this order returns the maximum
// instead.
double resizeLimitedSide(double proposed, double minimum, double maximum) { return std::min(std::max(proposed, minimum), maximum); }

} // namespace

Rect resized(PopupResizeEdge edge, const Rect& start, double dx, double dy, const Limits& limits) {
    Rect frame = start;
    switch (edge) {
    case PopupResizeEdge::left:
    case PopupResizeEdge::topLeft:
    case PopupResizeEdge::bottomLeft:
        frame.width = resizeLimitedSide(start.width - dx, limits.minWidth, limits.maxWidth);
        // Derived from the limited width, so the right edge holds at a limit. From x 100 and width
        // 400, dx 150 with minimum 300 gives width 300 and x 200; the right edge stays at 500.
        frame.x = start.x + start.width - frame.width;
        break;
    case PopupResizeEdge::right:
    case PopupResizeEdge::topRight:
    case PopupResizeEdge::bottomRight:
        frame.width = resizeLimitedSide(start.width + dx, limits.minWidth, limits.maxWidth);
        break;
    case PopupResizeEdge::top:
    case PopupResizeEdge::bottom: break;
    }
    // A second switch, because a corner changes both axes.
    switch (edge) {
    case PopupResizeEdge::top:
    case PopupResizeEdge::topLeft:
    case PopupResizeEdge::topRight:
        // The bottom edge stays.
        frame.height = resizeLimitedSide(start.height - dy, limits.minHeight, limits.maxHeight);
        frame.y = start.y + start.height - frame.height;
        break;
    case PopupResizeEdge::bottom:
    case PopupResizeEdge::bottomLeft:
    case PopupResizeEdge::bottomRight:
        frame.height = resizeLimitedSide(start.height + dy, limits.minHeight, limits.maxHeight);
        break;
    case PopupResizeEdge::left:
    case PopupResizeEdge::right: break;
    }
    return frame;
}

} // namespace velmora::PopupResizeGeometry
